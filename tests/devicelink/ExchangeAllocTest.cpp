// An exchange allocates nothing: report buffers, queues and the writer's
// buffer are built once per open. The global allocator is replaced here to
// count, which is why this is a program of its own.
#include "FakeHidraw.h"
#include "TestDescriptors.h"

#include "devicelink/CommandChannel.h"
#include "sim/SimHidBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {
// Gates counting, so only allocations made inside CountAllocations are tallied; the flag is
// process-wide, so allocations on every thread count while it is set.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

// Replaces the global allocating operator new for the whole program; the default array and nothrow
// forms forward to this one, so they are counted too.
void* operator new(std::size_t n)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would throw here for a legal zero-byte request, so a size
    // of zero is raised to one.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Both the unsized and the sized delete must release through free, to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The caller builds the std::function before counting starts, so any allocation it needs is not
// charged to the body.
long CountAllocations(const std::function<void()>& body)
{
    g_allocations = 0;
    g_counting = true;
    body();
    g_counting = false;
    return g_allocations.load();
}

void ExpectExchangesAllocateNothing(CCommandChannel& channel)
{
    uint8_t request[64] = {4, 0, 0, 0x07};
    CCommandChannel::PutChecksum(request);
    uint8_t reply[64];
    // The warm-up exchange runs uncounted, so setup done on first use is excluded; Transceive
    // returns 1 per completed exchange, which the sum of 200 below checks.
    ASSERT_EQ(channel.Transceive(request, 64, reply, 64, nullptr), 1);  // warm-up
    int results = 0;
    const long allocations = CountAllocations([&] {
        for (int i = 0; i < 200; ++i)
            results += channel.Transceive(request, 64, reply, 64, nullptr);
    });
    EXPECT_EQ(results, 200);
    EXPECT_EQ(allocations, 0);
}

} // namespace

TEST(ExchangeAllocations, TheCounterSeesAnAllocation)
{
    // A direct call: a new-expression could be elided by the optimiser.
    EXPECT_EQ(CountAllocations([] {
                  // The volatile pointer keeps the call pair from being dropped; exactly one
                  // allocation must be seen, which proves the replacement is in effect.
                  void* volatile p = ::operator new(16);
                  ::operator delete(p);
              }),
              1);
}

TEST(ExchangeAllocations, NoneOnTheSimBus)
{
    CSimHidBus bus;
    IHidBackend* prevSim = InstallSimHidBackend(&bus);
    // Passing nullptr removes the hidraw backend, so the path can only resolve on the sim bus;
    // both previous backends are put back at the end.
    IHidBackend* prevRaw = InstallHidrawBackend(nullptr);
    int id = 0;
    CSimHidBus::SInterface itf;
    itf.vendorId = 0x320F;
    itf.productId = 0x5055;
    itf.interfaceNumber = 1;
    itf.reportDescriptor = testdesc::KeyboardInterface1();
    // id is captured by reference because Plug assigns it only after the interface has been moved
    // in; every output report is pushed back as input, so each exchange gets its reply.
    itf.onOutput = [&](const uint8_t* report, size_t length) { bus.PushInput(id, report, length); };  // an echo
    id = bus.Plug(std::move(itf));
    {
        // The channel lives in its own block so it is destroyed before the device is unplugged and
        // the backends restored.
        CCommandChannel channel;
        ASSERT_TRUE(channel.WiredInterface().Open(bus.Paths(id)[3], true, true, true, false));
        channel.SetOpen(true);
        channel.SetConnectionMode(1);
        ExpectExchangesAllocateNothing(channel);
    }
    bus.Unplug(id);
    InstallSimHidBackend(prevSim);
    InstallHidrawBackend(prevRaw);
}

TEST(ExchangeAllocations, NoneOnHidraw)
{
    CFakeHidraw fake;
    IHidBackend* prevRaw = InstallHidrawBackend(&fake.Backend());
    IHidBackend* prevSim = InstallSimHidBackend(nullptr);
    fake.AddNode(1, 0x320F, 0x5055, 1, testdesc::KeyboardInterface1());
    {
        CCommandChannel channel;
        ASSERT_TRUE(channel.WiredInterface().Open(fake.Path(1, "#vid_320f&pid_5055&mi_01&col04"), true, true, true, false));
        channel.SetOpen(true);
        channel.SetConnectionMode(1);
        // The device echoes every report, with nothing but the stack.
        const int fd = fake.DeviceFd(1);
        std::atomic<bool> stop{false};
        // The device thread must not allocate, because the counter is process-wide; the 20 ms poll
        // lets it notice stop soon after the exchanges end.
        std::thread device([&] {
            uint8_t report[64];
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1) {
                    const ssize_t n = ::recv(fd, report, sizeof report, 0);
                    if (n > 0)
                        ::send(fd, report, static_cast<size_t>(n), MSG_NOSIGNAL);
                }
            }
        });
        ExpectExchangesAllocateNothing(channel);
        // The thread is joined inside the block, before the channel is destroyed and the backends
        // restored.
        stop = true;
        device.join();
    }
    InstallHidrawBackend(prevRaw);
    InstallSimHidBackend(prevSim);
}

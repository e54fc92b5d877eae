/*
 * Stands in for the hidraw kernel interface under CHidrawBackend: a temporary folder holds the
 * sysfs tree the backend scans, and the backend's openNode hook is routed to OpenNode, which
 * answers each open with a fresh socket pair instead of a device file. The pair's first end goes
 * to the opener, and the second end is kept per node number in m_opens. The test helpers use that
 * second end to send input, receive output or close it to simulate removal. m_mutex guards m_opens
 * and m_gone, which are reached both from the test and from opens made through the backend. Nodes
 * must be added before a path to them is opened, and the helpers that act on the latest handle
 * need at least one open.
 */
#include "FakeHidraw.h"

#include "TestSupport.h"

#include "platform/StringConv.h"

#include <cerrno>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

CFakeHidraw::CFakeHidraw()
{
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer;
    // failure throws rather than leaving m_root unset.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantoli-hidraw-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = tmpl;
    std::filesystem::create_directories(SysfsRoot());
    std::filesystem::create_directories(DevRoot());
    CHidrawBackend::SConfig config;
    config.sysfsRoot = SysfsRoot();
    config.devRoot = DevRoot();
    // The hook captures this, so the backend must not outlive the fake; the destructor resets it
    // first.
    config.openNode = [this](const std::string& node, int flags) { return OpenNode(node, flags); };
    m_backend = std::make_unique<CHidrawBackend>(std::move(config));
}

CFakeHidraw::~CFakeHidraw()
{
    // The backend, whose hook points at this object, goes before anything else; only device ends
    // and the duplicated host handles are closed here, because the first end of each pair belongs
    // to whoever opened it.
    m_backend.reset();
    for (auto& [number, opens] : m_opens)
        for (SOpen& o : opens) {
            if (o.device >= 0)
                ::close(o.device);
            if (o.host >= 0)
                ::close(o.host);
        }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_root, ec);
}

void CFakeHidraw::AddRawNode(int number, const std::string& uevent, const std::vector<uint8_t>& descriptor)
{
    const std::string dir = SysfsRoot() + "/hidraw" + std::to_string(number) + "/device";
    std::filesystem::create_directories(dir);
    WriteFileBytes(dir + "/uevent", uevent);
    WriteFileBytes(dir + "/report_descriptor", std::string(descriptor.begin(), descriptor.end()));
}

void CFakeHidraw::AddNode(int number, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                          const std::vector<uint8_t>& descriptor)
{
    char uevent[256];
    // HID_ID prints bus 0003 and each id as eight hex digits, so vendor 0x320F becomes 0000320F; a
    // uevent longer than the buffer is cut short by snprintf.
    std::snprintf(uevent, sizeof uevent,
                  "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Vantoli Test\n"
                  "HID_PHYS=usb-0000:00:14.0-2/input%d\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v%08Xp%08X\n",
                  vendorId, productId, interfaceNumber, vendorId, productId);
    AddRawNode(number, uevent, descriptor);
}

std::wstring CFakeHidraw::Path(int number, const std::string& markers) const
{
    // markers are appended unchanged after the node name, so number 1 gives <dev root>/hidraw1
    // followed by the markers, then widened from UTF-8.
    return FromUtf8(DevRoot() + "/hidraw" + std::to_string(number) + markers);
}

int CFakeHidraw::OpenNode(const std::string& node, int /*flags*/)
{
    const std::string prefix = DevRoot() + "/hidraw";
    // Any node outside this fake's dev root is refused with -1.
    if (node.compare(0, prefix.size(), prefix) != 0)
        return -1;
    // stoi reads only the leading digits, so any text after the number is ignored; a name with no
    // digits after the prefix throws.
    const int number = std::stoi(node.substr(prefix.size()));
    std::lock_guard lock(m_mutex);
    // operator[] inserts false for unseen numbers, so only nodes passed to Vanish refuse opens,
    // with ENODEV set as for a removed device.
    if (m_gone[number]) {
        errno = ENODEV;
        return -1;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so each send arrives as one whole report, the way
    // hidraw delivers them.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    SOpen o;
    o.device = pair[1];
    // The duplicate lets FillOutputQueue write in the opener's direction without using the
    // opener's descriptor.
    o.host = ::dup(pair[0]);
    m_opens[number].push_back(o);
    return pair[0];
}

void CFakeHidraw::SendInput(int number, const std::vector<uint8_t>& report)
{
    std::lock_guard lock(m_mutex);
    for (const SOpen& o : m_opens[number])
        if (o.device >= 0)
            ::send(o.device, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::vector<uint8_t> CFakeHidraw::ReceiveOutput(int number, int timeoutMs)
{
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(m_mutex);
        for (const SOpen& o : m_opens[number])
            if (o.device >= 0)
                fds.push_back({o.device, POLLIN, 0});
    }
    // The poll runs after the lock is released, so a long time-out does not hold up opens or other
    // helpers; having no handles and timing out both give an empty result.
    if (fds.empty() || ::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return {};
    for (const pollfd& p : fds) {
        if (!(p.revents & POLLIN))
            continue;
        std::vector<uint8_t> buf(4096);
        // Only the first readable handle is read, one message per call; a failed recv yields an
        // empty vector.
        const ssize_t n = ::recv(p.fd, buf.data(), buf.size(), MSG_DONTWAIT);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }
    return {};
}

void CFakeHidraw::FillOutputQueue(int number)
{
    std::lock_guard lock(m_mutex);
    // back() needs at least one open of the node; sending 64-byte junk reports until the
    // non-blocking send fails leaves the queue toward the device full, so the opener's next write
    // blocks.
    const int host = m_opens[number].back().host;
    const std::vector<uint8_t> junk(64, 0xEE);
    while (::send(host, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }
}

void CFakeHidraw::DrainOutput(int number)
{
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_opens[number].back().device;
    }
    uint8_t buf[4096];
    // Reads without waiting until the queue is empty, so output written after this call can still
    // be received.
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

void CFakeHidraw::Vanish(int number)
{
    std::lock_guard lock(m_mutex);
    // Marking the node first makes later opens fail; closing the device ends lets the opener's
    // ends see the peer gone, and the -1 stops the destructor and helpers from using them again.
    m_gone[number] = true;
    for (SOpen& o : m_opens[number]) {
        if (o.device >= 0)
            ::close(o.device);
        o.device = -1;
    }
}

int CFakeHidraw::OpenCount(int number) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_opens.find(number);
    // find keeps this const lookup from inserting; the count includes vanished handles, since
    // entries are never removed.
    return it == m_opens.end() ? 0 : static_cast<int>(it->second.size());
}

int CFakeHidraw::DeviceFd(int number) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_opens.find(number);
    // Returns -1 when the node was never opened or its latest handle has vanished.
    return it == m_opens.end() || it->second.empty() ? -1 : it->second.back().device;
}

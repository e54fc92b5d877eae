// The coalescer of outside changes: the newest value of each setting wins,
// one apply per device per turn, callers answered once, and a flood keeps
// no more than one value and one waiting caller per setting.
#include "devices/ChangeCoalescer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

struct SApplied {
    int device;
    CChangeCoalescer::SValues values;
};

// The owner's side: applies are recorded, the schedule is a flag the test
// turns into a Flush.
class CCoalescerOwner {
public:
    explicit CCoalescerOwner(int intervalMs = 50)
        : coalescer(
              intervalMs,
              [this](int device, const CChangeCoalescer::SValues& values) {
                  applied.push_back({device, values});
                  return failing.count(device) ? SControlError{IControlHandler::kErrFailed, "refused"} : SControlError{};
              },
              [this](int delayMs) {
                  ++scheduled;
                  lastDelay = delayMs;
                  return true;
              })
    {
    }
    std::vector<SApplied> applied;
    std::map<int, bool> failing;
    int scheduled = 0;
    int lastDelay = -1;
    CChangeCoalescer coalescer;
};

// A caller's answer.
struct SAnswer {
    std::optional<SControlError> error;
    int calls = 0;
    CChangeCoalescer::FDone Done()
    {
        return [this](const SControlError& e) {
            error = e;
            ++calls;
        };
    }
};

}  // namespace

TEST(ChangeCoalescer, TheNewestValueOfEachSettingWinsAndEachDeviceIsAppliedOnce)
{
    CCoalescerOwner owner;
    SAnswer first, second, third, mouse;
    owner.coalescer.Put(0, {{1, 3}, {2, 0x112233}}, first.Done());
    owner.coalescer.Put(0, {{1, 4}}, second.Done());
    owner.coalescer.Put(1, {{7, 2}}, mouse.Done());
    owner.coalescer.Put(0, {{1, 2}}, third.Done());
    EXPECT_EQ(owner.scheduled, 1) << "one turn for everything pending";
    EXPECT_TRUE(owner.applied.empty());
    // The second caller's value was replaced before it was applied: it has its
    // answer; the first still waits for its colour.
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(*second.error);
    EXPECT_EQ(first.calls, 0);

    owner.coalescer.Flush();
    ASSERT_EQ(owner.applied.size(), 2u);
    EXPECT_EQ(owner.applied[0].device, 0);
    EXPECT_EQ(owner.applied[0].values, (CChangeCoalescer::SValues{{1, 2}, {2, 0x112233}}));
    EXPECT_EQ(owner.applied[1].device, 1);
    EXPECT_EQ(owner.applied[1].values, (CChangeCoalescer::SValues{{7, 2}}));
    for (SAnswer* a : {&first, &second, &third, &mouse}) {
        EXPECT_EQ(a->calls, 1);
        EXPECT_FALSE(*a->error);
    }
    EXPECT_EQ(owner.coalescer.WaitingCallers(), 0u);
}

TEST(ChangeCoalescer, AFloodKeepsOneValueAndOneCallerPerSetting)
{
    CCoalescerOwner owner;
    std::vector<SAnswer> answers(100000);
    for (size_t i = 0; i < answers.size(); ++i) {
        const int device = static_cast<int>(i % 3);
        owner.coalescer.Put(device, {{static_cast<int>(i % 4), static_cast<int64_t>(i)}}, answers[i].Done());
        ASSERT_LE(owner.coalescer.PendingValues(), 12u);
        ASSERT_LE(owner.coalescer.WaitingCallers(), 12u);
    }
    EXPECT_EQ(owner.scheduled, 1);
    owner.coalescer.Flush();
    ASSERT_EQ(owner.applied.size(), 3u);
    // Device 0 got i % 3 == 0; its setting s was last given by the largest
    // such i with i % 4 == s.
    EXPECT_EQ(owner.applied[0].values, (CChangeCoalescer::SValues{{0, 99996}, {1, 99993}, {2, 99990}, {3, 99999}}));
    for (const SAnswer& a : answers)
        ASSERT_EQ(a.calls, 1);
}

TEST(ChangeCoalescer, AFailedApplyReachesTheCallersOfThatDeviceOnly)
{
    CCoalescerOwner owner;
    owner.failing[0] = true;
    SAnswer both, refused, other;
    owner.coalescer.Put(0, {{1, 1}}, refused.Done());
    owner.coalescer.Put(2, {{1, 1}}, other.Done());
    owner.coalescer.Flush();
    EXPECT_EQ(refused.error->name, IControlHandler::kErrFailed);
    EXPECT_FALSE(*other.error);
    // A call over two devices hears the failure of either.
    owner.coalescer.Put(0, {{2, 1}}, both.Done());
    EXPECT_EQ(both.calls, 0);
    owner.coalescer.Flush();
    EXPECT_EQ(both.error->name, IControlHandler::kErrFailed);
}

TEST(ChangeCoalescer, TurnsAreAnIntervalApartAndCallersLeftAtTheEndHearSo)
{
    SAnswer left;
    {
        CCoalescerOwner owner(200);
        SAnswer a;
        owner.coalescer.Put(0, {{1, 1}}, a.Done());
        EXPECT_EQ(owner.lastDelay, 0) << "the first change after a quiet time goes at once";
        owner.coalescer.Flush();
        owner.coalescer.Put(0, {{1, 2}}, left.Done());
        EXPECT_EQ(owner.scheduled, 2);
        EXPECT_GT(owner.lastDelay, 100) << "the next waits for the rest of the interval";
        EXPECT_LE(owner.lastDelay, 201);
        // Nothing pending: nothing applied, nothing scheduled.
        owner.coalescer.Put(1, {}, a.Done());
        EXPECT_EQ(a.calls, 2);
        EXPECT_EQ(owner.scheduled, 2);
    }
    ASSERT_EQ(left.calls, 1);
    EXPECT_EQ(left.error->name, IControlHandler::kErrFailed);
}

TEST(ChangeCoalescer, WithoutASchedulePutAppliesAtOnce)
{
    std::vector<int> applied;
    CChangeCoalescer coalescer(
        50, [&](int device, const CChangeCoalescer::SValues&) { applied.push_back(device); return SControlError{}; },
        [](int) { return false; });
    SAnswer a;
    coalescer.Put(4, {{0, 1}}, a.Done());
    EXPECT_EQ(applied, std::vector<int>{4});
    EXPECT_EQ(a.calls, 1);
}

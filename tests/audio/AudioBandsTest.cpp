// Level packets into band levels, as the main program handles them.
#include "app/AudioRecorder.h"

#include <gtest/gtest.h>

#include <numeric>

using AudioLink::PackInts;

namespace {

std::vector<uint8_t> Packet(const std::vector<int32_t>& levels) { return PackInts(levels.data(), levels.size()); }

struct SFeedLog {
    std::vector<std::vector<int>> blocks;
    void Attach(CAudioRecorder& r)
    {
        r.SetFeed([this](const int* v, int n) { blocks.emplace_back(v, v + n); });
    }
};

}  // namespace

// A full packet of 500 levels, 1000 up to 1499, is followed by one of only ten 7s. The ten
// overwrite indexes 0 to 9 and every later index keeps the value the first packet gave it.
TEST(AudioBands, ShortPacketKeepsTheRestOfTheLevels)
{
    CAudioRecorder r;
    std::vector<int32_t> full(500);
    // Counting up from 1000 gives each index its own value (index i holds 1000 + i), so a kept
    // level cannot be mistaken for another.
    std::iota(full.begin(), full.end(), 1000);
    r.OnPacket(AudioLink::kDataLevels, Packet(full));
    // 40 bytes: ten levels.
    r.OnPacket(AudioLink::kDataLevels, Packet(std::vector<int32_t>(10, 7)));
    for (size_t i = 0; i < 500; ++i)
        EXPECT_EQ(r.Levels()[i], i < 10 ? 7 : static_cast<int32_t>(1000 + i)) << i;
}

// Of the first 125 levels, each group of five feeds one of bands 0 to 24, and the fifth entry of a
// group is skipped. For example, index 118 is 23 * 5 + 3 and counts for band 23, while 119 and 124
// are fifths and count for nothing. A lone level of 400 starting from zero smooths to (0 + 400) /
// 4 = 100.
TEST(AudioBands, OnlyFourOfEveryFiveOfTheFirst125Count)
{
    struct Case {
        size_t index;
        // The case's value for band 0, needed for the sum check when the tested band is a
        // different one.
        uint32_t band0;  // band 0 after one packet with level 400 at index
        size_t band;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 100, 0, 100}, {3, 100, 0, 100}, {4, 0, 0, 0},      // the fifth of a group is ignored
        {5, 0, 1, 100},   {118, 0, 23, 100}, {119, 0, 23, 0}, {124, 0, 24, 0},  // last group's fifth
        {125, 0, 24, 0},  {300, 0, 24, 0},   {499, 0, 24, 0},  // beyond 125
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so smoothing starts from zero and no earlier case's
        // levels remain.
        CAudioRecorder r;
        std::vector<int32_t> levels(500, 0);
        levels[c.index] = 400;
        r.OnPacket(AudioLink::kDataLevels, Packet(levels));
        EXPECT_EQ(r.Bands()[0], c.band0) << "index " << c.index;
        EXPECT_EQ(r.Bands()[c.band], c.expected) << "index " << c.index;
        // The sum over all bands proves that no band other than band 0 and the tested band moved.
        uint32_t sum = 0;
        for (uint32_t b : r.Bands())
            sum += b;
        EXPECT_EQ(sum, c.expected + (c.band == 0 ? 0 : c.band0)) << "index " << c.index;
    }
}

// Each band becomes (previous + d) / 4 in integer arithmetic. Here the 800-sized change on level 0
// and the 400-sized change on level 1 add up to d = 1200. A packet equal to the one before gives d
// = 0, so 350 falls to 87.
TEST(AudioBands, DifferencesAreSignedAndSmoothed)
{
    CAudioRecorder r;
    std::vector<int32_t> levels(500, 0);
    levels[0] = 800;
    r.OnPacket(AudioLink::kDataLevels, Packet(levels));  // d = 800 -> (0 + 800) / 4
    EXPECT_EQ(r.Bands()[0], 200u);
    levels[0] = 0;
    levels[1] = -400;
    r.OnPacket(AudioLink::kDataLevels, Packet(levels));  // d = 800 + 400 -> (200 + 1200) / 4
    EXPECT_EQ(r.Bands()[0], 350u);
    r.OnPacket(AudioLink::kDataLevels, Packet(levels));  // unchanged -> 350 / 4
    EXPECT_EQ(r.Bands()[0], 87u);
}

// Ten packets go in and the feed is called after the 3rd, 6th and 9th only. Each block holds 500
// ints: the 25 band values first, then zeros.
TEST(AudioBands, KeyboardFedAfterEveryThirdPacket)
{
    CAudioRecorder r;
    SFeedLog log;
    log.Attach(r);
    std::vector<int32_t> levels(500, 0);
    std::vector<size_t> fedAfter;
    for (int p = 1; p <= 10; ++p) {
        // Level 5 lies in band 1 and alternates between 1000 and 0, so band 1 changes on every
        // packet and is above zero whenever a block is fed.
        levels[5] = p % 2 ? 1000 : 0;
        const size_t before = log.blocks.size();
        r.OnPacket(AudioLink::kDataLevels, Packet(levels));
        if (log.blocks.size() != before) {
            fedAfter.push_back(static_cast<size_t>(p));
            const auto& block = log.blocks.back();
            ASSERT_EQ(block.size(), 500u);
            for (size_t j = 0; j < 25; ++j)
                EXPECT_EQ(block[j], static_cast<int>(r.Bands()[j]));
            for (size_t i = 25; i < 500; ++i)
                ASSERT_EQ(block[i], 0) << i;
            EXPECT_GT(block[1], 0);
        }
    }
    EXPECT_EQ(fedAfter, (std::vector<size_t>{3, 6, 9}));
}

TEST(AudioBands, EmptyAndForeignPacketsAreIgnored)
{
    CAudioRecorder r;
    SFeedLog log;
    log.Attach(r);
    std::vector<int> sync;
    r.SetSyncColour([&](const int* v, int n) { sync.assign(v, v + n); });
    // Three empty level packets and three packets of an unknown code 7 are all ignored. None of
    // them feeds, counts toward the every-third feed, or calls the colour callback.
    for (int i = 0; i < 3; ++i) {
        r.OnPacket(AudioLink::kDataLevels, {});
        r.OnPacket(7, Packet(std::vector<int32_t>(500, 99)));
    }
    EXPECT_TRUE(log.blocks.empty());
    EXPECT_EQ(r.PacketCounter(), 0);
    EXPECT_TRUE(sync.empty());
    // An oversized colour packet keeps its first six values.
    r.OnPacket(AudioLink::kDataSyncColour, Packet({10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(sync, (std::vector<int>{10, 20, 30, 40, 50, 60}));
}

// Each failed launch from a missing folder is passed to NoteLaunch. Only the first failure of a
// run is marked as shown, a success ends the run, and the next failure is marked again.
TEST(AudioBands, LaunchFailureShownOncePerBurst)
{
    // The daemon retries every 1.5 s: only the first failure of a run of
    // failures shows "Record open failed!".
    CAudioRecorder r;
    r.SetProgramFolder("/nonexistent-folder");
    std::vector<bool> shown;
    for (int attempt = 0; attempt < 4; ++attempt)
        shown.push_back(r.NoteLaunch(r.Launch()));
    shown.push_back(r.NoteLaunch(true));  // the helper came back
    shown.push_back(r.NoteLaunch(false));
    shown.push_back(r.NoteLaunch(false));
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false, false, true, false}));
}

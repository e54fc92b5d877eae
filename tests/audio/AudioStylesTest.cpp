// The audio styles and their file: the user's copy, the shipped one, and
// what happens to a user file that cannot be used.
#include "TestSupport.h"
#include "app/AudioStyles.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The shipped document the fixture writes into the temporary home. ShippedStyles is its in-memory
// form: nAudioStyle 2 becomes index 2, nStyleName1..nStyleName4 become names[0..3] (names counted
// from 1), and nStyleR0/G0/B0 to nStyleR3/G3/B3 become colours[0..3] (colours counted from 0).
const char* const kShipped = R"({"Device":{"AudioLightInfo":{"nAudioStyle":2,
  "nStyleName1":"Warm","nStyleName2":"Cool","nStyleName3":"Deep","nStyleName4":"White",
  "nStyleR0":9,"nStyleG0":2,"nStyleB0":0,"nStyleR1":0,"nStyleG1":6,"nStyleB1":9,
  "nStyleR2":6,"nStyleG2":0,"nStyleB2":9,"nStyleR3":9,"nStyleG3":9,"nStyleB3":9}}})";

// Each test gets a fresh temporary home holding the shipped file, and m_file points at a user path
// there that does not exist yet; tests that need a particular user file write it before calling
// Load.
class AudioStyles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_user = m_home.Path() + "/AudioFile.json";
        m_shipped = m_home.Path() + "/shipped.json";
        WriteFileBytes(m_shipped, kShipped);
        m_file.SetPaths(FromUtf8(m_user), FromUtf8(m_shipped));
    }
    // Rereads the user file from disk through a fresh CJsonFile, so the checks see what was
    // written and not m_file's in-memory state.
    Json::Value UserDoc() const { return CJsonFile().ReadJsonValue(FromUtf8(m_user)); }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

    CTempHome m_home;
    std::string m_user;
    std::string m_shipped;
    CAudioStyleFile m_file;
};

SAudioStyles ShippedStyles()
{
    SAudioStyles s;
    s.index = 2;
    s.names = {L"Warm", L"Cool", L"Deep", L"White"};
    s.colours = {{{9, 2, 0}, {0, 6, 9}, {6, 0, 9}, {9, 9, 9}}};
    return s;
}

}  // namespace

// With no user file, Load gives the shipped styles and creates the user file. The file is compared
// with the shipped one as parsed JSON, not byte for byte.
TEST_F(AudioStyles, MissingUserFileIsMadeFromTheShippedOne)
{
    m_file.Load();
    EXPECT_EQ(m_file.Current(), ShippedStyles());
    ASSERT_TRUE(Exists(m_user));
    EXPECT_EQ(UserDoc(), CJsonFile().ReadJsonValue(FromUtf8(m_shipped)));
}

// The first three contents are not a JSON object at all (broken text, an array, a bare string),
// and each is expected to be kept byte for byte in AudioFile.json.corrupt. The last three are
// objects whose Device member is not an object or is missing; they are replaced with no copy kept.
// Every case must load the shipped styles and leave a user file equal to the shipped one.
TEST_F(AudioStyles, UnusableUserFileReadsAsAbsentAndUnreadableContentIsSetAside)
{
    struct Case {
        const char* content;
        bool setAside;  // content a later write would destroy
    };
    for (const Case& c : std::initializer_list<Case>{{"{ not json", true},
                                                     {"[1, 2, 3]", true},
                                                     {"\"Device\"", true},
                                                     {R"({"Device": 5})", false},
                                                     {R"({"Device": [1]})", false},
                                                     {R"({"Other": {"a": 1}})", false}}) {
        // Clears the copy kept by the previous case, so the Exists check reflects only this case.
        std::filesystem::remove(m_user + ".corrupt");
        WriteFileBytes(m_user, c.content);
        // A fresh object for each case, so no state from m_file or from earlier cases carries
        // over.
        CAudioStyleFile file;
        file.SetPaths(FromUtf8(m_user), FromUtf8(m_shipped));
        file.Load();
        EXPECT_EQ(file.Current(), ShippedStyles()) << c.content;
        EXPECT_EQ(UserDoc(), CJsonFile().ReadJsonValue(FromUtf8(m_shipped))) << c.content;
        EXPECT_EQ(Exists(m_user + ".corrupt"), c.setAside) << c.content;
        if (c.setAside)
            EXPECT_EQ(ReadFileBytes(m_user + ".corrupt"), c.content);
    }
}

// Each case writes {"Device": {"Keep": 1<info>}}, so Device is always an object and info follows
// the Keep member, hence its leading comma. No AudioLightInfo, a non-object one, or nAudioStyle 7
// or -1 (outside 0..kCount-1) are all expected to read as a default SAudioStyles.
TEST_F(AudioStyles, OddValuesReadSafely)
{
    struct Case {
        const char* info;  // the AudioLightInfo member, or none
        SAudioStyles expected;
    };
    // Expected from the last case: nAudioStyle 1 is taken, "Only" fills names[0] and nStyleG3 7
    // fills colours[3]. The number given for nStyleName2, the string "9" for nStyleR0 and the null
    // for nStyleB1 each leave their field at its default instead of being converted.
    SAudioStyles partial;
    partial.index = 1;
    partial.names[0] = L"Only";
    partial.colours[3] = {0, 7, 0};
    for (const Case& c : std::initializer_list<Case>{
             {"", SAudioStyles{}},
             {R"(,"AudioLightInfo": 3)", SAudioStyles{}},
             {R"(,"AudioLightInfo": {"nAudioStyle": 7})", SAudioStyles{}},
             {R"(,"AudioLightInfo": {"nAudioStyle": -1})", SAudioStyles{}},
             {R"(,"AudioLightInfo": {"nAudioStyle": 1, "nStyleName1": "Only", "nStyleName2": 12, "nStyleG3": 7,
                  "nStyleR0": "9", "nStyleB1": null})",
              partial}}) {
        WriteFileBytes(m_user, std::string(R"({"Device": {"Keep": 1)") + c.info + "}}");
        CAudioStyleFile file;
        file.SetPaths(FromUtf8(m_user), FromUtf8(m_shipped));
        file.Load();
        EXPECT_EQ(file.Current(), c.expected) << c.info;
    }
}

// The unrelated top-level Extra and Device.Keep must survive StoreAudioStyles and SaveAudioFile.
// AudioLightInfo, which held only nAudioStyle, is rewritten in full.
TEST_F(AudioStyles, SavingReplacesOnlyTheStylesAndKeepsEveryOtherKey)
{
    WriteFileBytes(m_user, R"({"Extra": {"a": [1, 2]}, "Device": {"Keep": "me", "AudioLightInfo": {"nAudioStyle": 1}}})");
    m_file.Load();
    SAudioStyles s = ShippedStyles();
    s.index = 3;
    // A non-ASCII name checks the text conversion both on writing and on the reload below.
    s.names[2] = L"第三组";
    s.colours[3] = {0, 0, 1};
    m_file.StoreAudioStyles(s);
    ASSERT_TRUE(m_file.SaveAudioFile());

    const Json::Value doc = UserDoc();
    EXPECT_EQ(doc["Extra"]["a"][1].asInt(), 2);
    EXPECT_EQ(doc["Device"]["Keep"].asString(), "me");
    const Json::Value& info = doc["Device"]["AudioLightInfo"];
    // 17 members: nAudioStyle, four names, and 4 styles × 3 channels.
    EXPECT_EQ(info.getMemberNames().size(), 17u);
    EXPECT_EQ(info["nAudioStyle"].asInt(), 3);
    EXPECT_EQ(info["nStyleName3"].asString(), "第三组");
    EXPECT_EQ(info["nStyleB3"].asInt(), 1);
    EXPECT_EQ(info["nStyleR0"].asInt(), 9);

    // A second object loading the saved file must give exactly the stored styles, so saving and
    // loading round-trip.
    CAudioStyleFile again;
    again.SetPaths(FromUtf8(m_user), FromUtf8(m_shipped));
    again.Load();
    EXPECT_EQ(again.Current(), s);
}

// A name is changed and saved first, so the reset has a user file to undo, both in memory and on
// disk.
TEST_F(AudioStyles, ResetTakesTheShippedStylesAgain)
{
    m_file.Load();
    SAudioStyles s = ShippedStyles();
    s.names[0] = L"Mine";
    m_file.StoreAudioStyles(s);
    ASSERT_TRUE(m_file.SaveAudioFile());
    m_file.ResetAudioFile();
    EXPECT_EQ(m_file.Current(), ShippedStyles());
    CAudioStyleFile again;
    again.SetPaths(FromUtf8(m_user), FromUtf8(m_shipped));
    again.Load();
    EXPECT_EQ(again.Current(), ShippedStyles());
}

// No SetPaths here, so the object reads the shipped file beside the test program. Each style needs
// a name and channels no higher than kMaxStep, the index must be below kCount, and at least the
// first two colours must differ.
TEST(AudioStylesShipped, TheShippedFileHasFourNamedStylesInSliderSteps)
{
    CTempHome home;
    CAudioStyleFile file;  // the program's folders: the shipped file beside the test program
    file.Load();
    const SAudioStyles& s = file.Current();
    EXPECT_LT(s.index, SAudioStyles::kCount);
    for (int i = 0; i < SAudioStyles::kCount; ++i) {
        EXPECT_FALSE(s.names[static_cast<size_t>(i)].empty()) << i;
        for (uint8_t v : s.colours[static_cast<size_t>(i)])
            EXPECT_LE(v, SAudioStyles::kMaxStep) << i;
    }
    EXPECT_NE(s.colours[0], s.colours[1]);
}

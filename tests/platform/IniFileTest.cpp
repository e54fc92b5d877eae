// "main.ini"-style files: sections and keys, tolerant reading, exact writing.
#include "TestSupport.h"
#include "platform/FileIo.h"
#include "platform/IniFile.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>

// Each case parses one text and looks up one section and key. A null value means the key must not
// be found at all, which differs from the "K=" case that is found and empty.
TEST(IniFile, ReadsWhatAFileHoldsAndSkipsWhatItCannotUse)
{
    struct SCase {
        const char* text;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;  // null: absent
    };
    const SCase cases[] = {
        {"[A]\nK=v\n", L"A", L"K", L"v"},
        {"[A]\nK=v", L"a", L"k", L"v"},                              // no final line break; case ignored
        {"\xEF\xBB\xBF[A]\r\nK = spaced value \r\n", L"A", L"K", L"spaced value"},
        {"; comment\n# comment\n\n[A]\nK=\"  quoted  \"\n", L"A", L"K", L"  quoted  "},
        {"[A]\nK=1\nK=2\n", L"A", L"K", L"1"},                       // the first of two counts
        {"[A]\nK=a=b\n", L"A", L"K", L"a=b"},
        {"[A]\nK=\n", L"A", L"K", L""},
        {"K=outside\n[A]\n", L"A", L"K", nullptr},                   // before any section
        {"[A\nK=v\n", L"A", L"K", nullptr},                          // broken header: its keys belong nowhere
        {"[]\nK=v\n", L"", L"K", nullptr},
        {"[A]\nno equals sign\n=novalue\nK=v\n", L"A", L"K", L"v"},  // bad lines skipped, the rest read
        {"[A]\nK=v\n[B]\nK=w\n[a]\nJ=x\n", L"A", L"J", L"x"},       // a section met twice is one
        {"[A]\nK=v\n[B]\nK=w\n", L"B", L"K", L"w"},
        {"[A]\nK=\xE4\xB8\xAD\xE6\x96\x87\n", L"A", L"K", L"中文"},
    };
    for (const SCase& c : cases) {
        CIniFile ini;
        ini.Parse(c.text);
        // Presence is checked for every case, so the null cases prove the lookup fails. An empty
        // answer would not be enough.
        EXPECT_EQ(ini.HasValue(c.section, c.key), c.value != nullptr) << c.text;
        if (c.value) {
            EXPECT_EQ(ini.GetValue(c.section, c.key), c.value) << c.text;
        }
    }
    CIniFile nul;
    // The length 15 is given explicitly because the literal holds a NUL. Built from a plain char
    // pointer, the string would stop at the NUL and the J line would never reach the parser.
    nul.Parse(std::string("[A]\nK=a\0b\nJ=ok\n", 15));
    EXPECT_EQ(nul.GetValue(L"A", L"K"), L"") << "a value holding NUL reads as empty";
    // A NUL inside one value must not end parsing; the following line is still read.
    EXPECT_EQ(nul.GetValue(L"A", L"J"), L"ok");
}

// GetInt returns the default 5 unless the whole value, after trimming, is a number that fits an
// int. "1x" has trailing text, "99999999999" is too large for int and the empty value has no
// digits, while " 7 " reads as 7.
TEST(IniFile, NumbersReadOnlyWhenWhole)
{
    CIniFile ini;
    ini.Parse("[A]\nA=1\nB=-12\nC=1x\nD=99999999999\nE=\nF= 7 \n");
    struct SCase {
        const wchar_t* key;
        int expected;
    };
    for (const SCase& c : {SCase{L"A", 1}, SCase{L"B", -12}, SCase{L"C", 5}, SCase{L"D", 5}, SCase{L"E", 5}, SCase{L"F", 7},
             SCase{L"missing", 5}})
        EXPECT_EQ(ini.GetInt(L"A", c.key, 5), c.expected) << ToUtf8(c.key);
}

TEST(IniFile, WritesSectionsAndKeysThatReadBackAsThemselves)
{
    CIniFile ini;
    EXPECT_TRUE(ini.SetValue(L"SKINIMAGE", L"FLAGS", L"1"));
    EXPECT_TRUE(ini.SetValue(L"SKINIMAGE", L"IMAGE", L"common/a b.png"));
    EXPECT_TRUE(ini.SetValue(L"SKINCOLOR", L"COLOR", L"#FF102030"));
    // The lower-case call replaces the existing value under its first spelling. The expected text
    // keeps "SKINIMAGE" and "FLAGS" in upper case and shows 0.
    EXPECT_TRUE(ini.SetValue(L"skinimage", L"flags", L"0")) << "replaces, case ignored";
    EXPECT_TRUE(ini.SetValue(L"X", L"padded", L"  two ends  "));
    EXPECT_TRUE(ini.SetValue(L"X", L"quotes", L"\"q\""));
    EXPECT_TRUE(ini.SetValue(L"X", L"text", L"中文=ok"));
    // Sections come in order of first use, separated by one blank line, with none after the last.
    // A value with spaces at an end, or one that is itself quoted, gets one more pair of quotes.
    // Reading strips only that outer pair, as the checks below show.
    EXPECT_EQ(ini.Format(), "[SKINIMAGE]\nFLAGS=0\nIMAGE=common/a b.png\n\n[SKINCOLOR]\nCOLOR=#FF102030\n\n"
                            "[X]\npadded=\"  two ends  \"\nquotes=\"\"q\"\"\ntext=中文=ok\n");

    // Nothing that would break the file's structure is taken.
    struct SBad {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    // Each rejected call would change how the file parses: an empty or bracketed section name, a
    // line break or CR in a name or value, or an equals sign, leading space or comment character
    // in a key. All must be refused.
    for (const SBad& b : {SBad{L"", L"K", L"v"}, SBad{L"A]", L"K", L"v"}, SBad{L"A\nB", L"K", L"v"}, SBad{L"A", L"", L"v"},
             SBad{L"A", L"K=J", L"v"}, SBad{L"A", L" K", L"v"}, SBad{L"A", L";K", L"v"}, SBad{L"A", L"K", L"line\nbreak"},
             SBad{L"A", L"K", L"cr\rhere"}})
        EXPECT_FALSE(ini.SetValue(b.section, b.key, b.value)) << ToUtf8(b.section) << "/" << ToUtf8(b.key);

    // Formatting the parsed text again must give identical bytes, so the quoting Format adds is
    // exactly what Parse removes.
    CIniFile again;
    again.Parse(ini.Format());
    EXPECT_EQ(again.Format(), ini.Format());
    EXPECT_EQ(again.GetValue(L"X", L"padded"), L"  two ends  ");
    EXPECT_EQ(again.GetValue(L"X", L"quotes"), L"\"q\"");
    // RemoveValue ignores case like the lookups, and a second removal of the same key reports
    // false.
    EXPECT_TRUE(again.RemoveValue(L"x", L"TEXT"));
    EXPECT_FALSE(again.HasValue(L"X", L"text"));
    EXPECT_FALSE(again.RemoveValue(L"X", L"text"));
}

// Load fails on a missing file, a folder, and a file past kMaxFileBytes. The big file is the 8
// bytes of "[A]\nK=v\n" plus kMaxFileBytes comment characters, so it is over the limit by those 8
// bytes.
TEST(IniFile, LoadAndSaveOnDisk)
{
    CTempHome home;
    const std::wstring path = home.WPath() + L"main.ini";
    CIniFile ini;
    EXPECT_FALSE(ini.Load(path)) << "missing";
    ini.SetValue(L"A", L"K", L"v");
    ASSERT_TRUE(ini.Save(path));
    CIniFile read;
    ASSERT_TRUE(read.Load(path));
    EXPECT_EQ(read.GetValue(L"A", L"K"), L"v");
    EXPECT_EQ(ReadFileBytes(home.Path() + "/main.ini"), "[A]\nK=v\n");

    // Too large, or not a file: read as empty.
    WriteFileBytes(home.Path() + "/big.ini", "[A]\nK=v\n" + std::string(CIniFile::kMaxFileBytes, ';'));
    EXPECT_FALSE(read.Load(home.WPath() + L"big.ini"));
    // The failed load leaves the object empty; it does not keep K=v from the earlier successful
    // Load.
    EXPECT_TRUE(read.IsEmpty());
    std::filesystem::create_directory(home.Path() + "/dir.ini");
    EXPECT_FALSE(read.Load(home.WPath() + L"dir.ini"));
    // A file that cannot be written over leaves the old one as it was.
    EXPECT_FALSE(ini.Save(home.WPath() + L"dir.ini"));
    // Save also fails when the target's parent folders do not exist.
    EXPECT_FALSE(ini.Save(home.WPath() + L"no/such/folder/main.ini"));
}

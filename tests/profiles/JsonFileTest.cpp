/*
 * Tests CJsonFile reading and writing documents. WriteJsonValue must give the StyledWriter layout
 * with CR LF line ends, one extra line break and text as UTF-8, and a writer killed at any moment
 * must leave a whole document plus at most some .vt- temporaries. ReadJsonValue returns null for
 * missing, empty, malformed, special or oversized files and traces a line each time. Time-stamp
 * identifiers and file titles are checked as well.
 */
#include "profiles/JsonFile.h"

#include "TestSupport.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "profiles/DataFolders.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <json/writer.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Builds a document with each kind of value: UTF-8 text, a negative number, an unsigned value
// beyond int range, a real, a bool, a null, a 40-element array and escaped text.
Json::Value SampleProfile()
{
    Json::Value v;
    v["profilename"] = ToUtf8(L"配置文件 一");
    v["profileUUID"] = "2023_04_07_09_05_31_042";
    v["Device"][0]["Light"] = 255;
    v["Device"][0]["Negative"] = -3;
    v["Device"][0]["Big"] = Json::UInt(4000000000u);
    v["Device"][0]["Ratio"] = 0.5;
    v["Device"][0]["On"] = true;
    v["Device"][0]["Nothing"] = Json::Value();
    for (int i = 0; i < 40; ++i)
        v["KeyList"].append(i * 65536 + 4);  // long arrays wrap at the margin
    v["Text"] = "line1\nline2 \"quoted\"";
    return v;
}

// The file StyledWriter gave before (CR LF, one more line break) with each
// \uXXXX escape of a character outside ASCII written as its UTF-8 instead.
std::string OldLayoutWithUtf8Text(const Json::Value& doc)
{
    // StyledWriter ends its output with one line break; the added \n gives the second, and every
    // \n later gains a CR in front.
    const std::string old = Json::StyledWriter().write(doc) + "\n";
    std::string out;
    for (size_t i = 0; i < old.size(); ++i) {
        // Only an escape of a code unit at or above 0x80 is rewritten; consecutive escapes of that
        // kind are gathered, so a surrogate pair becomes one four-byte character.
        if (old[i] == '\\' && old[i + 1] == 'u' && std::stoul(old.substr(i + 2, 4), nullptr, 16) >= 0x80) {
            std::wstring wide;
            while (old.compare(i, 2, "\\u") == 0) {
                const auto unit = static_cast<wchar_t>(std::stoul(old.substr(i + 2, 4), nullptr, 16));
                if (unit < 0x80)
                    break;
                wide += unit;
                i += 6;
            }
            out += ToUtf8(wide);  // joins surrogate pairs
            // The while loop left i on the first byte after the escapes; --i offsets the ++i of
            // the for loop.
            --i;
            continue;
        }
        // Any other escape is copied as a pair, so the second backslash of an escaped backslash is
        // never read as the start of another escape.
        if (old[i] == '\\')
            out += old[i++];
        if (old[i] == '\n')
            out += '\r';
        out += old[i];
    }
    return out;
}

} // namespace

TEST(JsonFile, WrittenDocumentReadsBackWithEveryValue)
{
    CTempHome home;
    CJsonFile json;
    const std::wstring path = home.WPath() + L"键盘.Json";
    const Json::Value doc = SampleProfile();
    // WriteJsonValue returns 0 on success and -1 on failure, as the later tests show.
    EXPECT_EQ(json.WriteJsonValue(path, doc), 0);
    const Json::Value back = json.ReadJsonValue(path);
    EXPECT_EQ(back, doc);
    EXPECT_EQ(FromUtf8(back["profilename"].asString()), L"配置文件 一");
}

TEST(JsonFile, FileIsStyledWriterLayoutWithCrLfAndAnExtraLineBreak)
{
    CTempHome home;
    CJsonFile json;
    const std::wstring path = home.WPath() + L"ProfileList.ini";
    const Json::Value doc = SampleProfile();
    json.WriteJsonValue(path, doc);
    const std::string bytes = ReadFileBytes(ToUtf8(path));

    // The whole file must equal the converted StyledWriter output, byte for byte.
    EXPECT_EQ(bytes, OldLayoutWithUtf8Text(doc));
    EXPECT_NE(bytes.find("\"profilename\" : \"配置文件 一\""), std::string::npos);  // UTF-8, not \uXXXX
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF"), std::string::npos);  // no byte-order mark
    EXPECT_NE(bytes.find("\r\n   \"profilename\""), std::string::npos);  // 3-space indent
}

TEST(JsonFile, EmptyMissingOrMalformedFilesReadAsNullAndLeaveTheirTrace)
{
    CTempHome home;
    CJsonFile json;
    const std::string dir = home.Path() + "/";
    WriteFileBytes(dir + "empty.json", "");
    WriteFileBytes(dir + "bad.json", "{ \"a\": [1, 2 ");
    // bad.json ends inside an array; deep.json opens 100000 arrays and must read as null rather
    // than crash.
    WriteFileBytes(dir + "deep.json", std::string(100000, '['));
    WriteFileBytes(dir + "comment.json", "// comment\n{ \"a\" : 1 /* c */ }\r\n");

    struct Case { const char* name; bool null; bool pathTraced; };
    // Every read traces a line with the fixed prefix, even one that parses. Only the missing and
    // empty files trace their path, and comments are accepted.
    for (const auto& c : std::initializer_list<Case>{
             {"missing.json", true, true}, {"empty.json", true, true},
             {"bad.json", true, false}, {"deep.json", true, false}, {"comment.json", false, false}}) {
        CTraceCapture trace;
        const std::wstring path = FromUtf8(dir + c.name);
        EXPECT_EQ(json.ReadJsonValue(path).isNull(), c.null) << c.name;
        const auto lines = trace.Lines();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines[0].rfind("readjsonFile 错误吗：：", 0), 0u) << c.name;
        EXPECT_EQ(trace.Contains(dir + c.name), c.pathTraced) << c.name;
    }
    EXPECT_EQ(json.ReadJsonValue(FromUtf8(dir + "comment.json"))["a"].asInt(), 1);
    // An absent member reads as 0, false and empty.
    const Json::Value none = json.ReadJsonValue(FromUtf8(dir + "missing.json"));
    EXPECT_EQ(none["Light"].asInt(), 0);
    EXPECT_FALSE(none["On"].asBool());
    EXPECT_EQ(none["Name"].asString(), "");
}

TEST(JsonFile, AWriterKilledMidWriteLeavesAWholeDocument)
{
    CTempHome home;
    const std::string dir = home.Path() + "/docs";
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/profile.Json";
    // The child is expected to signal that it is ready on its standard output, which is piped back
    // here.
    const std::string child = ToUtf8(GetProgramFolder()) + "json_writer_child";
    CJsonFile json;

    for (int round = 0; round < 8; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(child.c_str(), child.c_str(), path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char ready[8] = {};
        ASSERT_GT(::read(out[0], ready, sizeof ready), 0);
        // The kill comes 3, 10, 17 and so on up to 52 ms after the child is ready, so successive
        // rounds cut the writes at different points.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);

        // Whenever the kill struck, the file must hold one whole document of either variant, with
        // its last key matching that variant.
        const Json::Value doc = json.ReadJsonValue(FromUtf8(path));
        ASSERT_TRUE(doc.isObject()) << "round " << round;
        const int variant = doc["variant"].asInt();
        ASSERT_TRUE(variant == 1 || variant == 2);
        EXPECT_EQ(doc["keys"].size(), 20000u);
        EXPECT_EQ(doc["keys"][19999].asInt(), variant * 100000 + 19999);
    }
    // Temporary files of killed writers are the only leftovers; none is the document.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "profile.Json" || name.rfind(".vt-", 0) == 0) << name;
    }
}

TEST(JsonFile, TimeStampIdsAndFileTitles)
{
    // Digit groups of 4, 2, 2, 2, 2, 2 and 3 joined by six underscores: 4 + 10 + 3 + 6 = 23
    // characters.
    const std::string id = MakeTimeStampId();
    EXPECT_EQ(id.size(), 23u);
    EXPECT_TRUE(std::regex_match(id, std::regex(R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_\d\d\d)"))) << id;

    struct Case { std::wstring path, title; };
    for (const auto& c : std::initializer_list<Case>{
             {L"/home/u/Downloads/x.json", L"x"},
             {L"C:\\Users\\u\\宏 一.mac", L"宏 一"},
             {L"archive.tar.gz", L"archive.tar"},
             {L"/folder.d/noext", L"noext"},
             {L"", L""}})
        EXPECT_EQ(GetFileTitle(c.path), c.title);
}

TEST(JsonFile, OnlyTimeStampShapedTextIsAnIdentifier)
{
    EXPECT_TRUE(IsTimeStampId(MakeTimeStampId()));
    struct Case { const char* id; bool valid; };
    // A longer first group is accepted, but every other group has a fixed width; path parts, other
    // separators and a trailing line break are refused.
    for (const auto& c : std::initializer_list<Case>{
             {"2023_04_07_09_05_31_042", true}, {"12023_04_07_09_05_31_042", true},
             {"2023_04_07_09_05_31_04", false}, {"2023_04_07_09_05_31_0420", false},
             {"2023-04-07_09_05_31_042", false}, {"2023_4_07_09_05_31_042", false},
             {"../2023_04_07_09_05_31_042", false}, {"2023_04_07_09_05_31_042/..", false},
             {"2023_04_07_09_05_31_042\n", false}, {"023_04_07_09_05_31_042", false}, {"", false}})
        EXPECT_EQ(IsTimeStampId(c.id), c.valid) << c.id;
    // The explicit length keeps the NUL and the byte after it in the string, so the check must not
    // stop at the NUL.
    EXPECT_FALSE(IsTimeStampId(std::string("2023_04_07_09_05_31_042\0x", 25)));
}

TEST(JsonFile, FoldersAndPipesWhereADocumentBelongsReadAsNull)
{
    CTempHome home;
    const std::string dir = home.Path() + "/folder.Json";
    const std::string fifo = home.Path() + "/pipe.Json";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CJsonFile json;
    // A directory or a FIFO where a document belongs reads as null instead of being read as one.
    EXPECT_TRUE(json.ReadJsonValue(FromUtf8(dir)).isNull());
    EXPECT_TRUE(json.ReadJsonValue(FromUtf8(fifo)).isNull());  // returns at once, no writer needed
}

TEST(JsonFile, ShippedDocumentsKeepTheirLayoutWithTextAsUtf8)
{
    CTempHome home;
    CJsonFile json;
    size_t documents = 0;
    for (const auto& e : std::filesystem::directory_iterator(ToUtf8(GetProgramFolder()) + "DefaultData")) {
        if (e.path().filename().string().front() == '.')
            continue;
        const Json::Value doc = json.ReadJsonValue(FromUtf8(e.path().string()));
        ASSERT_FALSE(doc.isNull()) << e.path();
        const std::string path = home.Path() + "/" + e.path().filename().string();
        ASSERT_EQ(json.WriteJsonValue(FromUtf8(path), doc), 0);
        // Each shipped document, read and written back, gives exactly the converted StyledWriter
        // layout.
        EXPECT_EQ(ReadFileBytes(path), OldLayoutWithUtf8Text(doc)) << e.path();
        ++documents;
    }
    EXPECT_GE(documents, 6u);

    // A profile named "配置": the name is its six UTF-8 bytes in the file.
    Json::Value profile = json.ReadJsonValue(GetProgramFolder() + L"DefaultData/keyboard.Json");
    profile["profilename"] = ToUtf8(L"配置");
    const std::wstring path = home.WPath() + L"2024_01_01_00_00_00_000.Json";
    ASSERT_EQ(json.WriteJsonValue(path, profile), 0);
    const std::string bytes = ReadFileBytes(ToUtf8(path));
    EXPECT_EQ(bytes, OldLayoutWithUtf8Text(profile));
    EXPECT_NE(bytes.find("\"profilename\" : \"\xE9\x85\x8D\xE7\xBD\xAE\""), std::string::npos);
    EXPECT_EQ(bytes.find("\\u"), std::string::npos);
    EXPECT_EQ(FromUtf8(json.ReadJsonValue(path)["profilename"].asString()), L"配置");
}

TEST(JsonFile, ADocumentReadAndWrittenBackIsTheSameDocument)
{
    using namespace std::string_literals;
    CTempHome home;
    CJsonFile json;
    const std::string imported = home.Path() + "/imported.Json";
    // Keys that differ only after a NUL or in bytes that are not UTF-8, a
    // comment ended by a lone CR right before the closing brace.
    WriteFileBytes(imported, "{ \"name\\u0000a\" : 1, \"name\\u0000b\" : 2,\r\n"
                             "  \"k\xff\" : 3, \"k\xfe\" : 4, \"text\" : \"\xc3(\" // last \r}"s);
    const Json::Value doc = json.ReadJsonValue(FromUtf8(imported));
    // All five keys stay distinct: the parser keeps the bytes after the escaped NUL and the bytes
    // that are not UTF-8.
    ASSERT_EQ(doc.size(), 5u);

    const std::wstring saved = home.WPath() + L"saved.Json";
    ASSERT_EQ(json.WriteJsonValue(saved, doc), 0);
    const Json::Value back = json.ReadJsonValue(saved);
    ASSERT_EQ(back.size(), 5u) << ReadFileBytes(ToUtf8(saved));
    EXPECT_EQ(back, doc);
    // Comparing the names as well checks that keys differing only after a NUL were not merged.
    EXPECT_EQ(back.getMemberNames(), doc.getMemberNames());
    EXPECT_EQ(back["text"].asString(), "\xc3("s);
    // And again: nothing drifts from one save to the next.
    ASSERT_EQ(json.WriteJsonValue(saved, back), 0);
    EXPECT_EQ(json.ReadJsonValue(saved), doc);
}

TEST(JsonFile, EveryLegalNameSavesAndAFailedSaveSaysSo)
{
    CTempHome home;
    CJsonFile json;
    Json::Value doc;
    doc["profilename"] = "long";
    // 255 bytes is the common limit for one file name, so the write must work at that length, both
    // for a new file and over an existing one.
    for (size_t length : {1u, 200u, 245u, 250u, 255u}) {
        const std::string name(length, 'n');
        const std::wstring path = home.WPath() + FromUtf8(name);
        ASSERT_EQ(json.WriteJsonValue(path, doc), 0) << length;
        EXPECT_EQ(json.ReadJsonValue(path), doc) << length;
        ASSERT_EQ(json.WriteJsonValue(path, doc), 0) << length;  // over an existing file too
    }
    // 255 bytes of UTF-8: 85 three-byte characters.
    std::wstring chinese(85, L'配');
    ASSERT_EQ(json.WriteJsonValue(home.WPath() + chinese, doc), 0);
    EXPECT_EQ(json.ReadJsonValue(home.WPath() + chinese), doc);

    // Names the file system refuses, and a missing folder: failure, nothing written.
    EXPECT_EQ(json.WriteJsonValue(home.WPath() + FromUtf8(std::string(256, 'n')), doc), -1);
    EXPECT_EQ(json.WriteJsonValue(home.WPath() + L"missing/doc.Json", doc), -1);
    std::filesystem::create_directory(home.Path() + "/folder.Json");
    EXPECT_EQ(json.WriteJsonValue(home.WPath() + L"folder.Json", doc), -1);
    // A directory at the target is left in place, not replaced.
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/folder.Json"));
    for (const auto& e : std::filesystem::directory_iterator(home.Path()))
        EXPECT_NE(e.path().filename().string().rfind(".vt-", 0), 0u) << e.path();  // no temporary left
}

TEST(JsonFile, ADocumentTooLargeIsRefusedUnreadAndTheProgramsOwnIsSetAside)
{
    CTempHome home;
    const std::string data = ToUtf8(GetUserDataPath());
    std::filesystem::create_directories(data + "keyboard");
    // Sparse: a gigabyte that takes no disk and must take no memory either.
    auto sparse = [](const std::string& path, std::uintmax_t size) {
        // resize_file extends the one-byte file without writing data, so the size check must
        // refuse it before any read.
        WriteFileBytes(path, "{");
        std::filesystem::resize_file(path, size);
    };
    struct Case { std::string path; std::uintmax_t size; bool setAside; };
    // 15 MiB is over the macro.config limit. Files of the program's own kinds below the user data
    // folder are renamed with a .corrupt suffix, while a file elsewhere stays where it is.
    const Case cases[] = {
        {data + "macro.config", 15u << 20, true},
        {data + "keyboard/ProfileList.ini", 1ull << 30, true},
        {data + "keyboard/2024_01_02_03_04_05_006.Json", 1ull << 30, true},
        {home.Path() + "/download.json", 1ull << 30, false},  // not the program's: left where it is
    };
    CJsonFile json;
    for (const Case& c : cases) {
        sparse(c.path, c.size);
        CTraceCapture trace;
        EXPECT_TRUE(json.ReadJsonValue(FromUtf8(c.path)).isNull()) << c.path;
        EXPECT_TRUE(trace.Contains("document too large to read")) << c.path;
        EXPECT_EQ(std::filesystem::exists(c.path), !c.setAside) << c.path;
        EXPECT_EQ(std::filesystem::exists(c.path + ".corrupt"), c.setAside) << c.path;
    }
    // Within its limit a document reads as always.
    EXPECT_EQ(CJsonFile::MaxDocumentBytes(L"/x/macro.config"), 1u << 20);
    // Limits differ by name: 1 MiB for macro.config, at least 32 MiB for ScreenFrame.json.
    EXPECT_GE(CJsonFile::MaxDocumentBytes(L"/x/keyboard/ScreenFrame.json"), 32u << 20);
    // Once set aside, macro.config can be written again and reads as usual.
    json.WriteJsonValue(FromUtf8(data + "macro.config"), CJsonFile::ParseJson(R"({"MacroInfo": []})"));
    EXPECT_TRUE(json.ReadJsonValue(FromUtf8(data + "macro.config")).isObject());
}

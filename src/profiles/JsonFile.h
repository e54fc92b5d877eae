#pragma once
// Reading and writing the program's JSON documents. Stateless: every owner
// keeps one and calls it. A document that cannot be read is a null value;
// callers test for null and never see an error.
#include <json/value.h>
#include <string>

class CJsonFile {
public:
    // The whole file in binary mode; empty when missing or unreadable, or
    // longer than MaxDocumentBytes: such a file of the program's own is set
    // aside unread. Always traces "readjsonFile 错误吗：：<errno>".
    std::string readjsonFile(const std::wstring& path) const;
    // The longest document of that name that is read: far above what the
    // program writes (lists of 50 entries, profiles of some ten kilobytes,
    // screen frames of some megabytes), far below what stalls a start.
    static size_t MaxDocumentBytes(const std::wstring& path);
    // The parsed root, or null when the file is missing, empty or not JSON.
    Json::Value ReadJsonValue(const std::wstring& path) const;
    // Parses document text the same way (null on any fault).
    static Json::Value ParseJson(const std::string& text);
    // Writes the StyledWriter layout (text as UTF-8) plus one line break, CR
    // LF line ends. The old document is replaced whole or not at all: 0 when
    // written, -1 when not (the file is then as it was).
    int WriteJsonValue(const std::wstring& path, const Json::Value& value) const;
    // The exact bytes WriteJsonValue puts in the file.
    static std::string FormatJson(const Json::Value& value);
};

// Local time as "%d_%02d_%02d_%02d_%02d_%02d_%03d" (23 characters), the
// identifier of profiles and macros.
std::string MakeTimeStampId();
// True for text of that form (the year may have more digits). Only such
// identifiers are used to name profile files, so a hand-edited or imported
// identifier can never point outside its folder.
bool IsTimeStampId(const std::string& id);
// File name without folder and extension.
std::wstring GetFileTitle(const std::wstring& path);

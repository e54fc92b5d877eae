/*
 * Lets code read and write JSON of any shape without exceptions. Readers hand back either the real
 * member or element or a reference to one shared null, and the converters map each JSON type to a
 * fixed result, so chained lookups on a missing path end in 0, false or empty. The JsonSlot
 * writers replace a container of the wrong type before indexing it. ReadObjectDocument combines
 * CJsonFile's read and parse with a stat so that a missing file can be told apart from content
 * that could not be used. ReadDocumentForUpdate builds on it and sets such content aside before
 * anyone writes over it.
 */
#include "profiles/JsonAccess.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The function-local static lives for the whole program, so references returned by JsonMember and
// JsonElement never dangle.
const Json::Value& Null()
{
    static const Json::Value null;
    return null;
}

} // namespace

const Json::Value& JsonMember(const Json::Value& v, const char* key)
{
    if (!v.isObject())
        return Null();
    // find takes the key as a range and returns a pointer, or null when the key is absent; nothing
    // is inserted.
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : Null();
}

const Json::Value& JsonElement(const Json::Value& v, Json::ArrayIndex index)
{
    // An index equal to the size is already out of range.
    if (!v.isArray() || index >= v.size())
        return Null();
    return v[index];
}

bool JsonHas(const Json::Value& v, const char* key)
{
    return v.isObject() && v.isMember(key);
}

int32_t JsonToInt(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue:
        // Keeping the low 32 bits means 4294967297 reads as 1, and -1 stays -1.
        return static_cast<int32_t>(static_cast<uint32_t>(v.asLargestInt()));
    case Json::uintValue:
        // 4294967295 becomes 0xFFFFFFFF, which reads as -1.
        return static_cast<int32_t>(static_cast<uint32_t>(v.asLargestUInt()));
    case Json::realValue: {
        const double d = v.asDouble();
        // Outside the 64-bit range the low bits mean nothing.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        // The cast to int64_t cuts toward zero, so 3.9 gives 3 and -3.9 gives -3; then only the
        // low 32 bits are kept.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
    }
    case Json::booleanValue:
        return v.asBool() ? 1 : 0;
    default:
        // Null, strings, arrays and objects are 0; a string such as "5" is not parsed.
        return 0;
    }
}

uint8_t JsonToByte(const Json::Value& v)
{
    // Only the low byte survives: 300 gives 44.
    return static_cast<uint8_t>(JsonToInt(v));
}

uint16_t JsonToU16(const Json::Value& v)
{
    // 70000 gives 4464.
    return static_cast<uint16_t>(JsonToInt(v));
}

bool JsonToBool(const Json::Value& v)
{
    switch (v.type()) {
    case Json::booleanValue:
        return v.asBool();
    case Json::intValue:
        return v.asLargestInt() != 0;
    case Json::uintValue:
        return v.asLargestUInt() != 0;
    case Json::realValue:
        return v.asDouble() != 0.0;
    default:
        return false;
    }
}

std::string JsonToString(const Json::Value& v)
{
    // A number such as 5 gives an empty string, not "5".
    return v.isString() ? v.asString() : std::string();
}

std::wstring JsonToWString(const Json::Value& v)
{
    return FromUtf8(JsonToString(v));
}

Json::Value& JsonSlot(Json::Value& v, const char* key)
{
    // Any other value, including an array, is replaced, and its contents are lost.
    if (!v.isObject())
        v = Json::Value(Json::objectValue);
    return v[key];
}

Json::Value& JsonSlot(Json::Value& v, Json::ArrayIndex index)
{
    if (!v.isArray())
        v = Json::Value(Json::arrayValue);
    // Indexing past the end grows the array: index 3 on an empty array leaves 4 elements, the
    // first three null.
    return v[index];
}

Json::Value ReadObjectDocument(const CJsonFile& json, const std::wstring& path, bool* unreadable)
{
    // The flag is cleared first, so a caller never sees a true left over from an earlier call.
    if (unreadable)
        *unreadable = false;
    const std::string text = json.readjsonFile(path);
    if (text.empty()) {
        // A file with content that could not be read (no permission, I/O
        // error) is not a missing file: replacing it would lose it.
        struct stat st {};
        // Empty text from a file that stat reports as non-empty means the content exists but was
        // not delivered. A file that is missing or empty leaves the flag false.
        if (unreadable && !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && st.st_size > 0)
            *unreadable = true;
        return Json::Value();
    }
    Json::Value doc = CJsonFile::ParseJson(text);
    if (doc.isObject())
        return doc;
    // Valid JSON that is not an object, such as an array, counts as unreadable too.
    if (unreadable)
        *unreadable = true;
    return Json::Value();
}

Json::Value ReadDocumentForUpdate(const CJsonFile& json, const std::wstring& path)
{
    bool unreadable = false;
    Json::Value doc = ReadObjectDocument(json, path, &unreadable);
    // The content is moved aside before the null is returned, so the write that follows creates a
    // fresh file.
    if (unreadable)
        SetFileAside(path);
    return doc;
}

bool IsPlainFileName(const std::wstring& name)
{
    // The string is built with an explicit length of 3 so the NUL is in the set; a plain literal
    // would end before it.
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    // "/x/y.json" gives "/x/", and "y.json" gives an empty string.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

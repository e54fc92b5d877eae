#pragma once
// Reading documents that come from outside (user files, imports, hand edits)
// without trusting their shape. JsonCpp throws when a value of the wrong type
// is read or indexed; every reader of a profile document goes through these
// helpers instead, so an absent or wrongly typed member reads as 0, false or
// empty and nothing is thrown.
#include "platform/FileIo.h"  // SetFileAside

#include <json/value.h>
#include <cstdint>
#include <string>

class CJsonFile;

// Member of an object, or a null value when v is not an object or lacks it.
const Json::Value& JsonMember(const Json::Value& v, const char* key);
// Element of an array, or a null value when v is not an array or too short.
const Json::Value& JsonElement(const Json::Value& v, Json::ArrayIndex index);
bool JsonHas(const Json::Value& v, const char* key);

// Integers keep their low 32 bits (so a byte field keeps its low byte);
// fractions are cut toward zero; anything that is not a number is 0.
int32_t JsonToInt(const Json::Value& v);
uint8_t JsonToByte(const Json::Value& v);
uint16_t JsonToU16(const Json::Value& v);
// Booleans as they are, numbers as "not zero", anything else false.
bool JsonToBool(const Json::Value& v);
// Strings only; any other type is empty.
std::string JsonToString(const Json::Value& v);
std::wstring JsonToWString(const Json::Value& v);

// Writable member or element: the container is turned into an object or an
// array first when it is something else, so that a write never throws.
Json::Value& JsonSlot(Json::Value& v, const char* key);
Json::Value& JsonSlot(Json::Value& v, Json::ArrayIndex index);

// Reads a document that should be a JSON object. A missing or empty file, or
// one whose content is not an object or cannot be read, is null; *unreadable
// tells the last cases apart (content that a later write would destroy).
Json::Value ReadObjectDocument(const CJsonFile& json, const std::wstring& path, bool* unreadable = nullptr);
// Reads a document that is about to be changed and written back. A file with
// content that is not a JSON object would be destroyed by that write, so it
// is first renamed to "<name>.corrupt" (or ".corrupt1", ".corrupt2", ...),
// and a null value is returned; a missing or empty file is simply null.
Json::Value ReadDocumentForUpdate(const CJsonFile& json, const std::wstring& path);

// A single file name: not empty, no folder separator, not "." or "..".
bool IsPlainFileName(const std::wstring& name);
// The folder part of a path, with its trailing '/'; empty when there is none.
std::wstring FolderOf(const std::wstring& path);

#pragma once
// JSON text of every document the program reads or writes (profiles, lists,
// settings, the registry, simulator memories). Files come from outside: the
// reader never throws and the writer never loses a key or a byte of text.
#include <json/value.h>
#include <string>

// Parses text with comments collected. False (root null) for anything that
// is not one JSON value, including nesting past the reader's depth limit;
// never throws.
bool ParseJsonText(const std::string& text, Json::Value& root);

// The layout of JsonCpp's StyledWriter (3-space indent, arrays on one line
// up to the 74-column margin, comments where they were, final '\n'), with
// three differences that keep a document whole across a write and a read:
// - text outside ASCII is written as the UTF-8 it is, not as \uXXXX escapes
//   (line-fitting still counts the escaped width, so lines break as before);
// - bytes that are not UTF-8 are written as they are, so two keys that differ
//   only there stay two keys;
// - a key containing NUL is written whole, with \u0000.
std::string FormatStyledJson(const Json::Value& value);

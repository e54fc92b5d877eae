/*
 * Parses JSON text with the jsoncpp reader, keeping comments, and writes a Json::Value back in an
 * indented style with those comments in place. CStyledJson builds the whole text in m_doc. Objects
 * always span lines. An array goes on one line only when its elements are scalars or empty
 * containers, carry no comments and fit within kRightMargin. To decide that, IsMultiLine formats
 * each element into m_children with m_collect set, recording widths in m_widths, and WriteArray
 * then reuses those texts instead of formatting again.
 */
#include "platform/JsonText.h"

#include <exception>
#include <json/reader.h>
#include <json/writer.h>
#include <vector>

bool ParseJsonText(const std::string& text, Json::Value& root)
{
    root = Json::Value();
    try {
        Json::Reader reader;  // comments allowed and collected
        if (reader.parse(text, root, true))
            return true;
    } catch (const std::exception&) {
        // Nesting past the reader's limit throws: the text is not usable.
    }
    // The reader may have filled part of root before failing, so it is reset again and a failure
    // always yields null.
    root = Json::Value();
    return false;
}

namespace {

constexpr unsigned kIndentSize = 3;
// A one-line array must total less than this, counting "[ ", each ", " and " ]".
constexpr size_t kRightMargin = 74;

// The reader takes a block comment without its "*/" when it ends the text
// ("/*/" last of all); written before anything else, it would run on and
// swallow it. Such a comment is closed when written.
std::string ClosedComment(const std::string& comment)
{
    std::string out = comment;
    for (size_t i = 0; i + 1 < comment.size();) {
        if (comment[i] == '/' && comment[i + 1] == '/') {
            i = comment.find_first_of("\r\n", i + 2);
            if (i == std::string::npos)
                break;
        } else if (comment[i] == '/' && comment[i + 1] == '*') {
            const size_t end = comment.find("*/", i + 2);
            if (end == std::string::npos) {
                out += "*/";
                break;
            }
            i = end + 2;
        } else {
            ++i;
        }
    }
    return out;
}

// Width the escaping writer gave a string: \uXXXX for a character of the
// basic plane (and for a byte it could not decode), a pair of them above it,
// two for the short escapes. It decodes as that writer did, taking a lead
// byte's followers without looking at them. Only line fitting uses it, so
// lines break where they always did.
size_t EscapedWidth(const std::string& text)
{
    // Starts at 2 for the surrounding quotes; "a" followed by the two bytes of é counts 2 + 1 + 6
    // = 9.
    size_t width = 2;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = s + text.size();
    for (; s != end; ++s) {
        const unsigned c = *s;
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
            width += 2;
        else if (c < 0x20)
            width += 6;
        else if (c < 0x80)
            width += 1;
        else if (c < 0xE0)
            width += 6, s += end - s < 2 ? 0 : 1;
        else if (c < 0xF0)
            width += 6, s += end - s < 3 ? 0 : 2;
        else if (c < 0xF8 && end - s >= 4) {
            // A code point above 0xFFFF needs a surrogate pair of two 6-wide escapes, hence 12; a
            // lead byte of 0xF8 or above, or a four-byte lead too near the end, counts 6.
            const unsigned cp = ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
            width += cp < 0x10000 ? 6 : 12;
            s += 3;
        } else
            width += 6;
    }
    return width;
}

void AppendHex4(std::string& out, unsigned v)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(v >> shift) & 0xF];
}

std::string Quote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
                AppendHex4(out, c);  // NUL included: the text stays whole
            else
                out += ch;  // UTF-8 as it is; other bytes too, which the reader gives back unchanged
        }
    }
    out += '"';
    return out;
}

class CStyledJson {
public:
    std::string Write(const Json::Value& root)
    {
        // Resetting the state lets the writer run again, and moving m_doc out hands over the text
        // without a copy; the next Write clears it.
        m_doc.clear();
        m_indent.clear();
        m_collect = false;
        WriteCommentBefore(root);
        WriteValue(root);
        WriteCommentAfter(root);
        m_doc += '\n';
        return std::move(m_doc);
    }

private:
    void Push(std::string text, size_t width)
    {
        // While measuring, texts are held back with their widths for IsMultiLine; otherwise they
        // go straight into the document.
        if (m_collect) {
            m_children.push_back(std::move(text));
            m_widths.push_back(width);
        } else {
            m_doc += text;
        }
    }
    // The byte length serves as the width for ASCII-only output such as numbers and literals.
    void Push(std::string text)
    {
        const size_t width = text.size();
        Push(std::move(text), width);
    }

    void WriteValue(const Json::Value& value)
    {
        switch (value.type()) {
        case Json::nullValue:
            Push("null");
            break;
        case Json::intValue:
            Push(Json::valueToString(value.asLargestInt()));
            break;
        case Json::uintValue:
            Push(Json::valueToString(value.asLargestUInt()));
            break;
        case Json::realValue:
            Push(Json::valueToString(value.asDouble()));
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end)) {
                const std::string text(begin, end);
                // EscapedWidth is computed only when measuring, since the width is unused
                // otherwise.
                Push(Quote(text), m_collect ? EscapedWidth(text) : 0);
            } else {
                Push("");
            }
            break;
        }
        case Json::booleanValue:
            Push(Json::valueToString(value.asBool()));
            break;
        case Json::arrayValue:
            WriteArray(value);
            break;
        case Json::objectValue:
            WriteObject(value);
            break;
        }
    }

    void WriteObject(const Json::Value& value)
    {
        // An empty object stays "{}" on the current line; otherwise each member takes its own
        // line, one level deeper.
        if (value.empty()) {
            Push("{}");
            return;
        }
        WriteWithIndent("{");
        Indent();
        for (auto it = value.begin(); it != value.end();) {
            const Json::Value& child = *it;
            WriteCommentBefore(child);
            WriteWithIndent(Quote(it.name()));
            // The trailing space makes WriteIndent leave a container's "{" or "[" on this same
            // line.
            m_doc += " : ";
            WriteValue(child);
            if (++it == value.end()) {
                WriteCommentAfter(child);
                break;
            }
            // The comma goes before the after-comment so a line comment cannot swallow it.
            m_doc += ',';
            WriteCommentAfter(child);
        }
        Unindent();
        WriteWithIndent("}");
    }

    void WriteArray(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        if (size == 0) {
            Push("[]");
            return;
        }
        if (IsMultiLine(value)) {
            WriteWithIndent("[");
            Indent();
            // Children already formatted when they were measured.
            std::vector<std::string> children;
            // Taking the texts out leaves m_children empty for any nested array that measures
            // itself while this one is written.
            children.swap(m_children);
            m_widths.clear();
            const bool formatted = !children.empty();
            for (Json::ArrayIndex i = 0;;) {
                const Json::Value& child = value[i];
                WriteCommentBefore(child);
                if (formatted) {
                    WriteWithIndent(children[i]);
                } else {
                    WriteIndent();
                    WriteValue(child);
                }
                if (++i == size) {
                    WriteCommentAfter(child);
                    break;
                }
                m_doc += ',';
                WriteCommentAfter(child);
            }
            Unindent();
            WriteWithIndent("]");
        } else {
            // Every element is already in m_children from measuring, and "[ " continues the
            // current line.
            m_doc += "[ ";
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (i > 0)
                    m_doc += ", ";
                m_doc += m_children[i];
            }
            m_doc += " ]";
            m_children.clear();
            m_widths.clear();
        }
    }

    // One line when every element is a scalar (or empty) and the line fits
    // the margin; the elements are formatted while measuring.
    bool IsMultiLine(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        // At 25 or more elements the array is multi-line without measuring, since 3 per element
        // already reaches the margin of 74.
        bool multi = size * 3 >= kRightMargin;
        m_children.clear();
        m_widths.clear();
        for (Json::ArrayIndex i = 0; i < size && !multi; ++i) {
            const Json::Value& child = value[i];
            multi = (child.isArray() || child.isObject()) && !child.empty();
        }
        if (!multi) {
            m_children.reserve(size);
            m_collect = true;
            // For the elements 1, 22 and 333 the length is 4 + 2 * 2 + 6 = 14, well under 74.
            size_t length = 4 + (size - 1) * 2;  // "[ " + ", " between + " ]"
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                // A comment forces multiple lines, but every element is still formatted, so
                // m_widths[i] exists for each i read next.
                if (HasComment(value[i]))
                    multi = true;
                WriteValue(value[i]);
                length += m_widths[i];
            }
            m_collect = false;
            multi = multi || length >= kRightMargin;
        }
        return multi;
    }

    void WriteIndent()
    {
        // A trailing space means the text continues the current line (after " : " or "[ "), so
        // nothing is added. Otherwise the line is ended first, unless the document is empty or
        // already at a line start.
        if (!m_doc.empty()) {
            const char last = m_doc.back();
            if (last == ' ')
                return;  // already indented
            if (last != '\n')
                m_doc += '\n';
        }
        m_doc += m_indent;
    }

    void WriteWithIndent(const std::string& text)
    {
        WriteIndent();
        m_doc += text;
    }

    void Indent() { m_indent.append(kIndentSize, ' '); }
    void Unindent() { m_indent.resize(m_indent.size() - kIndentSize); }

    static bool HasComment(const Json::Value& v)
    {
        return v.hasComment(Json::commentBefore) || v.hasComment(Json::commentAfterOnSameLine)
            || v.hasComment(Json::commentAfter);
    }

    void WriteCommentBefore(const Json::Value& v)
    {
        if (!v.hasComment(Json::commentBefore))
            return;
        // The comment begins on a fresh line at the current indent, and each later line starting
        // with '/' is indented too, so stacked "//" lines stay aligned.
        m_doc += '\n';
        WriteIndent();
        const std::string comment = ClosedComment(v.getComment(Json::commentBefore));
        for (size_t i = 0; i < comment.size(); ++i) {
            m_doc += comment[i];
            if (comment[i] == '\n' && i + 1 < comment.size() && comment[i + 1] == '/')
                WriteIndent();
        }
        m_doc += '\n';
    }

    void WriteCommentAfter(const Json::Value& v)
    {
        if (v.hasComment(Json::commentAfterOnSameLine)) {
            m_doc += ' ';
            m_doc += ClosedComment(v.getComment(Json::commentAfterOnSameLine));
            // A line comment ending in a space would read as "already
            // indented" below and swallow what follows (a key, the closing
            // brace); it has to end its line.
            if (m_doc.back() == ' ')
                m_doc += '\n';
        }
        if (v.hasComment(Json::commentAfter)) {
            // A comment after the value goes on its own lines, without indent.
            m_doc += '\n';
            m_doc += ClosedComment(v.getComment(Json::commentAfter));
            m_doc += '\n';
        }
    }

    std::string m_doc;
    std::string m_indent;
    std::vector<std::string> m_children;
    std::vector<size_t> m_widths;
    bool m_collect = false;
};

} // namespace

// A fresh writer per call, so calls share no state.
std::string FormatStyledJson(const Json::Value& value)
{
    return CStyledJson().Write(value);
}

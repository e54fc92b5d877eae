/*
 * A single process-wide store that turns skin file names into paths, reads the res.xml name table
 * and language files, and holds shared fonts, styles and the image cache. Paths are normalised to
 * '/' separators and are relative to the skin folder. Every read goes through ReadSkinFile's
 * size-capped check before pugixml parses the bytes as UTF-8. Changes to texts or fonts are pushed
 * to each registered paint manager.
 */
#include "ui/ResourceManager.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "ui/PaintManager.h"

#include <pugixml.hpp>

#include <filesystem>

CResourceManager& CResourceManager::Instance()
{
    // The function-local static is built on first use. Every caller gets the same object.
    static CResourceManager instance;
    return instance;
}

void CResourceManager::SetResourcePath(const std::wstring& folder)
{
    m_resourcePath = folder;
    // Backslashes become '/' and a trailing '/' is added, so "C:\skin" becomes "C:/skin/". An
    // empty folder stays empty, so names resolve as given.
    for (auto& c : m_resourcePath)
        if (c == L'\\')
            c = L'/';
    if (!m_resourcePath.empty() && m_resourcePath.back() != L'/')
        m_resourcePath += L'/';
}

std::wstring CResourceManager::ResolvePath(const std::wstring& file) const
{
    std::wstring f = file;
    for (auto& c : f)
        if (c == L'\\')
            c = L'/';
    // Only a leading '/' counts as absolute. Every other name is prefixed with the skin folder.
    if (!f.empty() && f.front() == L'/')
        return f;
    return m_resourcePath + f;
}

bool CResourceManager::ReadSkinFile(const std::wstring& path, std::string& bytes, size_t maxBytes)
{
    std::error_code ec;
    std::filesystem::path p(NativePath(path));
    // The regular-file test comes before the size test, so directories and devices are rejected
    // without being read.
    if (!std::filesystem::is_regular_file(p, ec)) {
        DebugTraceF("ui: file not found: %s", ToUtf8(path).c_str());
        return false;
    }
    auto size = std::filesystem::file_size(p, ec);
    if (ec || size > maxBytes) {
        DebugTraceF("ui: file too large: %s", ToUtf8(path).c_str());
        return false;
    }
    if (!ReadWholeFile(path, bytes)) {
        DebugTraceF("ui: file not readable: %s", ToUtf8(path).c_str());
        return false;
    }
    return true;
}

static bool LoadXmlFile(const std::wstring& path, pugi::xml_document& doc)
{
    std::string bytes;
    if (!CResourceManager::ReadSkinFile(path, bytes))
        return false;
    // The buffer is parsed as UTF-8 whatever encoding it declares. The error offset is traced to
    // find the fault.
    auto result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        DebugTraceF("ui: malformed XML in %s: %s at %d", ToUtf8(path).c_str(), result.description(),
            static_cast<int>(result.offset));
        return false;
    }
    return true;
}

bool CResourceManager::LoadResource(const std::wstring& file)
{
    // The table is cleared first, so a failed load leaves it empty.
    m_resNames.clear();
    pugi::xml_document doc;
    if (!LoadXmlFile(ResolvePath(file), doc))
        return false;
    // The XPath finds every element with a name attribute at any depth. "value" wins over "file",
    // and an element with neither (an empty string) is skipped. Names are stored lower-case, and a
    // later duplicate overwrites an earlier one.
    for (auto node : doc.select_nodes("//*[@name]")) {
        auto el = node.node();
        const char* value = el.attribute("value") ? el.attribute("value").value() : el.attribute("file").value();
        if (*value)
            m_resNames[ToLowerName(FromUtf8(el.attribute("name").value()))] = FromUtf8(value);
    }
    return true;
}

std::wstring CResourceManager::GetXmlPath(const std::wstring& name) const
{
    // Lookup lowers the name, so it is case-insensitive. An unknown name is returned as the file
    // itself.
    auto it = m_resNames.find(ToLowerName(name));
    return it == m_resNames.end() ? name : it->second;
}

bool CResourceManager::LoadLanguage(const std::wstring& file)
{
    m_texts.clear();
    pugi::xml_document doc;
    if (!LoadXmlFile(ResolvePath(file), doc))
        return false;
    // Only direct children of the root element that carry a key are read. Keys keep their case,
    // and a later duplicate replaces an earlier one.
    for (auto el : doc.document_element().children()) {
        if (el.type() != pugi::node_element || !el.attribute("key"))
            continue;
        std::wstring key = FromUtf8(el.attribute("key").value());
        std::wstring value = el.attribute("value") ? FromUtf8(el.attribute("value").value()) : FromUtf8(el.text().get());
        m_texts[key] = value;
    }
    return true;
}

std::wstring CResourceManager::GetText(const std::wstring& key, const std::wstring& type) const
{
    if (auto it = m_texts.find(key); it != m_texts.end())
        return it->second;
    if (m_query) {
        std::wstring t = m_query->QueryControlText(key, type);
        // An empty answer from the query interface falls through, and the key itself is shown.
        if (!t.empty())
            return t;
    }
    return key;
}

void CResourceManager::ReloadText()
{
    for (auto* pm : m_managers)
        pm->ReloadText();
}

void CResourceManager::AddSharedFont(int id, const TFontInfo& font, bool isDefault)
{
    // A font with an existing id is replaced. Every window is invalidated to repaint with it.
    m_sharedFonts[id] = font;
    if (isDefault)
        SetSharedDefaultFont(font);
    for (auto* pm : m_managers)
        pm->Invalidate();
}

const TFontInfo* CResourceManager::GetSharedFont(int id) const
{
    auto it = m_sharedFonts.find(id);
    return it == m_sharedFonts.end() ? nullptr : &it->second;
}

void CResourceManager::RemoveAllSharedFonts()
{
    m_sharedFonts.clear();
    // The default font is hidden by clearing the flag. GetSharedDefaultFont then returns null.
    m_hasSharedDefault = false;
}

void CResourceManager::Reset()
{
    m_resourcePath.clear();
    m_resNames.clear();
    m_language.clear();
    m_texts.clear();
    m_query = nullptr;
    RemoveAllSharedFonts();
    RemoveAllSharedStyles();
    // The registered managers are kept, because they unregister themselves.
    m_images.Clear();
}

#pragma once
// The process-wide resources of the toolkit: the skin folder and its res.xml
// name table, the current language and its texts, shared fonts and the image
// cache. Used on the UI thread only.
//
// Language file (our own format, UTF-8 XML):
//   <Language name="en">
//     <Text key="message_text_22" value="Restore the default settings?"/>
//     <Text key="other_key">Text as element content</Text>
//   </Language>
// res.xml: any element with name= and value= (or file=) maps a resource name
// to a file below the skin folder, e.g. <Res><Xml><Item name="XML_MAIN" value="main.xml"/></Xml></Res>.
#include "ui/ImageCache.h"
#include "ui/RenderContext.h"
#include "ui/UiInterfaces.h"

#include <map>
#include <set>
#include <string>

class CPaintManagerUI;

struct TFontDef {
    TFontInfo info;  // size unscaled (at 96 DPI)
};

class CResourceManager {
public:
    static CResourceManager& Instance();

    // Skin folder; relative file names in layouts and image strings are below it.
    void SetResourcePath(const std::wstring& folder);
    const std::wstring& GetResourcePath() const { return m_resourcePath; }
    // Reads res.xml (a path below the skin folder or absolute). False on a
    // missing or malformed file (traced); the table is then left empty.
    bool LoadResource(const std::wstring& file = L"res.xml");
    // The file a resource name stands for, or the name itself.
    std::wstring GetXmlPath(const std::wstring& name) const;
    // Absolute path of a skin file ('\' separators are accepted).
    std::wstring ResolvePath(const std::wstring& file) const;

    void SetLanguage(const std::wstring& name) { m_language = name; }
    const std::wstring& GetLanguage() const { return m_language; }
    // Replaces the text table; false (table emptied, traced) when the file is
    // missing or malformed.
    bool LoadLanguage(const std::wstring& file);
    // The text of a key: the language table, then the query interface, else the key.
    std::wstring GetText(const std::wstring& key, const std::wstring& type = L"") const;
    void SetText(const std::wstring& key, const std::wstring& value) { m_texts[key] = value; }
    void SetTextQueryInterface(IQueryControlText* query) { m_query = query; }
    // Every control with resource text in every window shows its text anew.
    void ReloadText();

    // Shared fonts (every window sees them) and the shared default font.
    void AddSharedFont(int id, const TFontInfo& font, bool isDefault);
    const TFontInfo* GetSharedFont(int id) const;
    void SetSharedDefaultFont(const TFontInfo& font) { m_sharedDefault = font; m_hasSharedDefault = true; }
    const TFontInfo* GetSharedDefaultFont() const { return m_hasSharedDefault ? &m_sharedDefault : nullptr; }
    void RemoveAllSharedFonts();

    // Shared named styles (`<Style shared="true">` or from code): an attribute
    // list a control applies with style="name" when its window has none of that name.
    void AddSharedStyle(const std::wstring& name, const std::wstring& attributes) { m_sharedStyles[ToLowerName(name)] = attributes; }
    const std::wstring* GetSharedStyle(const std::wstring& name) const
    {
        auto it = m_sharedStyles.find(ToLowerName(name));
        return it == m_sharedStyles.end() ? nullptr : &it->second;
    }
    void RemoveAllSharedStyles() { m_sharedStyles.clear(); }

    CImageCache& Images() { return m_images; }

    void RegisterManager(CPaintManagerUI* pm) { m_managers.insert(pm); }
    void UnregisterManager(CPaintManagerUI* pm) { m_managers.erase(pm); }
    const std::set<CPaintManagerUI*>& Managers() const { return m_managers; }

    // Reads a skin file: a regular file of at most maxBytes (so that a path
    // such as /dev/zero in a layout cannot hang the program). Traced on failure.
    static bool ReadSkinFile(const std::wstring& path, std::string& bytes, size_t maxBytes = 16u << 20);

    // Back to the state of a fresh process (tests).
    void Reset();

private:
    std::wstring m_resourcePath;
    std::map<std::wstring, std::wstring> m_resNames;  // lower-case name -> file
    std::wstring m_language;
    std::map<std::wstring, std::wstring> m_texts;
    IQueryControlText* m_query = nullptr;
    std::map<int, TFontInfo> m_sharedFonts;
    TFontInfo m_sharedDefault;
    bool m_hasSharedDefault = false;
    std::map<std::wstring, std::wstring> m_sharedStyles;  // lower-case name -> attribute list
    CImageCache m_images;
    std::set<CPaintManagerUI*> m_managers;
};

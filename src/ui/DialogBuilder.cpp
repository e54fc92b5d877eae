/*
 * Turns a layout document into a tree of controls allocated with new. Create takes either XML text
 * or a layout name that the resource manager resolves to a file. CreateFromBuffer parses the bytes
 * with pugixml and hands the document to a CBuildRun object made for that one call. When the root
 * is <Window>, its attributes, fonts, defaults and styles go to the paint manager first, and the
 * remaining elements become controls. Each control gets its class defaults, then its named style,
 * then its own attributes, then its children, and only then is it added to its parent container.
 */
#include "ui/DialogBuilder.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/CheckBox.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/Container.h"
#include "ui/Edit.h"
#include "ui/HorizontalLayout.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/ListContainerElement.h"
#include "ui/ListLabelElement.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"
#include "ui/RichEdit.h"
#include "ui/Slider.h"
#include "ui/TabLayout.h"
#include "ui/Text.h"
#include "ui/VerticalLayout.h"

#include <pugixml.hpp>

namespace {
// Deeper trees are cut: a hostile layout must not exhaust the stack.
constexpr int kMaxDepth = 64;

// Converts an attribute's UTF-8 value to a wide string. A missing attribute gives pugixml's empty
// value, so callers check the result with empty().
std::wstring Attr(const pugi::xml_attribute& a)
{
    return FromUtf8(a.value());
}

// Holds the callback and the paint manager for one build; either may be null. With no paint
// manager, window attributes, fonts and defaults are dropped, and styles go to the shared store.
class CBuildRun {
public:
    CBuildRun(IDialogBuilderCallback* cb, CPaintManagerUI* pm) : m_cb(cb), m_pm(pm) {}

    // Walks the document in two passes. A <Window> root is read for resources first, so the
    // controls built afterwards can already use its fonts, defaults and styles. Any other root
    // element is built directly as a single control.
    CControlUI* Build(const pugi::xml_document& doc, CControlUI* parent)
    {
        pugi::xml_node root = doc.document_element();
        if (!root) {
            DebugTrace("ui: layout has no root element");
            return nullptr;
        }
        if (NameEquals(FromUtf8(root.name()), L"Window")) {
            if (m_pm)
                for (auto a : root.attributes())
                    m_pm->SetWindowAttribute(FromUtf8(a.name()), Attr(a));
            // Resources first, then the first control element is the tree.
            for (auto node : root.children()) {
                if (node.type() != pugi::node_element)
                    continue;
                std::wstring name = FromUtf8(node.name());
                if (NameEquals(name, L"Font"))
                    AddFont(node);
                else if (NameEquals(name, L"Default"))
                    AddDefault(node);
                else if (NameEquals(name, L"Style"))
                    AddStyle(node);
                else if (NameEquals(name, L"Image") || NameEquals(name, L"Include"))
                    continue;
            }
            // With no parent, only the first control that builds is returned and the loop stops
            // there. With a parent, every control element is built and attached, and the first one
            // that succeeded is returned. Elements that fail to build are skipped in both cases.
            CControlUI* result = nullptr;
            for (auto node : root.children()) {
                if (node.type() != pugi::node_element || IsResourceNode(node))
                    continue;
                CControlUI* c = BuildNode(node, parent, 0);
                if (c && !result)
                    result = c;
                if (result && !parent)
                    break;
            }
            return result;
        }
        return BuildNode(root, parent, 0);
    }

private:
    // Include is not in this list. An <Include> directly under <Window> therefore reaches the
    // second loop and is built like a control.
    static bool IsResourceNode(const pugi::xml_node& n)
    {
        std::wstring name = FromUtf8(n.name());
        return NameEquals(name, L"Font") || NameEquals(name, L"Default") || NameEquals(name, L"Image") || NameEquals(name, L"Style");
    }

    // A font needs an id unless it is marked default. For example, default="true" with no id
    // reaches AddFont with id -1, while a font with neither is dropped. The std::max call turns
    // size="0" or a negative size into 1.
    void AddFont(const pugi::xml_node& node)
    {
        if (!m_pm)
            return;
        TFontInfo f;
        f.family = FromUtf8(node.attribute("name").value());
        f.size = std::max(1, ParseInt(Attr(node.attribute("size")), 12));
        f.bold = ParseBool(Attr(node.attribute("bold")));
        f.underline = ParseBool(Attr(node.attribute("underline")));
        f.italic = ParseBool(Attr(node.attribute("italic")));
        bool isDefault = ParseBool(Attr(node.attribute("default")));
        bool shared = ParseBool(Attr(node.attribute("shared")));
        int id = ParseInt(Attr(node.attribute("id")), -1);
        if (id < 0 && !isDefault) {
            DebugTrace("ui: font without id skipped");
            return;
        }
        m_pm->AddFont(id, f, isDefault, shared);
    }

    void AddDefault(const pugi::xml_node& node)
    {
        if (m_pm)
            m_pm->AddDefaultAttributeList(Attr(node.attribute("name")), Attr(node.attribute("value")));
    }

    // <Style name="row" value="height=&quot;30&quot; ..." shared="true"/>
    void AddStyle(const pugi::xml_node& node)
    {
        // An unnamed style is dropped because it could never be looked up.
        std::wstring name = Attr(node.attribute("name"));
        if (name.empty()) {
            DebugTrace("ui: style without name skipped");
            return;
        }
        std::wstring value = Attr(node.attribute("value"));
        // Styles marked shared go to the resource manager singleton, and so do all styles when
        // there is no paint manager; the rest belong to this paint manager.
        if (ParseBool(Attr(node.attribute("shared"))) || !m_pm)
            CResourceManager::Instance().AddSharedStyle(name, value);
        else
            m_pm->AddStyle(name, value);
    }

    CControlUI* Create(const std::wstring& cls, const pugi::xml_node& node, int depth)
    {
        // <Include source="file.xml"/> builds another layout in place.
        if (NameEquals(cls, L"Include")) {
            // This counter is per thread and outlives each builder, so it counts includes nested
            // through separate CDialogBuilder instances. When a file includes itself, the chain
            // stops after 8 levels and the deeper include gives nullptr.
            static thread_local int includeDepth = 0;
            std::wstring src = Attr(node.attribute("source"));
            if (src.empty() || includeDepth >= 8) {
                DebugTrace("ui: include skipped");
                return nullptr;
            }
            ++includeDepth;
            CDialogBuilder inner;
            CControlUI* c = inner.Create(src, m_cb, m_pm);
            --includeDepth;
            (void)depth;
            return c;
        }
        // Built-in class names are tried before the callback, so the callback is asked only for
        // names the table does not know.
        CControlUI* c = CDialogBuilder::CreateStandardControl(cls);
        if (!c && m_cb)
            c = m_cb->CreateControl(cls);
        if (!c)
            DebugTraceF("ui: unknown control class %s", ToUtf8(cls).c_str());
        return c;
    }

    CControlUI* BuildNode(const pugi::xml_node& node, CControlUI* parent, int depth)
    {
        // Depth is 0 at the element being built and grows by one per nesting level. An element at
        // depth 65 gives nullptr, and its whole subtree is dropped.
        if (depth > kMaxDepth) {
            DebugTrace("ui: layout nested too deeply; rest skipped");
            return nullptr;
        }
        std::wstring cls = FromUtf8(node.name());
        // Resource elements nested inside controls are skipped instead of being built as controls.
        if (IsResourceNode(node))
            return nullptr;
        CControlUI* c = Create(cls, node, depth);
        if (!c)
            return nullptr;
        // Default attributes of the class, then the node's own.
        if (m_pm) {
            std::wstring defaults = m_pm->GetDefaultAttributeList(cls);
            if (!defaults.empty())
                c->ApplyAttributeList(defaults);
        }
        // Children before attributes would place them before a tab's selection
        // is known; attributes first, then children.
        // A named style comes before the node's own attributes, which win.
        if (!NameEquals(cls, L"Include"))
            if (auto style = node.attribute("style"))
                c->ApplyStyle(Attr(style), m_pm);
        // The attributes of an <Include> element (such as source) are not applied to the control
        // it produced; the style attribute is handled separately above.
        for (auto a : node.attributes())
            if (!NameEquals(cls, L"Include") && !NameEquals(FromUtf8(a.name()), L"style"))
                c->SetAttribute(FromUtf8(a.name()), Attr(a));
        // A control that is not a container drops all of its child elements and traces only once.
        auto* container = static_cast<CContainerUI*>(c->GetInterface(L"Container"));
        for (auto child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (!container) {
                DebugTraceF("ui: %s cannot hold children", ToUtf8(cls).c_str());
                break;
            }
            // Each child attaches itself to this container inside its own BuildNode call, so the
            // return value is not needed here.
            BuildNode(child, container, depth + 1);
        }
        if (parent) {
            auto* pc = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
            // When the parent is not a container or its Add returns false, the new control is
            // deleted and nullptr is returned, so no control is left unowned.
            if (!pc || !pc->Add(c)) {
                delete c;
                return nullptr;
            }
        }
        return c;
    }

    IDialogBuilderCallback* m_cb;
    CPaintManagerUI* m_pm;
};
}

// Looks names up in a fixed table with NameEquals, in order, and returns a new instance that the
// caller must own. Unknown names give nullptr, which lets Create fall back to the callback.
CControlUI* CDialogBuilder::CreateStandardControl(const std::wstring& cls)
{
    struct TEntry {
        const wchar_t* name;
        CControlUI* (*make)();
    };
    static const TEntry kClasses[] = {
        {L"Control", [] { return static_cast<CControlUI*>(new CControlUI); }},
        {L"Container", [] { return static_cast<CControlUI*>(new CContainerUI); }},
        {L"VerticalLayout", [] { return static_cast<CControlUI*>(new CVerticalLayoutUI); }},
        {L"HorizontalLayout", [] { return static_cast<CControlUI*>(new CHorizontalLayoutUI); }},
        {L"TabLayout", [] { return static_cast<CControlUI*>(new CTabLayoutUI); }},
        {L"Label", [] { return static_cast<CControlUI*>(new CLabelUI); }},
        {L"Text", [] { return static_cast<CControlUI*>(new CTextUI); }},
        {L"Button", [] { return static_cast<CControlUI*>(new CButtonUI); }},
        {L"Option", [] { return static_cast<CControlUI*>(new COptionUI); }},
        {L"CheckBox", [] { return static_cast<CControlUI*>(new CCheckBoxUI); }},
        {L"Edit", [] { return static_cast<CControlUI*>(new CEditUI); }},
        {L"RichEdit", [] { return static_cast<CControlUI*>(new CRichEditUI); }},
        {L"Progress", [] { return static_cast<CControlUI*>(new CProgressUI); }},
        {L"Slider", [] { return static_cast<CControlUI*>(new CSliderUI); }},
        {L"Combo", [] { return static_cast<CControlUI*>(new CComboUI); }},
        {L"List", [] { return static_cast<CControlUI*>(new CListUI); }},
        {L"ListLabelElement", [] { return static_cast<CControlUI*>(new CListLabelElementUI); }},
        {L"ListContainerElement", [] { return static_cast<CControlUI*>(new CListContainerElementUI); }},
        {L"ColorPalette", [] { return static_cast<CControlUI*>(new CColorPaletteUI); }},
        {L"Canvas", [] { return static_cast<CControlUI*>(new CCanvasUI); }},
    };
    for (const auto& e : kClasses)
        if (NameEquals(cls, e.name))
            return e.make();
    return nullptr;
}

CControlUI* CDialogBuilder::CreateFromBuffer(const char* data, size_t size, IDialogBuilderCallback* callback,
    CPaintManagerUI* pm, CControlUI* parent)
{
    pugi::xml_document doc;
    // encoding_auto lets pugixml detect the encoding from the bytes. The parse error text and its
    // byte offset are traced when parsing fails.
    auto result = doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        DebugTraceF("ui: malformed layout: %s at %d", result.description(), static_cast<int>(result.offset));
        return nullptr;
    }
    CBuildRun run(callback, pm);
    return run.Build(doc, parent);
}

// A string whose first character is '<' is treated as layout text: it is converted to UTF-8 and
// parsed in place. Any other string is a layout name, an empty one included.
CControlUI* CDialogBuilder::Create(const std::wstring& xml, IDialogBuilderCallback* callback, CPaintManagerUI* pm, CControlUI* parent)
{
    if (!xml.empty() && xml.front() == L'<') {
        std::string bytes = ToUtf8(xml);
        return CreateFromBuffer(bytes.data(), bytes.size(), callback, pm, parent);
    }
    auto& rm = CResourceManager::Instance();
    // The name goes through GetXmlPath and then ResolvePath before the file is read. The path in
    // the trace line is that resolved path.
    std::wstring path = rm.ResolvePath(rm.GetXmlPath(xml));
    std::string bytes;
    if (!CResourceManager::ReadSkinFile(path, bytes)) {
        DebugTraceF("ui: layout not found: %s", ToUtf8(path).c_str());
        return nullptr;
    }
    return CreateFromBuffer(bytes.data(), bytes.size(), callback, pm, parent);
}

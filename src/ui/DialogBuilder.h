#pragma once
// Builds a control tree from a layout: a file below the skin folder, a name
// from res.xml, or XML text. Parsed with pugixml. See src/ui/README.md for the
// elements and attributes.
//
// Bad input never crashes: malformed XML gives a trace line and nullptr;
// an unknown class gives a trace line and no control (its children are
// skipped); an unknown attribute is a trace line.
#include "ui/UiInterfaces.h"

#include <string>

class CControlUI;
class CPaintManagerUI;

class CDialogBuilder {
public:
    // xml: a file name / res.xml name, or XML text when it starts with '<'.
    // pm receives the <Window>, <Font> and <Default> entries and the tree is
    // attached to it by the caller (AttachDialog) or to parent when given.
    CControlUI* Create(const std::wstring& xml, IDialogBuilderCallback* callback = nullptr,
        CPaintManagerUI* pm = nullptr, CControlUI* parent = nullptr);
    // Same from bytes (the fuzz target's entry).
    CControlUI* CreateFromBuffer(const char* data, size_t size, IDialogBuilderCallback* callback = nullptr,
        CPaintManagerUI* pm = nullptr, CControlUI* parent = nullptr);

    // The toolkit's own classes by layout name ("Button", "Label", ...); nullptr for others.
    static CControlUI* CreateStandardControl(const std::wstring& className);
};

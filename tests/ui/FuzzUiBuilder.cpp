// Arbitrary bytes as a layout: the builder must give a tree or nullptr,
// never crash, and the tree must lay out and take input.
#include "ui/Control.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "platform/DebugTrace.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        SetTraceSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromBuffer(reinterpret_cast<const char*>(data), size, nullptr, &pm);
    if (root) {
        pm.AttachDialog(root);
        pm.SetClientSize({800, 572});
        pm.DoLayout();
        pm.OnMouseMove({10, 10});
        pm.OnButtonDown({10, 10});
        pm.OnButtonUp({10, 10});
        pm.FindControl(L"x");
        // The same tree at the largest DPI: every layout number doubled.
        pm.SetDPI(192);
        pm.DoLayout();
        pm.OnWheel({10, 10}, -120);
    }
    return 0;
}

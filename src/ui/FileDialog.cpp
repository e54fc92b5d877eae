#include "ui/FileDialog.h"

#include "platform/DebugTrace.h"

#include <utility>

namespace {
FileDialogFunction& Current()
{
    static FileDialogFunction fn;
    return fn;
}
}

FileDialogFunction SetFileDialogFunction(FileDialogFunction fn)
{
    return std::exchange(Current(), std::move(fn));
}

bool ShowFileDialog(const TFileDialogRequest& request, std::wstring& path)
{
    if (!Current()) {
        DebugTrace("ui: no file dialog available");
        return false;
    }
    return Current()(request, path);
}

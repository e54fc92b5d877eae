// Program entry: private fonts, the single instance, the skin, the main
// window and its event loop, and a clean shutdown on the exit command,
// SIGTERM or SIGINT.
#include "app/MainWnd.h"
#include "platform/DebugTrace.h"
#include "platform/QuitSignals.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "sim/SimDemo.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <memory>

namespace {

const std::vector<std::wstring> kPrivateFonts = {
    L"Font/Simplified_Chinese.ttf", L"Font/Strixen-Regular.otf", L"Font/NotoSansThai-Regular.ttf",
    L"Font/NotoSansCJKtc-Regular.otf", L"Font/SourceSans3-Regular.ttf",
};

}  // namespace

int main(int argc, char** argv)
{
    // The desktop's own file dialog, chosen before Qt picks its theme.
    const std::string theme = CQtPlatform::PrepareDesktopIntegration();
    QApplication app(argc, argv);
    if (!theme.empty())
        DebugTraceF("desktop: Qt theme %s for the desktop's file dialog", theme.c_str());
    QApplication::setApplicationName(QStringLiteral("vantoli"));
    QApplication::setDesktopFileName(QStringLiteral("vantoli"));
    // Hidden in the tray is still running.
    QApplication::setQuitOnLastWindowClosed(false);
    CQtPlatform platform;

    // A missing font file is skipped; the toolkit then uses its default fonts.
    platform.LoadPrivateFonts(GetProgramFolder(), kPrivateFonts);

    // One program per session: a second start brings the first to the front.
    std::unique_ptr<CMainWnd> window;
    CSingleInstance instance;
    instance.SetActivateHandler([&window] {
        if (window)
            window->BringToFront();
    });
    switch (instance.Claim()) {
    case CSingleInstance::EResult::OtherNotified:
        DebugTrace("Vantoli is already running; it was asked to come to the front");
        return 0;
    case CSingleInstance::EResult::NoBus:
        DebugTrace("no session bus: running alone");
        break;
    case CSingleInstance::EResult::Primary:
        break;
    }

    // Demo mode: the simulated devices named in VANTOLI_SIMULATE, attached
    // before anything looks for devices and kept until the very end.
    CSimDemo simulatedDevices;
    simulatedDevices.StartFromEnvironment();
    CRegistry().EnsureProgramKey();

    CResourceManager& resources = CResourceManager::Instance();
    resources.SetResourcePath(GetProgramFolder() + L"skin/");
    if (!resources.LoadResource(L"res.xml"))
        DebugTrace("skin: res.xml could not be read");

    const QIcon icon(QString::fromStdWString(GetProgramFolder() + L"skin/logo.png"));
    QApplication::setWindowIcon(icon);

    window = std::make_unique<CMainWnd>();
    // The program ends with its main window.
    window->onDestroyed = [] { QCoreApplication::quit(); };
    if (!window->CreateMainWindow())
        return 0;
    window->AudioRoutes().Start(ToUtf8(GetProgramFolder()));

    // A desktop session ends programs with SIGTERM: leave as "exit" does.
    InstallQuitSignalHandler([&window] {
        if (window && window->IsWindow())
            window->Exit();
        else
            QCoreApplication::quit();
    });

    const int code = app.exec();
    RemoveQuitSignalHandler();
    window.reset();
    resources.Reset();
    (void)code;
    return 0;
}

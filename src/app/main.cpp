// Program entry: private fonts, the single instance, the skin, the main
// window and its event loop, and a clean shutdown on the exit command,
// SIGTERM or SIGINT.
#include "app/MainWnd.h"
#include "platform/ControlBusExport.h"
#include "platform/DebugTrace.h"
#include "platform/QuitSignals.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "profiles/DataFolderLock.h"
#include "settings/LanguageList.h"
#include "settings/MsgWnd.h"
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

// How long a start waits for the data folder while a vantoli-cli working
// alone may hold it.
constexpr int kDataLockWaitMs = 3000;

// The message of a start that finds the data folder in use, in the user's
// language; SIGTERM closes it like its button.
void ShowAlreadyRunning()
{
    CRegistry registry;
    const std::vector<SLanguageEntry> languages = LoadLanguageList();
    CResourceManager& resources = CResourceManager::Instance();
    if (!languages.empty()) {
        const SLanguageEntry& entry = languages[static_cast<size_t>(GetSavedLanguageIndex(registry, languages))];
        resources.SetLanguage(FromUtf8(entry.name));
        resources.LoadLanguage(FromUtf8(entry.file));
    } else {
        resources.LoadLanguage(L"lan_cn.xml");
    }
    InstallQuitSignalHandler([] {
        if (CMsgWnd* box = CMsgWnd::Current())
            box->Close(0);
    });
    ShowMessageBox(nullptr, L"", L"already_running_text", 96, 1, 0);
    RemoveQuitSignalHandler();
    resources.Reset();
}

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

    // The control interface is on the bus before the name is taken, so that
    // whoever sees the name can call it; its calls wait for the window and
    // the devices present at start.
    CControlBusExport control;
    control.Start({}, false);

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

    CResourceManager& resources = CResourceManager::Instance();
    resources.SetResourcePath(GetProgramFolder() + L"skin/");
    if (!resources.LoadResource(L"res.xml"))
        DebugTrace("skin: res.xml could not be read");

    // Another session of this user (a second login, a remote desktop) has a
    // bus of its own: the data folder's lock keeps the two programs from
    // writing the same files. A vantoli-cli working alone holds it briefly.
    CDataFolderLock dataLock;
    if (!dataLock.Acquire({}, kDataLockWaitMs)) {
        DebugTrace("Vantoli already runs for this user: this start leaves");
        ShowAlreadyRunning();
        return 0;
    }

    // Demo mode: the simulated devices named in VANTOLI_SIMULATE, attached
    // before anything looks for devices and kept until the very end.
    CSimDemo simulatedDevices;
    simulatedDevices.StartFromEnvironment();
    CRegistry().EnsureProgramKey();

    const QIcon icon(QString::fromStdWString(GetProgramFolder() + L"skin/logo.png"));
    QApplication::setWindowIcon(icon);

    window = std::make_unique<CMainWnd>();
    window->ControlBus().Attach(control);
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
    // The signal's watch keeps running until the window and its threads are
    // gone: a shutdown that hangs there still ends in time.
    window.reset();
    RemoveQuitSignalHandler();
    resources.Reset();
    (void)code;
    return 0;
}

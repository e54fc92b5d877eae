// vantoli-cli: command-line companion of the program.
#include "cli/Commands.h"
#include "ui/qt/QtPlatform.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Qt's notes about the hidden window (no raise() offscreen and the like)
// are not the user's business; VANTOLI_TRACE=1 shows them.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const char* trace = std::getenv("VANTOLI_TRACE");
    if (type == QtFatalMsg || type == QtCriticalMsg || (trace && std::strcmp(trace, "1") == 0))
        std::cerr << text.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // Working alone it builds the program's window to reach the devices;
    // that window is never shown, wherever the command runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQt);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantoli-cli"));
    CQtPlatform platform;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return RunCli(args, SCliOptions{}, std::cout, std::cerr);
}

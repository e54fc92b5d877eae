// Installs the quit handler, says "ready" and then keeps its event loop
// blocked for a minute (argument "blocked") or runs it (no argument), as a
// program stuck in a long read on its UI thread would.
#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallQuitSignalHandler([] { QCoreApplication::quit(); });
    std::printf("ready\n");
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "blocked") == 0)
        std::this_thread::sleep_for(std::chrono::seconds(60));
    const int code = app.exec();
    RemoveQuitSignalHandler();
    return code;
}

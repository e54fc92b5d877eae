// The one Qt application the benchmarks that build windows share (offscreen).
#pragma once

#include <QApplication>

inline void EnsureBenchApp()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vantoli_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

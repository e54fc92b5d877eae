// Program entry. The start-up sequence (single instance, skin, main window)
// grows here as the application shell is built.
#include "platform/Registry.h"
#include "sim/SimDemo.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Demo mode: the simulated devices named in VANTOLI_SIMULATE, attached
    // before anything looks for devices and kept until the very end.
    CSimDemo simulatedDevices;
    simulatedDevices.StartFromEnvironment();

    CRegistry().EnsureProgramKey();
    QLabel window(QStringLiteral("Vantoli " VANTOLI_VERSION));
    window.setWindowTitle(QStringLiteral("Vantoli"));
    window.resize(800, 572);
    window.show();
    return app.exec();
}

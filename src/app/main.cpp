// Program entry. The start-up sequence (single instance, skin, main window)
// grows here as the application shell is built.
#include "platform/Registry.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CRegistry().EnsureProgramKey();
    QLabel window(QStringLiteral("Vantoli " VANTOLI_VERSION));
    window.setWindowTitle(QStringLiteral("Vantoli"));
    window.resize(800, 572);
    window.show();
    return app.exec();
}

// Claims the instance name on the bus given as argument; the exit code tells
// the result (0 primary, 1 another instance was notified, 2 no bus).
#include "platform/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 9;
    CSingleInstance instance(argv[1], argv[2]);
    return static_cast<int>(instance.Claim());
}

// Saves a keyboard profile over and over, alternating two settings, so that
// a test can kill the process in the middle of a save.
#include "platform/StringConv.h"
#include "profiles/KeyboardProfiledata.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    CKeyboardProfiledata data;
    data.SetDefaultProfilePath(FromUtf8(argv[2]));
    data.SetProfilePath(FromUtf8(argv[1]));
    data.LoadSection(data.GetProfilePath());
    std::vector<KeyRecord> keys = data.LoadKeyList();
    for (unsigned n = 0;; ++n) {
        const uint8_t variant = 1 + n % 2;
        for (KeyRecord& k : keys)
            k.Value2 = variant;
        data.StoreKeyList(keys);
        data.StoreLightInfo(variant, 0, 0, 0);
        data.SaveSection();
        if (n == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

#include "app/Usage.h"

#include <cstring>

namespace tovanu {

bool AsksForUsage(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

const char* UsageText() {
    return "usage: tovanu [options]\n"
           "  -h, --help             print this text and exit\n"
           "  --marketplace-simulator=ADDRESS:PORT\n"
           "                         talk to the marketplace simulator at ADDRESS:PORT in\n"
           "                         place of the marketplace (addresses and TLS names keep\n"
           "                         the real host names); needs --marketplace-ca\n"
           "  --marketplace-ca=FILE  the simulator's CA certificate (PEM), trusted besides\n"
           "                         the system's; needs --marketplace-simulator\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
           "Every file of the program lies in the folder of the executable.\n";
}

}  // namespace tovanu

// cbICAforGY: the cortex-based ICA tool the program starts beside itself.
// One argument, the path of the parameter file; the progress goes to standard
// output, an error line to standard error with a non-zero exit code.

#include "statistics/ica/CortexIcaTool.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <parameter file>\n", argc > 0 ? argv[0] : "cbICAforGY");
        return 1;
    }
    std::string message, log;
    const int code = gy::RunCortexIcaTool(argv[1], message, &log);
    std::fputs(log.c_str(), stdout);
    if (code != 0)
        std::fprintf(stderr, "%s\n", message.c_str());
    return code;
}

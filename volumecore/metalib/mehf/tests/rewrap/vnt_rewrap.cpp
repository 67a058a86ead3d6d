// vnt_rewrap [--nrt M01.XML] IN.mxf OUT.mxf
#include <cstring>
#include <iostream>

#include "Rewrap.h"

int main(int argc, char** argv) {
    mehf_rewrap::Options options;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--nrt") == 0) {
        options.nrt = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 2) {
        std::cerr << "usage: vnt_rewrap [--nrt M01.XML] IN.mxf OUT.mxf\n";
        return 2;
    }
    options.input = argv[arg];
    options.output = argv[arg + 1];
    std::string const error = mehf_rewrap::rewrap(options);
    if (!error.empty()) {
        std::cerr << "vnt_rewrap: " << error << "\n";
        return 1;
    }
    return 0;
}

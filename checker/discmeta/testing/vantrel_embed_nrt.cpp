// vantrel_embed_nrt IN.mxf DOC.xml OUT.mxf [VERSION]: copies an ffmpeg OP1a or D-10 file with the
// document added to its header metadata as the UTF-8 text-based DM set of non-real-time
// metadata; VERSION is the payload scheme version byte, written 0xNN (default 0x22).
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "EmbedNrtDocument.h"

namespace {

std::string readAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: vantrel_embed_nrt IN.mxf DOC.xml OUT.mxf [VERSION]\n";
        return 2;
    }
    try {
        unsigned long version = 0x22;
        if (argc == 5) {
            const std::string text = argv[4];
            char* end = nullptr;
            version = std::strtoul(text.c_str(), &end, 16);
            if (text.size() != 4 || text.compare(0, 2, "0x") != 0 || *end != '\0' || version > 0xFF)
                throw std::runtime_error("VERSION is written 0xNN");
        }
        const std::string out = embedNrtDocument(readAll(argv[1]), readAll(argv[2]), static_cast<unsigned char>(version));
        std::ofstream file(argv[3], std::ios::binary);
        file << out;
        if (!file.flush())
            throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& failure) {
        std::cerr << "vantrel_embed_nrt: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

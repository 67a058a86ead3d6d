// vnt_rvxml: parses a management file with the read-only view's parser of its kind and prints the
// document written back without prefix, or "SDKException <code> <text>" with exit status 1. Test
// support, not installed.
//
//   vnt_rvxml KIND FILE                        KIND: index (INDEX.XML), alias (ALIAS.XML),
//                                              discmeta (DISCMETA.XML), mediapro (MEDIAPRO.XML)
//   vnt_rvxml alias FILE --canonical NAME TYPE prints getCanonicalName(NAME, TYPE)
//   vnt_rvxml nrt FILE [--frames N,...] [--partial FIRST COUNT]
//                                              a clip's M01.XML, its duration and frame time codes
//
// Exit 0 when it ran through, 1 on an SDKException or an unreadable FILE (one that is no regular file
// below 64 MiB is not read, as the view reads none), 2 on wrong usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/IndexFileManager.h>
#include <Volume/VolumeMetadataCache.h>

int runNrt(int argc, char** argv); // vnt_rvxml_nrt.cpp
int runDiscMediaKind(const std::string& kind, std::istream& in, int argc);

// The file at path read as the view's metadata cache reads a management file: only a regular file
// below its size limit, opened without blocking (a FIFO or a device is refused at once). False, with
// "vnt_rvxml: cannot read PATH" on standard error, for any other.
bool readManagementFile(const char* path, std::istringstream& in)
{
    try {
        const auto cache = OSKOCORE::FSM::NRTFileCache::create(xercesc_x::c2w(path));
        in.str(std::string(cache->getBuffer() ? cache->getBuffer() : "", cache->getSize()));
        return true;
    } catch (...) {
        std::fprintf(stderr, "vnt_rvxml: cannot read %s\n", path);
        return false;
    }
}

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vnt_rvxml index|alias|discmeta|mediapro FILE\n       vnt_rvxml alias FILE --canonical NAME TYPE\n"
                         "       vnt_rvxml nrt FILE [--frames N,N,...] [--partial FIRST COUNT]\n");
    return 2;
}

bool parseType(const char* text, int& type)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1000)
        return false;
    type = static_cast<int>(value);
    return true;
}

int run(int argc, char** argv)
{
    const std::string kind = argv[1];
    if (kind == "nrt")
        return runNrt(argc, argv);
    std::istringstream in;
    if (!readManagementFile(argv[2], in))
        return 1;
    // The printer flushes its stream at every write: the document is collected first.
    std::ostringstream out;
    if (kind == "index" && argc == 3) {
        OSKOCORE::RVXML::IndexFileManager manager;
        manager.parse(in);
        manager.serialize(out, nullptr);
        std::cout << out.str();
        return 0;
    }
    if (const int status = runDiscMediaKind(kind, in, argc); status >= 0)
        return status;
    if (kind != "alias")
        return usage();
    OSKOCORE::RVXML::AliasListManager manager;
    if (argc == 3) {
        manager.parse(in);
        manager.serialize(out, nullptr);
        std::cout << out.str();
        return 0;
    }
    int type = 0;
    if (argc != 6 || std::strcmp(argv[3], "--canonical") != 0 || !parseType(argv[5], type))
        return usage();
    manager.parse(in);
    const std::wstring id = manager.getCanonicalName(xercesc_x::c2w(argv[4]), type);
    std::cout << xercesc_x::w2c(id.c_str()) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    xercesc_x::XercesScope xerces;
    try {
        return run(argc, argv);
    } catch (const OSKOCORE::SDKException& e) {
        std::cout << "SDKException " << e.error() << ' ' << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vnt_rvxml: %s\n", e.what());
        return 1;
    }
}

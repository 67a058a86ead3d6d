// vnt_rvxml's disc meta and media profile kinds: the file parsed with the read-only view's parser of
// its kind and the document written back without prefix.
//
//   vnt_rvxml discmeta FILE      DISCMETA.XML
//   vnt_rvxml mediapro FILE      MEDIAPRO.XML
#include <iostream>
#include <sstream>
#include <string>

#include <RVXML/DiscMetaManager.h>
#include <RVXML/MediaProfileManager.h>

namespace {

template <typename Manager>
int writeBack(std::istream& in)
{
    Manager manager;
    manager.parse(in);
    // The printer flushes its stream at every write: the document is collected first.
    std::ostringstream out;
    manager.serialize(out, nullptr);
    std::cout << out.str();
    return 0;
}

} // namespace

// The exit status of a disc meta or media profile kind, -1 for another kind. SDKException passes.
int runDiscMediaKind(const std::string& kind, std::istream& in, int argc)
{
    if (argc != 3)
        return -1;
    if (kind == "discmeta")
        return writeBack<OSKOCORE::RVXML::DiscMetaManager>(in);
    if (kind == "mediapro")
        return writeBack<OSKOCORE::RVXML::MediaProfileManager>(in);
    return -1;
}

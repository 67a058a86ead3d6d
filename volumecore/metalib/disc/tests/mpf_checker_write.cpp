// The documents the media profile writer makes of one rich profile, at 2.00 and at 1.10; kept apart
// from the checker's headers, whose handler names clash with the metadata parser's.
#include <string>
#include <vector>

#include "disc/mpf.h"
#include "metalib/xml_memutils.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "metaxml/Parser.h"
#include "metaxml/meta_namespace.h"

namespace {

// Parses one fixed media profile into a model and writes that model twice, returning the 2.00 text
// first and the 1.10 text second. The arena is reset before anything else, so pointers a caller
// still holds into it become stale. An empty vector stands for failure, so its size must be
// checked before indexing.
const std::string kCheckNs = "http://xmlns.merid.com/pro/metadata/mediaprofile";
const std::string kCheckUmid = "060A2B340101010501010D43130000000123456789ABCDEF0123456789ABCDEF";

// Gives the free function below, which is no fixture member, a way to the static resetArena.
struct MpfCheckerArena : metalib_testing::MetaArenaTest {
  static void reset() { resetArena(kArenaSize); }
};

}  // namespace

// Empty when the profile could not be read or written.
std::vector<std::string> mpfCheckerDocuments() {
  MpfCheckerArena::reset();
  metaSetPrsCmpVer();
  const std::string doc =
      "<MediaProfile xmlns=\"" + kCheckNs + "\" createdAt=\"2024-01-02T03:04:05+09:00\" version=\"2.00\">"
      "<Properties><System systemId=\"0123456789ABCDEF\" systemKind=\"XDS\"/>"
      "<Attached mediaId=\"00112233445566778899AABBCCDDEEFF\" mediaKind=\"Merid\" mediaName=\"disc\"/>"
      "<Metadata type=\"text/xml\"/></Properties><Contents>"
      "<Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" fps=\"59.94i\" dur=\"300\" title=\"a &amp; b\" "
      "videoType=\"QDT50\" audioType=\"LPCM16\" ch=\"4\" videoCh=\"2\" aspectRatio=\"16:9\" umid=\"" + kCheckUmid +
      "\" status=\"OK\"><Component uri=\"./Clip/C0001V01.MXF\" type=\"MXF\" fps=\"59.94i\" dur=\"300\" videoCh=\"1\"/>"
      "<Proxy uri=\"./Sub/C0001S01.MXF\" type=\"MXF\" videoType=\"RV_Proxy_Video\" audioType=\"A-Law\"/>"
      "<RelevantInfo uri=\"./Clip/C0001M01.XML\" type=\"XML\"/><RelevantInfo uri=\"./Clip/C0001R01.BIM\" type=\"BiM\"/>"
      "</Material><Material uri=\"./Edit/E0001E01.SMI\" type=\"RV-EDL\" fps=\"59.94i\" dur=\"120\"/>"
      "</Contents></MediaProfile>";
  std::vector<std::string> out;
  _XmlParserHandler *handle = xmlCreateParserHandler();
  _MpfMediaProfile *p = nullptr;
  _MpfErrInfo err{};
  if (handle && mpfParseMediaProfile(doc.data(), static_cast<int32_t>(doc.size()), &p, handle, &err) == META_OK) {
    for (int32_t version : {200, 110}) {
      // Every version gets its own zeroed buffer of 65536 bytes, so nothing of the 2.00 text can
      // show up in the 1.10 one.
      std::vector<char> buf(1 << 16);
      int32_t n = 0;
      if (mpfSrlzMediaProfileWithVersion(buf.data(), static_cast<int32_t>(buf.size()), p, &n, version) != META_OK) {
        return {};
      }
      // The length comes from n, since the buffer is far larger than the text.
      out.emplace_back(buf.data(), static_cast<size_t>(n));
    }
  }
  // p is tested by itself and not by the parse result, so a model that came with a warning is
  // freed too.
  if (p) mpfFreeMediaProfile(p);
  xmlDltParserHandler(handle);
  return out;
}

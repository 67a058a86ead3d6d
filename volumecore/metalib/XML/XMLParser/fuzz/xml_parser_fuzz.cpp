// libFuzzer harness of the XML parser: any bytes, as a document in memory, end either in one
// fatal error without endDocument or in endDocument without an error.
#include <metaxml/Parser.h>

#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Runs the parser on one input per call, with pthread functions behind the library's mutex and
// thread hooks. The hooks, the mutexes and the arena are set up once per process; each call then
// claims the work buffer, parses and gives it back. Outcome collects the handler calls that the
// check at the end reads.
pthread_mutex_t mutexes[META_MUTEX_COUNT];

int createMutex(int n, int, int, const char*, int) { return pthread_mutex_init(&mutexes[n], nullptr) == 0 ? 0 : -1; }
int lockMutex(int n, int, int, const char*, int) { return pthread_mutex_lock(&mutexes[n]) == 0 ? 0 : -1; }
int unlockMutex(int n, int, int, const char*, int) { return pthread_mutex_unlock(&mutexes[n]) == 0 ? 0 : -1; }
int threadId(void* tid) {
  *static_cast<pthread_t*>(tid) = pthread_self();
  return 0;
}

alignas(16) unsigned char arena[1 << 20];

class Outcome : public HandlerBase {
 public:
  int fatals = 0;
  bool ended = false;
  void startDocument() override {}
  void endDocument() override { ended = true; }
  void startElement(XMLString*, AttributeList&) override {}
  void endElement(XMLString*) override {}
  // Asking for the pointer makes the string write its terminator, so that path runs on the
  // parser's own text as well.
  void characters(XMLString* text, unsigned) override { (void)text->GetBufferPointer(); }
  void ignorableWhitespace(XMLString*, unsigned) override {}
  void fatalError(SAXParseException&) override { ++fatals; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs on the first call only. The hooks must be set before the mutexes
  // are created through them.
  static const bool ready = [] {
    metaSetMutexCreate(createMutex);
    metaSetMutexLock(lockMutex);
    metaSetMutexUnlock(unlockMutex);
    metaSetTidGet(threadId);
    for (int n = 0; n < META_MUTEX_COUNT; ++n) {
      _metaMutexCreate(n, 0, 0, __FILE__, __LINE__);
    }
    xmlInitMp(arena, sizeof arena);
    return true;
  }();
  (void)ready;
  if (xmlEntryWorkBuf() != 0) {
    std::abort();
  }
  // The copy gives the parser a valid pointer even when size is 0.
  std::string document(reinterpret_cast<const char*>(data), size);
  {
    Outcome outcome;
    XMLDocumentScanner* parser = CreateXMLParser();
    parser->setDocumentHandler(&outcome);
    parser->setErrorHandler(&outcome);
    parser->setDTDHandler(&outcome);
    parser->parseMemBuffer(document.data(), static_cast<int>(document.size()), XMLCODE_UTF8, nullptr);
    // The parser goes before its work buffer is released below.
    DestroyXMLParser(parser);
    // Two fatal errors, an error along with endDocument, or neither of them stops the run.
    if (!((outcome.fatals == 1 && !outcome.ended) || (outcome.fatals == 0 && outcome.ended))) {
      std::abort();
    }
  }
  (void)xmlReleaseWorkBuf();
  return 0;
}

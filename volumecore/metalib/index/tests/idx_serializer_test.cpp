// The INDEX.XML writer: document form, round trip, frame-pair doubling, buffer contract.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "idx_fixture.h"
#include "metalib/meta_platform.h"

namespace {

using namespace idxtest;

// Global because the error-log hook is a plain function pointer without a context argument.
// Whoever installs the hook resets the counter first.
int g_versionLogs = 0;
// Counts only the version message, so that other errors logged during a write do not affect the
// result.
int countVersionLog(const char *message, unsigned long, unsigned long, unsigned long, const char *, int) {
  if (std::string(message) == "unsupported namespace version") ++g_versionLogs;
  return 0;
}

// Pairs a writer with a reader, so that a test can compare documents as text and need not compare
// index structures field by field.
class IdxSerializerTest : public IdxArenaTest {
 protected:
  // Returns an empty string when the writer reports no length, so a failed write shows up as "".
  // The result code is available only through the optional pointer.
  std::string write(_IdxIndexFile *index, int32_t version = 200, int32_t *result = nullptr) {
    // 1 MiB is far more than these small documents need, so buffer size plays no part except in
    // the test that sets its own.
    std::vector<char> buf(1 << 20);
    int32_t length = -1;
    const int32_t r = idxSrlzIndexFileWithVersion(buf.data(), static_cast<int32_t>(buf.size()), index, &length, version);
    if (result) *result = r;
    return std::string(buf.data(), static_cast<size_t>(length > 0 ? length : 0));
  }
  // A wrong result is only noted and the pointer is returned all the same, so callers check it for
  // null. The caller owns the index and releases it with idxFreeIndex.
  _IdxIndexFile *read(const std::string &doc, int32_t expected = 0) {
    _IdxIndexFile *index = nullptr;
    EXPECT_EQ(parse(doc, &index), expected) << err_.err_no << " line " << err_.line;
    return index;
  }
};

TEST_F(IdxSerializerTest, WrittenDocumentReadsBackToTheSameText) {
  _IdxIndexFile *first = read(indexXml(clipXml(1, 4, "fps=\"59.94i\" dur=\"100\" aspectRatio=\"16:9\" referer=\"E0001\"") +
                                           clipXml(2, 8),
                                       editListXml(1), componentXml(1)));
  ASSERT_NE(first, nullptr);
  const std::string text = write(first);
  // Compares one long run of text, since this also fixes the attribute order, the tabs and the
  // line breaks, which a search for single attributes would miss.
  EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                      "xmlns=\"urn:schemas-merid:index:ver.2.00\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n"
                      "\t<clipTable path=\"/Clip/\">\n\t\t<clip clipId=\"C0001\" umid=\"" +
                      umidText(1) +
                      "\" file=\"C0001.MXF\" fps=\"59.94i\" dur=\"100\" ch=\"4\" aspectRatio=\"16:9\" "
                      "referer=\"E0001\" playable=\"true\">\n\t\t\t<video "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\t<editlist editlistId=\"E0001\" umid=\"" + umidText(201) +
                      "\" file=\"E0001E01.SMI\" dur=\"50\" fps=\"59.94i\" ch=\"2\" "
                      "videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\">\n\t\t\t<playlist file=\"P.SMI\"/>\n"),
            std::string::npos);
  EXPECT_NE(text.find("\t<componentTable path=\"/Sub/\">\n\t\t<component componentId=\"P0001\""), std::string::npos);
  _IdxIndexFile *second = read(text);
  ASSERT_NE(second, nullptr);
  // Writing what was read gives the same bytes again, so nothing the writer puts out is lost or
  // changed by the reader.
  EXPECT_EQ(write(second), text);
  idxFreeIndex(first);
  idxFreeIndex(second);
}

// A component read without its optional "ch" is written without one, so the written index reads
// back with every component.
TEST_F(IdxSerializerTest, ComponentWithoutChannelCountReadsBackWhole) {
  std::string withoutCh = componentXml(2);
  // The attribute with its leading space is 7 characters long. If the helper stopped writing it,
  // find would give npos and erase would throw, so the test could not pass by accident.
  withoutCh.erase(withoutCh.find(" ch=\"1\""), 7);
  _IdxIndexFile *first = read(indexXml(clipXml(1, 2), "", componentXml(1) + withoutCh));
  ASSERT_NE(first, nullptr);
  const std::string text = write(first);
  EXPECT_NE(text.find("componentId=\"P0001\" umid=\"" + umidText(301) + "\" file=\"P0001.MXF\" fps=\"59.94i\" "
                      "dur=\"100\" ch=\"1\""),
            std::string::npos)
      << text;
  // "playable" follows directly after "dur", which rules out an empty or zero "ch" as well as a
  // copied one.
  EXPECT_NE(text.find("componentId=\"P0002\" umid=\"" + umidText(302) + "\" file=\"P0002.MXF\" fps=\"59.94i\" "
                      "dur=\"100\" playable"),
            std::string::npos)
      << text;
  _IdxIndexFile *second = read(text);
  ASSERT_NE(second, nullptr);
  // Counted separately, because equal text on both writes would not show how many components there
  // are.
  int components = 0;
  for (const _SmiEditItem *item = second->ptable.head; item; item = item->next) ++components;
  EXPECT_EQ(components, 2);
  EXPECT_EQ(write(second), text);
  idxFreeIndex(first);
  idxFreeIndex(second);
}

// The writer expects an encoded index: a 59.94p index written as parsed doubles its counts.
TEST_F(IdxSerializerTest, PairedRatesAreWrittenDoubled) {
  // Parsing leaves the counts as they are in the document, so the writer's doubling shows
  // directly: duration 100 becomes 200 and the video's clip begin 10 becomes 20.
  _IdxIndexFile *index = read(indexXml(clipXml(1, 2, "fps=\"59.94p\" dur=\"100\"", videoXml(23, "10"))));
  ASSERT_NE(index, nullptr);
  const std::string text = write(index);
  EXPECT_NE(text.find("fps=\"59.94p\" dur=\"200\""), std::string::npos);
  EXPECT_NE(text.find("clipBegin=\"20\""), std::string::npos);
  idxFreeIndex(index);
}

TEST_F(IdxSerializerTest, BufferContractAndVersions) {
  _IdxIndexFile *index = read(indexXml(clipXml(1, 2)));
  ASSERT_NE(index, nullptr);
  const std::string text = write(index);
  // Filled with 'x' so that the terminator found at the start after the failing call must have
  // been written by that call.
  std::vector<char> buf(text.size() + 1, 'x');
  int32_t length = -1;
  // One byte short: the text fits but its terminator does not. The call then leaves an empty
  // string and length 0, not a cut-off document.
  EXPECT_EQ(idxSrlzIndexFile(buf.data(), static_cast<int32_t>(text.size()), index, &length), META_OUTOFMEMORY);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(length, 0);
  EXPECT_EQ(idxSrlzIndexFile(buf.data(), static_cast<int32_t>(buf.size()), index, &length), 0);
  // The reported length does not include the terminator, although the buffer has to have room for
  // it.
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::string(buf.data()), text);
  EXPECT_EQ(idxSrlzIndexFile(nullptr, 10, index, &length), META_INVALIDARG);
  EXPECT_EQ(idxSrlzIndexFile(buf.data(), -1, index, &length), META_INVALIDARG);

  // The namespace suffix of each version; one the writer cannot spell is logged and left out.
  struct VersionRow {
    int32_t version;
    // The closing quote and the space are part of the search, so a version suffix after "index"
    // would make the rows without one fail.
    const char *xmlns;
    // Version 0 asks for no suffix and is silent. 150 gives the same text, but as a version that
    // cannot be spelled it is logged.
    bool logged;
  };
  const VersionRow versions[] = {
      {200, "xmlns=\"urn:schemas-merid:index:ver.2.00\" ", false},
      {110, "xmlns=\"urn:schemas-merid:index:ver.1.10\" ", false},
      {0, "xmlns=\"urn:schemas-merid:index\" ", false},
      {150, "xmlns=\"urn:schemas-merid:index\" ", true},
      {INT32_MAX, "xmlns=\"urn:schemas-merid:index\" ", true},
  };
  for (const VersionRow &row : versions) {
    SCOPED_TRACE(row.version);
    g_versionLogs = 0;
    // Installed only around the one write and removed before the checks, so messages from
    // elsewhere are not counted.
    metacSetErrLogWriteFunc(countVersionLog);
    int32_t result = -1;
    const std::string written = write(index, row.version, &result);
    metacSetErrLogWriteFunc(nullptr);
    // A version that cannot be spelled is no failure: the document is still written in full and
    // the result stays META_OK.
    EXPECT_EQ(result, META_OK);
    EXPECT_NE(written.find(row.xmlns), std::string::npos) << written.substr(0, 120);
    EXPECT_EQ(g_versionLogs > 0, row.logged);
  }

  int32_t warning = 1;
  // With no buffer the call only measures. The length comes without the terminator, hence the
  // extra byte in the allocation and in the size passed next.
  const int32_t compact = IndexSerialize(index, nullptr, 0, META_BOOL_FALSE, &warning, 200);
  std::vector<char> flat(static_cast<size_t>(compact) + 1);
  ASSERT_EQ(IndexSerialize(index, flat.data(), compact + 1, META_BOOL_FALSE, &warning, 200), compact);
  const std::string flatText(flat.data(), static_cast<size_t>(compact));
  EXPECT_EQ(flatText.find('\t'), std::string::npos);
  // The only line break is the one right after the XML declaration: "?>" is two characters, so it
  // stands at the position found plus 2. The next check excludes a second one.
  EXPECT_EQ(flatText.find('\n'), flatText.find("?>") + 2);
  EXPECT_EQ(flatText.find('\n', flatText.find('\n') + 1), std::string::npos);
  idxFreeIndex(index);
}

TEST_F(IdxSerializerTest, LeftOutEntriesFailuresAndEscaping) {
  _IdxIndexFile *index = read(indexXml(clipXml(1, 2), editListXml(1) + editListXml(2)));
  ASSERT_NE(index, nullptr);
  // An edit list with id 0 cannot be given a name. It is skipped with a warning while the one
  // after it is still written.
  index->etable->id = 0;
  int32_t result = 0;
  std::string text = write(index, 200, &result);
  EXPECT_EQ(result, META_WARNING);
  EXPECT_EQ(text.find("E0001E01.SMI"), std::string::npos);
  EXPECT_NE(text.find("editlistId=\"E0002\""), std::string::npos);

  _SmiNrtMeta *meta = index->ctable.head->clip->nrt_meta;
  meta->type = 1;
  meta->type_str = static_cast<char *>(xmlMemAlloc(8));
  // Five characters and the terminator take 6 of the 8 bytes allocated.
  std::strcpy(meta->type_str, "a<b&c");
  // The name itself contains the text of an entity. The writer must escape its ampersand again,
  // giving "&amp;amp;", or reading back would turn the name into "A&B".
  std::strcpy(index->ctable.head->clip->file, "A&amp;B");
  text = write(index, 200, &result);
  EXPECT_NE(text.find("type=\"a&lt;b&amp;c\""), std::string::npos);
  EXPECT_NE(text.find("file=\"A&amp;amp;B\""), std::string::npos);
  _IdxIndexFile *again = read(text);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->ctable.head->clip->file, "A&amp;B");
  idxFreeIndex(again);

  // An empty path leaves out the whole edit list table, even though it still has entries.
  index->etable_path[0] = '\0';
  EXPECT_EQ(write(index).find("editlistTable"), std::string::npos);
  EXPECT_EQ(write(index).find("componentTable"), std::string::npos);
  // Ids are written as a letter and four digits, as in C0001, so 10000 is the first that does not
  // fit. Here the whole write fails, unlike the skipped edit list above.
  index->ctable.head->clip->id = 10000;
  EXPECT_EQ(write(index, 200, &result), "");
  EXPECT_EQ(result, META_OUTOFMEMORY);
  idxFreeIndex(index);
}

}  // namespace

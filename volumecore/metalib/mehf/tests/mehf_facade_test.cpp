// The metadata file facade for the NRT document, the NRT document among a partition's XML items and
// the finalisation of a recorded clip.
#include <gtest/gtest.h>
#include <klvmxf_testing/Ffmpeg.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Rewrap.h"
#include "mehf/mehf_api.h"
#include "mehf/meps_api_as.h"
#include "mehf/umid_gen.h"
#include "mehf_test_support.h"

namespace {

namespace fs = std::filesystem;
using mehf_testing::MehfEngineTest;

// 64 hex digits, which is a 32-byte UMID, used as the document's target material.
constexpr char kUmid[] = "060A2B340101010501010D43130000000123456789ABCDEF0123456789ABCDEF";
// 32 hex digits for the 16-byte key that the KLV packets in these documents share.
constexpr char kKlvKey[] = "060E2B34010101050301020A02000000";

// A 100-frame 29.97p clip's document; body goes before the root's end tag.
std::string document(const std::string &body) {
  // The LTC values list frames, seconds, minutes and hours in that order. "09030001" is
  // 01:00:03:09, which lies 3 x 30 + 9 = 99 frames after the start at 01:00:00:00 and so fits
  // frameCount 99.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.00\" "
         "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\" lastUpdate=\"2026-01-02T03:04:05+09:00\">\n"
         "\t<TargetMaterial umidRef=\"" +
         std::string(kUmid) +
         "\"/>\n\t<Duration value=\"100\"/>\n"
         "\t<LtcChangeTable tcFps=\"30\" halfStep=\"false\">\n"
         "\t\t<LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>\n"
         "\t\t<LtcChange frameCount=\"99\" value=\"09030001\" status=\"end\"/>\n"
         "\t</LtcChangeTable>\n\t<CreationDate value=\"2026-01-02T03:04:05Z\"/>\n" +
         body + "</NonRealTimeMeta>\n";
}

// One spot packet for the given frame. value_hex holds the length and then the value, so "0141" is
// one byte, 0x41.
std::string klvPacket(int frame, const char *value_hex) {
  return "\t\t<KlvPacket frameCount=\"" + std::to_string(frame) + "\" key=\"" + kKlvKey + "\" lengthValue=\"" +
         value_hex + "\" status=\"spot\"/>\n";
}

// Walks the linked list of KLV changes and returns their frame numbers in list order. A null
// record or one without a packet table gives an empty vector, so a test can compare without
// checking first.
std::vector<uint32_t> klvFrames(const _NrtMeta *nrt) {
  std::vector<uint32_t> out;
  if (!nrt || !nrt->klv_pack) return out;
  for (auto *e = static_cast<const _NrtKlvChange *>(nrt->klv_pack->change); e; e = e->next)
    out.push_back(e->frameCount);
  return out;
}

// Adds the start-up of the metadata facade to the engine fixture; the classes further down build
// on it.
class MepsFacade : public MehfEngineTest {
 protected:
  void SetUp() override {
    MehfEngineTest::SetUp();
    // Runs after the engine's own SetUp, and a failure here ends the test before its body starts.
    ASSERT_EQ(0, mepsAsInit());
  }
};

// Follows one record from parsing through writing to release, with the result codes for a missing
// pointer, a buffer that is too small and a check warning.
TEST_F(MepsFacade, ParseMovesASecondPacketOfAFrameAndWritesBack) {
  // A null place for the record is answered with -30002, and the next line shows that this refusal
  // writes no error line.
  EXPECT_EQ(-30002, mepsAsParseNrtMeta(1, nullptr, "x", 1, META_FPS_29_97_P));
  EXPECT_EQ(0, mehf_testing::g_err_lines);

  const std::string text =
      document("\t<KlvPacketTable>\n" + klvPacket(10, "0141") + klvPacket(10, "0142") + "\t</KlvPacketTable>\n");
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, mepsAsParseNrtMeta(1, &nrt, text.data(), static_cast<int32_t>(text.size()), META_FPS_29_97_P));
  ASSERT_NE(nullptr, nrt);
  // Both packets name frame 10. The first keeps it and the second moves on to frame 11, which the
  // written text must then show as well.
  EXPECT_EQ((std::vector<uint32_t>{10, 11}), klvFrames(nrt));

  std::vector<char> buf(8192);
  int32_t length = 0;
  ASSERT_EQ(0, mepsAsSrlzNrtMeta(1, nrt, buf.data(), static_cast<int32_t>(buf.size()), &length, META_FPS_29_97_P));
  EXPECT_NE(std::string(buf.data(), static_cast<size_t>(length)).find("frameCount=\"11\""), std::string::npos);
  // Sixteen bytes can't hold the document, which gives -30003.
  EXPECT_EQ(-30003, mepsAsSrlzNrtMetaWithVersion(1, nrt, buf.data(), 16, &length, META_FPS_29_97_P, 200, 200));
  // Changes the last LTC entry, the one at frame 99, to a frame number that base 30 doesn't have.
  // Writing then reports -30004 but still delivers the text, so the caller has to look at the
  // length as well as the result.
  nrt->ltc_table.last->tc = 0x35030001u;  // frame 35 at base 30: a check warning
  length = 0;
  EXPECT_EQ(-30004, mepsAsSrlzNrtMeta(1, nrt, buf.data(), static_cast<int32_t>(buf.size()), &length, META_FPS_29_97_P));
  EXPECT_GT(length, 0) << "written all the same";
  EXPECT_EQ(0, mepsAsFreeNrtMeta(1, nrt));
  EXPECT_EQ(-30002, mepsAsFreeNrtMeta(1, nullptr));
}

TEST_F(MepsFacade, AParseFailureGivesTheParsersResultWithoutRecord) {
  // The text stops inside the root's start tag, so there is no record to hand out: nrt stays null
  // and nothing has to be released by the caller.
  const std::string broken = "<NonRealTimeMeta";
  _NrtMeta *nrt = nullptr;
  EXPECT_EQ(-30001, mepsAsParseNrtMeta(1, &nrt, broken.data(), static_cast<int32_t>(broken.size()), META_FPS_29_97_P));
  EXPECT_EQ(nullptr, nrt);
  EXPECT_EQ(0, mepsAsFreeAll(1));
}

// Cuts frames 10 to 39 out of a 100-frame clip and writes them as a document of their own, at two
// frame rates.
TEST_F(MepsFacade, APartOfAClipIsWrittenAsAClipOfItsOwn) {
  const std::string text = document("");
  _NrtMeta *source = nullptr;
  ASSERT_EQ(0, mepsAsParseNrtMeta(1, &source, text.data(), static_cast<int32_t>(text.size()), META_FPS_29_97_P));
  _NrtPartialSrc src{};
  src.nrt = source;
  std::memset(src.umid, 0x42, sizeof src.umid);
  src.update.tm_year = 126;
  src.update.tm_mday = 1;
  src.start = 10;
  // The end frame is included: 39 - 10 + 1 = 30, the Duration expected below.
  src.end = 39;
  uint32_t start_tc[2] = {};
  const _MetaFps rates[2] = {META_FPS_29_97_P, META_FPS_59_94_P};
  for (int i = 0; i < 2; ++i) {
    // A fresh holder for each rate, because the call fills it. Its record is gone after writing,
    // but start_tc can still be read.
    _NrtPartialNrt holder{};
    std::vector<char> buf(8192);
    int32_t length = 0;
    ASSERT_EQ(0, mepsAsSrlzPartNrtMeta(1, &src, &holder, buf.data(), static_cast<int32_t>(buf.size()), &length,
                                       rates[i], nullptr, nullptr));
    EXPECT_EQ(nullptr, holder.nrt) << "released after writing";
    if (i == 0) {
      EXPECT_NE(std::string(buf.data(), static_cast<size_t>(length)).find("<Duration value=\"30\"/>"),
                std::string::npos);
    }
    start_tc[i] = holder.start_tc;
  }
  // The same part starts at twice the count at 59.94p, where two frames share one timecode frame.
  EXPECT_EQ(2 * start_tc[0], start_tc[1]) << "frame pairs count twice";
  _NrtPartialNrt holder{};
  int32_t length = 0;
  // The clip's frames run from 0 to 99, so an end of 100 lies one past the last.
  src.end = 100;
  EXPECT_EQ(-30002, mepsAsSrlzPartNrtMeta(1, &src, &holder, nullptr, 0, &length, META_FPS_29_97_P, nullptr, nullptr));
  EXPECT_EQ(0, mepsAsFreeNrtMeta(1, source));
}

// ---- the NRT document among a partition's XML items ----

using Bytes = std::vector<uint8_t>;

// An XML text item: key, 4-byte BER length (or the announced length), text.
Bytes xmlItem(const std::string &text, uint32_t announced = 0) {
  // The text starts at offset 20, after 16 key bytes and 4 length bytes. 0x83 announces three
  // length bytes, so 300 becomes 00 01 2C. A non-zero announced value replaces the real size,
  // which lets a test claim more text than there is.
  Bytes b = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
  const uint32_t n = announced ? announced : static_cast<uint32_t>(text.size());
  b.insert(b.end(), {0x83, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// Prepares import records by hand, without parsing a partition, so the judgement and finalisation
// functions can be tried on exact inputs.
class NrtInPartitions : public MepsFacade {
 protected:
  // A block whose record holds the items laid out one after another in bytes_.
  _MehfInfo &block(int record, const std::vector<Bytes> &items, int32_t mode = MEHF_PUT_CHG) {
    // Both the block and its bytes are replaced here, so a reference or pointer from an earlier
    // call is dead afterwards. Tests finish with one block before they ask for the next.
    block_ = std::make_unique<_MehfInfo>();
    std::memset(block_.get(), 0, sizeof(_MehfInfo));
    bytes_.clear();
    // Offsets and not addresses are noted, because bytes_ may move while it grows; they become
    // addresses only once it has its final size.
    std::vector<size_t> at;
    for (const Bytes &item : items) {
      at.push_back(bytes_.size());
      bytes_.insert(bytes_.end(), item.begin(), item.end());
    }
    // Zero bytes after the last item. They also keep the area non-empty when there are no items at
    // all.
    bytes_.resize(bytes_.size() + 64, 0);
    _MxfImpModInfo &imp = block_->unimod.strmod.mxf_imp_mod;
    MxfImpModData &rec = imp.data[record];
    rec.param.mehf_mode = mode;
    rec.param.hd_ft_area = _MetaArea{bytes_.data(), static_cast<int32_t>(bytes_.size())};
    rec.result_hm.gmeta_region_area = _MetaArea{bytes_.data(), static_cast<int32_t>(bytes_.size())};
    // The value 1 makes the judgement expect an NRT document. A test below sets 2, for a
    // sound-only file, where a missing document is no finding.
    rec.result_hm.single_aes_clip = 1;
    rec.result_hm.xml_count = static_cast<int32_t>(items.size());
    // The record has room for three addresses, while xml_count above keeps the full number.
    for (size_t i = 0; i < items.size() && i < 3; ++i) rec.result_hm.xml_adrs[i] = bytes_.data() + at[i];
    block_->fps = META_FPS_29_97_P;
    block_->mehf_mode = mode;
    return *block_;
  }

  // The flags live inside the current block, so this is valid only after block() and refers to
  // zeroed flags again after the next call.
  MxfImpModWork &work() { return block_->unimod.strmod.mxf_imp_mod.work; }

  std::unique_ptr<_MehfInfo> block_;
  Bytes bytes_;
};

// Tries the header judgement on different sets of XML items and checks the result, the XML flag
// and which of the two areas is published in the block.
TEST_F(NrtInPartitions, TheHeaderJudgementFindsTheDocument) {
  const std::string nrt = document("");
  struct Case {
    const char *name;
    std::vector<Bytes> items;
    bool unknown_sets;
    int32_t result, xml_flag;
    bool item_area, region;
  };
  // A lone NRT document is found but publishes nothing, unless the unknown-sets flag asks for the
  // region to be kept. A second document next to it sets the flag to 1 and publishes both areas.
  // With no readable NRT document the result is -40027.
  const Case cases[] = {
      {"only the NRT document", {xmlItem(nrt)}, false, 0, 0, false, false},
      {"only the NRT document, region asked for", {xmlItem(nrt)}, true, 0, 0, true, true},
      {"another document, then the NRT document", {xmlItem("<a/>"), xmlItem(nrt)}, false, 0, 1, true, true},
      {"three documents none of which parses",
       {xmlItem("<a"), xmlItem("<b"), xmlItem("<c")},
       true,
       -40027,
       2,
       false,
       false},
      {"a length beyond the recorded bytes is skipped", {xmlItem(nrt, 100000)}, true, -40027, 1, false, true},
      {"no XML at all", {}, false, -40027, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _MehfInfo &b = block(0, c.items);
    // Set after block(), which clears the flags.
    work().save_gmeta_flag_unknown = c.unknown_sets ? 1 : 0;
    EXPECT_EQ(c.result, mehfAsJudgeParseHeaderNrt(1, 2, &b));
    // The facade leaves its return value in the block too, and the two must agree.
    EXPECT_EQ(c.result, b.last_result);
    EXPECT_EQ(c.xml_flag, work().save_gmeta_flag_xml);
    EXPECT_EQ(c.item_area, b.gmeta_nrt_klv_area.adrs != nullptr);
    EXPECT_EQ(c.region, b.gmeta_region_area.adrs != nullptr);
    if (c.item_area) {
      // The area spans the whole item: 16 bytes of key, 4 of length, then the text.
      EXPECT_EQ(static_cast<int32_t>(20 + nrt.size()), b.gmeta_nrt_klv_area.size);
    }
  }
  _MehfInfo &sound = block(0, {});
  sound.unimod.strmod.mxf_imp_mod.data[0].result_hm.single_aes_clip = 2;
  EXPECT_EQ(0, mehfAsJudgeParseHeaderNrt(1, 2, &sound)) << "a sound-only file lacks nothing";
}

// Covers the refusals: a document naming another UMID, and the footer and general partitions,
// which have rules of their own.
TEST_F(NrtInPartitions, ForeignUmidFootersAndGeneralMetadataAreRefused) {
  const std::string other_umid = document("");
  // The record's UMID is left at zero while the document names kUmid. In unchanged mode that gives
  // -40127; the same item in change mode passes in the test above.
  _MehfInfo &unchanged = block(0, {xmlItem(other_umid)}, MEHF_PUT_UNCHG);
  EXPECT_EQ(-40127, mehfAsJudgeParseHeaderNrt(1, 2, &unchanged));
  EXPECT_EQ(2, work().save_gmeta_flag_umid);
  EXPECT_EQ(nullptr, unchanged.gmeta_region_area.adrs);

  // A readable NRT document is a finding in the footer record: -40041 with the XML flag at 3, and
  // the region is not published.
  _MehfInfo &footer = block(1, {xmlItem(document(""))});
  EXPECT_EQ(-40041, mehfAsJudgeParseFooterNrt(1, 2, &footer));
  EXPECT_EQ(3, work().save_gmeta_flag_xml);
  EXPECT_EQ(nullptr, footer.gmeta_region_area.adrs);

  // The announced 100000 bytes reach beyond the area. The header judgement skips such an item,
  // whereas the footer judgement answers -40200.
  _MehfInfo &broken = block(1, {xmlItem("<a/>", 100000)});
  EXPECT_EQ(-40200, mehfAsJudgeParseFooterNrt(1, 2, &broken));

  // Two separate reasons lead to the same refusal of the general record: three items that are not
  // NRT documents, and a single item that is one.
  _MehfInfo &general = block(2, {xmlItem("<a/>"), xmlItem("<b/>"), xmlItem("<c/>")});
  EXPECT_EQ(-40200, mehfAsJudgeParseGeneralNrt(1, 2, &general));
  _MehfInfo &carrying = block(2, {xmlItem(document(""))});
  EXPECT_EQ(-40200, mehfAsJudgeParseGeneralNrt(1, 2, &carrying));
}

// ---- finalisation ----

struct Finalisation {
  const char *name;
  int32_t mode;
  int32_t fps;
  // Frames recorded, then the durations the two partitions claim; -1 stands for a duration the
  // partition doesn't know.
  int64_t frames, header_duration, footer_duration;
  bool footer_metadata;
  // Passed on as the last argument of the finalisation. The row with 2 takes the recorded length
  // although both partitions agree on another.
  int32_t check;
  int32_t result;
  int64_t duration;
  // Whether the metadata region survives. It also tells which UMID the block must end up with.
  bool region_kept;
};

// Runs the finalisation on header and footer records that differ in their durations alone, and
// checks the settled duration together with the fate of the region and the UMID.
TEST_F(NrtInPartitions, FinalisationSettlesTheDuration) {
  // At 59.94p the length is settled in frame pairs, so 1001 becomes 1000. Agreeing durations of
  // 500 stand against 510 recorded frames but give way to 1000. The same finding is -40096 in
  // change mode and -40086 in unchanged mode.
  const Finalisation cases[] = {
      {"59.94p, 1001 frames, no durations", MEHF_PUT_CHG, META_FPS_59_94_P, 1001, -1, -1, false, 1, -40096, 1000,
       false},
      {"the same unchanged", MEHF_PUT_UNCHG, META_FPS_59_94_P, 1001, -1, -1, false, 1, -40086, 1000, false},
      {"durations 500/500, 510 frames", MEHF_PUT_CHG, META_FPS_25_P, 510, 500, 500, true, 1, 0, 500, true},
      {"durations 500/500, 1000 frames", MEHF_PUT_CHG, META_FPS_25_P, 1000, 500, 500, true, 1, -40096, 1000, false},
      {"durations differ", MEHF_PUT_CHG, META_FPS_25_P, 500, 500, 499, true, 1, -40096, 500, false},
      // Neither partition knows the length: the recorded one stands, never an empty or open clip.
      {"no durations on either side, 10 frames", MEHF_PUT_CHG, META_FPS_25_P, 10, -1, -1, true, 1, -40096, 10, false},
      {"header duration, no footer metadata", MEHF_PUT_CHG, META_FPS_25_P, 303, 300, -1, false, 1, 0, 300, true},
      {"recorded length forced", MEHF_PUT_UNCHG, META_FPS_25_P, 400, 300, 300, true, 2, -40087, 400, false},
  };
  for (const Finalisation &c : cases) {
    SCOPED_TRACE(c.name);
    _MehfInfo &b = block(0, {}, c.mode);
    _MxfImpModInfo &imp = b.unimod.strmod.mxf_imp_mod;
    // Header and footer get the same mode, rate and codec, so these can't add a difference of
    // their own.
    for (int r = 0; r < 2; ++r) {
      imp.data[r].param.mehf_mode = c.mode;
      imp.data[r].result_hm.fps = c.fps;
      imp.data[r].result_hm.video_codec = 20;
    }
    imp.data[0].result_hm.duration = c.header_duration;
    imp.data[1].result_hm.duration = c.footer_duration;
    // A byte count of 0 tells the finalisation that the footer carries no metadata.
    imp.data[1].result_hp.header_byte_count = c.footer_metadata ? 4096 : 0;
    b.gmeta_region_area = _MetaArea{bytes_.data(), 16};
    // A marker for the replacement UMID. When the region is dropped the block takes it over and
    // umid starts with 0x77; when the region is kept, umid keeps its zeros.
    std::memset(b.new_umid, 0x77, sizeof b.new_umid);
    EXPECT_EQ(c.result, mehfAsUpdateMdtKlv(1, &b, c.frames, c.check));
    EXPECT_EQ(c.duration, b.duration);
    EXPECT_EQ(c.region_kept, b.gmeta_region_area.adrs != nullptr);
    EXPECT_EQ(c.region_kept ? 0x00 : 0x77, b.umid[0]);
  }
}

// ---- a recording-format stream ----

class NrtRewrap : public MepsFacade {
 protected:
  // An HD MPEG-2 stream with eight 24-bit tracks rewrapped into the recording format, with the
  // NRT document at nrt in its header when given; empty when the rewrap fails.
  Bytes rewrapped(const fs::path &nrt = {}) {
    // 0.12 seconds at 25 frames per second make 3 frames, the duration that the finalisation test
    // relies on. The one sine source is split into eight so that eight separate tracks can be
    // mapped.
    std::string arguments =
        "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 "
        "-filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
    for (int i = 0; i < 8; ++i) arguments += " -map \"[a" + std::to_string(i) + "]\"";
    arguments +=
        " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792"
        " -flags +ildct+ilme -top 1 -g 12 -bf 2";
    const fs::path in = klvmxf_testing::writeFfmpegFile(folder_, "hd.mxf", arguments);
    const fs::path out = folder_.path() / "rewrapped.mxf";
    const std::string error = mehf_rewrap::rewrap({in, out, nrt});
    EXPECT_EQ(error, "");
    // This function returns a value, so it can't use an ASSERT macro to stop the test. It returns
    // empty bytes instead, and the caller asserts on those.
    if (!error.empty()) return {};
    const std::string file = klvmxf_testing::readFile(out);
    return Bytes(file.begin(), file.end());
  }
  // Holds the ffmpeg file, the rewrapped file and the NRT document for as long as the test runs.
  klvmxf_testing::TemporaryFolder folder_;
};

// Takes the whole path in one go: write a document, rewrap a stream with it, import the header and
// judge it.
TEST_F(NrtRewrap, TheHeaderImportFindsTheNrtDocument) {
  const fs::path nrt = folder_.path() / "M01.XML";
  // The unnamed stream is closed at the end of this statement, so the document is complete on disk
  // before the rewrap reads it.
  std::ofstream(nrt, std::ios::binary) << document("");
  // Must live as long as the block, whose areas and XML addresses point into these bytes after the
  // import.
  std::vector<uint8_t> bytes = rewrapped(nrt);
  ASSERT_FALSE(bytes.empty());

  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  _MehfInfo &b = *block;
  b.mehf_mode = MEHF_PUT_CHG;
  int32_t results[2] = {};
  ASSERT_TRUE(mehf_testing::importHeader(bytes, b, results));
  // The first result belongs to the partition pack, the second to the metadata. Warnings down to
  // -40100 pass, errors below that don't.
  ASSERT_GE(results[0], MEHF_HI_WARN_OTHER);
  ASSERT_GE(results[1], MEHF_HI_WARN_OTHER);
  EXPECT_EQ(1, b.xml_count);
  const int32_t judged = mehfAsJudgeParseHeaderNrt(1, 2, &b);
  EXPECT_EQ(0, mehf_testing::g_err_lines);
  EXPECT_NE(MEHF_HI_WARN_ITEM_LACK, judged);
  EXPECT_GE(judged, MEHF_HI_WARN_OTHER);
  // Found and parsed: the header record keeps the item's place; with nothing in the header that
  // asks for keeping, the region itself is not published.
  const MxfImpModData &header = b.unimod.strmod.mxf_imp_mod.data[0];
  // The address is that of the item's key and not of its text, so the size below includes the 20
  // bytes in front of the text.
  EXPECT_EQ(b.xml_adrs[0], header.result_hm.gmeta_nrt_klv_area.adrs);
  EXPECT_EQ(static_cast<int32_t>(20 + document("").size()), header.result_hm.gmeta_nrt_klv_area.size);
  EXPECT_EQ(0, b.unimod.strmod.mxf_imp_mod.work.save_gmeta_flag_xml);
  EXPECT_EQ(nullptr, b.gmeta_region_area.adrs);
}

// A footer partition for the rewrapped file that repeats the header metadata: the file's footer
// pack (512 bytes with its fill) naming the header's HeaderByteCount, the header metadata, then the
// rest of the file's footer.
Bytes footerWithMetadata(const Bytes &file) {
  // Offsets within the partition pack, counted from its key: the footer's position is at byte 44
  // and HeaderByteCount at byte 52, both as 8-byte big-endian numbers.
  const uint64_t header_bytes = mehf_testing::readBE(file.data() + 52, 8);
  const uint64_t footer = mehf_testing::readBE(file.data() + 44, 8);
  // Both numbers come out of the file, so they are checked against its size before they are used
  // as positions. A file too short for them gives empty bytes.
  if (512 + header_bytes > file.size() || footer + 512 > file.size()) return {};
  Bytes out(file.begin() + static_cast<std::ptrdiff_t>(footer), file.begin() + static_cast<std::ptrdiff_t>(footer) + 512);
  // Writes the count back big-endian: the first byte takes the top 8 bits with a shift of 56, the
  // last one a shift of 0.
  for (int i = 0; i < 8; ++i) out[52 + i] = static_cast<uint8_t>(header_bytes >> (56 - 8 * i));
  out.insert(out.end(), file.begin() + 512, file.begin() + 512 + static_cast<std::ptrdiff_t>(header_bytes));
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(footer) + 512, file.end());
  return out;
}

// Replaces every run of from inside bytes with to (same length); the number replaced.
int replaceAll(Bytes &bytes, const Bytes &from, const Bytes &to) {
  // Works in place, so from and to must have equal length and later offsets keep their meaning.
  // The search goes on behind the replaced run, so freshly written bytes are not matched again.
  int n = 0;
  for (auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); it != bytes.end();
       it = std::search(it + static_cast<std::ptrdiff_t>(from.size()), bytes.end(), from.begin(), from.end())) {
    std::copy(to.begin(), to.end(), it);
    ++n;
  }
  return n;
}

// The header of file, then the footer partition through the import facades; the footer's metadata
// is imported (given the header's judgement as its clip) when its pack names some.
std::unique_ptr<_MehfInfo> importHeaderAndFooter(Bytes &file, Bytes &footer, int32_t mode) {
  // The returned block points into file and footer, so both must outlive it. Null means that the
  // header import failed or the footer is too short for what it announces.
  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  _MehfInfo &b = *block;
  b.mehf_mode = mode;
  int32_t results[2] = {};
  if (!mehf_testing::importHeader(file, b, results)) return nullptr;
  EXPECT_GE(results[0], MEHF_HI_WARN_OTHER);
  EXPECT_GE(results[1], MEHF_HI_WARN_OTHER);
  // The header's results are copied before the footer calls reuse the same block. They are what
  // the footer's metadata is imported against.
  MehfClipInfo clip{};
  clip.mehf_mode = static_cast<MehfMode>(mode);
  std::memcpy(clip.umid, b.umid, sizeof clip.umid);
  clip.duration = b.duration;
  clip.begin_offset_frame = b.begin_offset_frame;
  clip.fps = b.fps;
  clip.video_codec = b.video_codec;
  clip.video_aspect_ratio = b.video_aspect_ratio;
  clip.audio_count = b.audio_essence_descriptor_count;
  for (int k = 0; k < MEHF_AUDIO_MAX; ++k) clip.audio_quantization_bits[k] = b.audio_quantization_bits[k];
  if (footer.size() < 512) return nullptr;
  b.hd_ft_area = _MetaArea{footer.data(), 512};
  EXPECT_GE(mehfAsImportParseFpp(1, &b), MEHF_HI_WARN_OTHER);
  // The pack call has just replaced the header's byte count with the footer's own. Zero means
  // there is no metadata to import, and the block is returned as it stands.
  if (b.header_byte_count == 0) return block;
  // The sum is formed in 64 bits so that large counts can't wrap round and pass the check.
  if (512 + uint64_t{b.header_byte_count} + b.index_byte_count > footer.size()) return nullptr;
  b.hd_ft_area = _MetaArea{footer.data() + 512, static_cast<int32_t>(b.header_byte_count + b.index_byte_count)};
  EXPECT_GE(mehfAsImportParseFtrMtdIdx(1, &b, clip), MEHF_HI_WARN_OTHER);
  return block;
}

// The check-only finalisation compares header and footer and reports the first mismatch as its
// result. Each case changes one thing, in the footer bytes or in the imported records.
TEST_F(NrtRewrap, CheckOnlyFinalisationOfARewrappedStream) {
  Bytes file = rewrapped();
  ASSERT_FALSE(file.empty());
  // The footer runs from the position named at byte 44 of the header's pack to the end of the
  // file.
  Bytes plain_footer(file.begin() + static_cast<std::ptrdiff_t>(mehf_testing::readBE(file.data() + 44, 8)), file.end());
  auto plain = importHeaderAndFooter(file, plain_footer, MEHF_PUT_UNCHG);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(0u, plain->header_byte_count) << "the rewrapped footer carries no metadata";
  EXPECT_EQ(0, mehfAsUpdateMdtKlvPh3(1, plain.get(), 3));

  // The same footer carrying the header metadata: duration 3, MPEG-2 HD 422P@HL 50 Mbit/s.
  const Bytes duration3 = {0x02, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 3};
  // The Duration item as it stands in the set: tag 0x0202, length 8, then the 8-byte value, here 5
  // instead of 3.
  const Bytes duration5 = {0x02, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 5};
  // Length 4 and then the bit rate: 0x02FAF080 is 50000000, and 0x02160EC0 in the next line is
  // 35000000. The tag is left out of the pattern.
  const Bytes rate50 = {0x00, 0x04, 0x02, 0xFA, 0xF0, 0x80};
  const Bytes rate35 = {0x00, 0x04, 0x02, 0x16, 0x0E, 0xC0};
  // Or the imported records altered: the header's file package UMID made a live stream's, the
  // footer's naming another package, another Origin, another quantisation of the last track.
  using Alter = void (*)(_MxfImpModInfo &);
  const Alter live = [](_MxfImpModInfo &m) {
    // The kept item begins with 2 bytes of tag and 2 of length, so the UMID starts at offset 4.
    // Source and target are the same, which changes it in place.
    uint8_t *umid = m.data[0].kept.fp_package_uid.item + 4;
    umidCpyLiveStream(umid, umid);
  };
  // Flips the lowest bit of the last of the 32 UMID bytes, the smallest difference that still
  // names another package.
  const Alter other_package = [](_MxfImpModInfo &m) { m.data[1].kept.fp_package_uid.item[4 + 31] ^= 1; };
  const Alter origin = [](_MxfImpModInfo &m) { m.data[1].result_hm.begin_offset_frame = 1; };
  const Alter bits = [](_MxfImpModInfo &m) { m.data[1].result_hm.audio_quantization_bits[7] = 16; };
  struct Case {
    const char *name;
    const Bytes *from, *to;
    Alter alter;
    int32_t result;
  } cases[] = {
      {"header and footer agree", nullptr, nullptr, nullptr, 0},
      {"the footer's Duration differs", &duration3, &duration5, nullptr, MEHF_HI_WARN_TSS_FPDUR},
      {"the footer's picture is 35 Mbit/s", &rate50, &rate35, nullptr, MEHF_HI_WARN_VCODEC},
      {"a live stream's UMID", nullptr, nullptr, live, MEHF_HI_ERR_MPUMID},
      {"another file package", nullptr, nullptr, other_package, MEHF_HI_WARN_MPUMID},
      {"another Origin", nullptr, nullptr, origin, MEHF_HI_WARN_PTS_ORIGIN},
      {"another quantisation", nullptr, nullptr, bits, MEHF_HI_WARN_AQBITS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because a replacement below changes the bytes for good.
    Bytes footer = footerWithMetadata(file);
    ASSERT_FALSE(footer.empty());
    if (c.from) {
      // Makes sure that the pattern was really there. Without a replacement the footer would still
      // agree with the header, and the case would test nothing.
      ASSERT_GT(replaceAll(footer, *c.from, *c.to), 0);
    }
    auto block = importHeaderAndFooter(file, footer, MEHF_PUT_UNCHG);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(0u, block->header_byte_count);
    _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
    // Has to happen between import and finalisation: the import would overwrite a change made
    // earlier.
    if (c.alter) c.alter(imp);
    EXPECT_EQ(3, imp.data[0].result_hm.duration);
    // The flag and the two areas are set by hand so that it shows whether the call touches them.
    // Agreement leaves them as they are; a mismatch clears all three.
    imp.work.save_gmeta_flag = 1;
    block->gmeta_region_area = _MetaArea{file.data() + 512, 16};
    block->gmeta_nrt_klv_area = _MetaArea{file.data() + 528, 16};
    // Remembered so that the last check can show that this finalisation reports on the duration
    // but never changes it.
    const int64_t duration = block->duration;
    EXPECT_EQ(c.result, mehfAsUpdateMdtKlvPh3(1, block.get(), 3));
    EXPECT_EQ(c.result, block->last_result);
    EXPECT_EQ(c.result == 0, block->gmeta_region_area.adrs != nullptr);
    EXPECT_EQ(c.result == 0, block->gmeta_nrt_klv_area.adrs != nullptr);
    EXPECT_EQ(c.result == 0 ? 1 : 0, imp.work.save_gmeta_flag);
    EXPECT_EQ(duration, block->duration) << "nothing else changes";
  }
}

}  // namespace

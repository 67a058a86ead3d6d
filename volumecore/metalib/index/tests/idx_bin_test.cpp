// The binary index image: layout, CRC, round trip and hostile images.
#include <string>
#include <vector>

#include "idx/idx_bin.h"
#include "idx_fixture.h"
#include "metalib/meta_textutil.h"

namespace {

using namespace idxtest;

// The tests share one pattern: build an index from XML, write it as an image, alter bytes, and
// read it back with a check that the memory count returns to its start.
class IdxBinTest : public IdxArenaTest {
 protected:
  std::vector<uint8_t> image(_IdxIndexFile *index) {
    std::vector<uint8_t> buf(1 << 20);
    int32_t size = 0;
    EXPECT_EQ(idxBinSrlzIndexFile(buf.data(), static_cast<int32_t>(buf.size()), index, &size), 0);
    buf.resize(static_cast<size_t>(size));
    return buf;
  }
  std::string xml(_IdxIndexFile *index) {
    std::vector<char> buf(1 << 20);
    int32_t length = 0;
    EXPECT_EQ(idxSrlzIndexFile(buf.data(), static_cast<int32_t>(buf.size()), index, &length), 0);
    return std::string(buf.data(), static_cast<size_t>(length));
  }
  // The allocator's count is compared before and after, so a refused image that leaves blocks
  // behind fails here too, not only a wrong return code.
  int32_t readAndFree(const std::vector<uint8_t> &img) {
    const int64_t before = xmlGetMemoryUsed();
    _IdxIndexFile *index = nullptr;
    const int32_t r = idxBinParseIndex(img.data(), static_cast<int32_t>(img.size()), &index, nullptr);
    if (index) idxFreeIndex(index);
    EXPECT_EQ(xmlGetMemoryUsed(), before);
    return r;
  }
  // The CRC covers byte 22 to the end and is stored low byte first in bytes 14 to 21. The image
  // must hold at least 22 bytes, or the stores run past its end.
  static void resign(std::vector<uint8_t> &img) {
    const uint64_t crc = metaGetCRC_CCITT(img.data(), 22, static_cast<long>(img.size()) - 22);
    for (int i = 0; i < 8; ++i) img[14 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  static void put64(std::vector<uint8_t> &img, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) img[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  // Two entries in each table give the image real next links to follow. The caller frees the index
  // and must test for null, since EXPECT_EQ does not stop a failed parse.
  _IdxIndexFile *parsed() {
    _IdxIndexFile *index = nullptr;
    EXPECT_EQ(parse(indexXml(clipXml(1, 4) + clipXml(2, 8, "fps=\"59.94i\" dur=\"7\" referer=\"E0001\""),
                             editListXml(1) + editListXml(2), componentXml(1) + componentXml(2)),
                    &index),
              0);
    return index;
  }
};

TEST_F(IdxBinTest, EmptyIndexImage) {
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(idxAllocateIndex(&index), 0);
  const std::vector<uint8_t> img = image(index);
  ASSERT_EQ(img.size(), 406u);
  // The length 10 takes in the terminating zero after the nine letters, so the label's padding
  // byte is compared as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(img.data()), 10), std::string("indexFile", 10));
  EXPECT_EQ(img[10], 110);
  // 384 is 406 less the 22 header bytes. Only the low two bytes of the field are put together,
  // which suffices for a 16-bit CRC.
  EXPECT_EQ(img[14] | img[15] << 8, metaGetCRC_CCITT(img.data(), 22, 384));
  EXPECT_EQ(img[22 + 64 + 40 + 24], 0xFF);  // the clip table's empty slice list
  std::vector<uint8_t> buf(406);
  int32_t size = 1;
  // The writer wants one byte more than it reports: 406 is refused and the size set to 0, while
  // 407 succeeds with size 406.
  EXPECT_EQ(idxBinSrlzIndexFile(buf.data(), 406, index, &size), META_OUTOFMEMORY);
  EXPECT_EQ(size, 0);
  buf.resize(407);
  EXPECT_EQ(idxBinSrlzIndexFile(buf.data(), 407, index, &size), 0);
  EXPECT_EQ(size, 406);
  idxFreeIndex(index);
}

TEST_F(IdxBinTest, ReReadImageEqualsTheParsedIndex) {
  _IdxIndexFile *index = parsed();
  ASSERT_NE(index, nullptr);
  index->ctable.head->clip->rt_meta->type = 0;
  index->ctable.head->clip->rt_meta->type_str = static_cast<char *>(xmlMemAlloc(6));
  std::strcpy(index->ctable.head->clip->rt_meta->type_str, "other");
  const std::vector<uint8_t> img = image(index);
  _IdxIndexFile *back = nullptr;
  int32_t version = 0;
  ASSERT_EQ(idxBinParseIndex(img.data(), static_cast<int32_t>(img.size()), &back, &version), 0);
  EXPECT_EQ(version, 110);
  // Equal XML shows that the model came back; equal image bytes also catch differences that the
  // XML does not carry.
  EXPECT_EQ(xml(back), xml(index));
  EXPECT_EQ(image(back), img);
  EXPECT_EQ(back->etable->table, nullptr);
  EXPECT_EQ(back->clip_hash, nullptr);
  idxFreeIndex(back);

  index->ctable.head->clip->rt_meta->type_str = static_cast<char *>(xmlMemAlloc(88));
  std::memset(index->ctable.head->clip->rt_meta->type_str, 'x', 87);
  index->ctable.head->clip->rt_meta->type_str[87] = '\0';
  std::vector<uint8_t> buf(1 << 20);
  int32_t size = 0;
  // The buffer has 1 MiB, so it is the 87-character type text that causes this refusal, not a lack
  // of room.
  EXPECT_EQ(idxBinSrlzIndexFile(buf.data(), static_cast<int32_t>(buf.size()), index, &size), META_OUTOFMEMORY);
  idxFreeIndex(index);
}

TEST_F(IdxBinTest, HeaderVersionAndCrc) {
  _IdxIndexFile *index = parsed();
  ASSERT_NE(index, nullptr);
  const std::vector<uint8_t> img = image(index);
  idxFreeIndex(index);
  // The copy is not signed again, yet version 100 is accepted, so byte 10 lies outside the CRC.
  // Only a version above 110 is refused.
  for (uint8_t v : {uint8_t{111}, uint8_t{100}}) {
    std::vector<uint8_t> copy = img;
    copy[10] = v;
    EXPECT_EQ(readAndFree(copy), v == 111 ? META_UPPER_VER : 0);
  }
  for (size_t at : {size_t{9}, size_t{11}, size_t{13}}) {
    std::vector<uint8_t> copy = img;
    copy[at] ^= 0x5A;
    EXPECT_EQ(readAndFree(copy), 0) << at;
  }
  for (size_t at = 22; at < img.size(); ++at) {
    std::vector<uint8_t> copy = img;
    copy[at] ^= 0x01;
    ASSERT_EQ(readAndFree(copy), META_FAIL) << at;
  }
  std::vector<uint8_t> label = img;
  label[0] = 'I';
  EXPECT_EQ(readAndFree(label), META_FAIL);
}

TEST_F(IdxBinTest, HostileImages) {
  _IdxIndexFile *index = parsed();
  ASSERT_NE(index, nullptr);
  const std::vector<uint8_t> img = image(index);
  idxFreeIndex(index);
  // Cut at every length, signed again so that the records themselves are judged.
  for (size_t length = 1; length < img.size(); ++length) {
    std::vector<uint8_t> cut(img.begin(), img.begin() + static_cast<long>(length));
    if (length >= 22) resign(cut);
    const int32_t r = readAndFree(cut);
    ASSERT_TRUE(r == META_FAIL || (r == 0 && length >= 406)) << length << ": " << r;
  }
  const size_t firstEntry = 406;
  struct Patch {
    const char *name;
    size_t at;
    uint64_t value;
  };
  // Links are 64-bit offsets from the start of the image, low byte first, hence the loop from byte
  // 7 down to 0.
  const size_t secondEntry = [&] {
    uint64_t next = 0;
    for (int i = 7; i >= 0; --i) next = next << 8 | img[firstEntry + 32 + i];
    return static_cast<size_t>(next);
  }();
  // Two hops: the entry's field at 72 leads to the clip record, whose field at 56 leads to the
  // real-time metadata.
  const size_t rtOfFirst = [&] {
    uint64_t info = 0;
    for (int i = 7; i >= 0; --i) info = info << 8 | img[firstEntry + 72 + i];
    uint64_t rt = 0;
    for (int i = 7; i >= 0; --i) rt = rt << 8 | img[info + 56 + i];
    return static_cast<size_t>(rt);
  }();
  const Patch patches[] = {
      {"next loops to itself", secondEntry + 32, secondEntry},
      {"next goes back", secondEntry + 32, firstEntry},
      {"next beyond the image", firstEntry + 32, img.size() - 10},
      {"clip beyond the image", firstEntry + 72, img.size() + 100},
      {"text without end", rtOfFirst + 24, img.size() - 1},
      {"nrt count too large", 0, 0},
  };
  for (const Patch &p : patches) {
    std::vector<uint8_t> copy = img;
    // Offset 0 marks the one case that put64 cannot express: a two-byte count at 406 + 128 + 154 =
    // 688, set to 0xFFFF.
    if (p.at != 0) {
      put64(copy, p.at, p.value);
    } else {
      copy[firstEntry + 128 + 154] = 0xFF;
      copy[firstEntry + 128 + 155] = 0xFF;
    }
    // The text starts at the last byte; a zero there would end it properly, so a letter takes its
    // place.
    if (std::string(p.name) == "text without end") copy.back() = 'x';
    // Without a new CRC the image would be refused for its checksum and the patched field never
    // judged.
    resign(copy);
    EXPECT_EQ(readAndFree(copy), META_FAIL) << p.name;
  }
}

}  // namespace

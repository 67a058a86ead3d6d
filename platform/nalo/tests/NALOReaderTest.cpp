// The sequential reader over files built in the test: large elements, the disc-proxy item, XML
// items and the model, failures of the file and exceptions of the handlers.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataRoot.h>
#include <nalo/NALOEssencePieceHandler.h>
#include <nalo/NALOLendingStreambuf.h>
#include <util/assertion.h>
#include <util/uuid.h>

#include "NALOReaderRecorder.h"

namespace {

using klvmxf_testing::MXFFixture;
using klvmxf_testing::MXFFixtureContentPackage;
using klvmxf_testing::MXFFixtureElement;
using klvmxf_testing::MXFFixturePartition;
using nalotest::Read;
using nalotest::Recorder;

constexpr KLVKey PICTURE{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
constexpr KLVKey DATA{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x01, 0x00};
constexpr KLVKey PROXY{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
constexpr KLVKey XML_ITEM{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
// A set of no modelled class: the default factory keeps it as a plain object.
constexpr KLVKey DARK_SET{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x0E, 0x7F, 0x01, 0x01, 0x01, 0x01, 0x00};

// Each byte is the low eight bits of (7 * i + seed) / 8. Seed 3 starts with 0, 1, 2, 3, 3, and the
// sequence repeats after 2048 bytes. Different seeds let a test tell one element's bytes from
// another's.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + seed) >> 3);
    return bytes;
}

// Sets refer to each other by these values: the same n as one set's instance UID and as another
// set's reference links the two.
std::vector<unsigned char> uid(unsigned char n)
{
    std::vector<unsigned char> bytes(16, 0);
    bytes[15] = n;
    return bytes;
}

MXFPrimedSet primedSet(KLVKey const& key, std::map<KLVKey, std::vector<unsigned char>> items)
{
    MXFPrimedSet set;
    set.key = key;
    set.items = std::move(items);
    return set;
}

MXFFixturePartition partition(KLVKey const& key, std::uint32_t kagSize, std::uint32_t bodySID)
{
    MXFFixturePartition made;
    made.key = key;
    made.value = klvmxf_testing::fixturePartitionValue(kagSize, bodySID, 0);
    return made;
}

// Header partition (optionally with metadata), a body partition with the packages, a footer.
MXFFixture fileWith(std::vector<MXFFixtureContentPackage> packages,
                    std::optional<klvmxf_testing::MXFFixtureHeaderMetadata> metadata = std::nullopt)
{
    MXFFixture fixture;
    // Header and footer carry body SID 0; only the body partition names stream 1, the one that
    // vbeSegment() indexes.
    MXFFixturePartition header = partition(CLOSED_COMPLETE_HEADER_PARTITION, 512, 0);
    header.metadata = std::move(metadata);
    MXFFixturePartition body = partition(CLOSED_COMPLETE_BODY_PARTITION, 512, 1);
    body.essence = std::move(packages);
    // Tests rely on this order: partitions[1] is the body partition and partitions.back() the
    // footer.
    fixture.partitions = {header, body, partition(COMPLETE_FOOTER_PARTITION, 512, 0)};
    return fixture;
}

// A variable-rate segment of the body stream 1 at 25 units a second.
MXFIndexTableSegment vbeSegment(long long duration, std::uint32_t indexSID)
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = MXFRational{25, 1};
    segment.indexDuration = duration;
    segment.indexSID = indexSID;
    segment.bodySID = 1;
    // A byte count of zero says that the edit units have no constant size, which makes the segment
    // a variable-rate one.
    segment.editUnitByteCount = 0;
    return segment;
}

// Searches the raw bytes, not the KLV structure, and returns the first match at or after `from`,
// or npos. Test data must therefore not contain a key that is searched for.
std::size_t find(std::string const& bytes, KLVKey const& key, std::size_t from = 0)
{
    return bytes.find(std::string(reinterpret_cast<char const*>(key.data()), KLVKey::SIZE), from);
}

// Offset of the value of the KLV item whose key starts at `at`.
std::size_t valueOf(std::string const& bytes, std::size_t at)
{
    // The first octet of the length decides. Below 0x80 it is the length itself and the value
    // starts at at + 17. Otherwise its low seven bits count the octets that follow: 0x83 puts the
    // value at at + 16 + 1 + 3 = at + 20.
    auto const first = static_cast<unsigned char>(bytes.at(at + 16));
    return at + 16 + 1 + (first >= 0x80 ? (first & 0x7F) : 0);
}

// Reads the same file three times, with the element gathered by the reader, placed in the
// handler's buffer and declined. The two accepting rows must agree in position and bytes.
TEST(NALOReaderTest, DeliversAnElementLongerThanTheSplittersLimitWholeAtItsEnd)
{
    // One byte more than 16 MiB - 1, the longest element klvmxf's splitter gathers itself.
    std::vector<unsigned char> const large = pattern(0x1000000, 3);
    // One content package, empty except for the picture element.
    std::string const file = klvmxf_testing::buildMXFFixture(fileWith({{{}, {}, {}, {}, {}, {{PICTURE, large}}}}));
    std::size_t const valueAt = valueOf(file, find(file, PICTURE));

    struct Row {
        char const* name;
        bool want;
        bool ownBuffer;
    };
    for (Row const row : {Row{"gathered by the reader", true, false}, Row{"in the handler's buffer", true, true},
                          Row{"declined", false, false}}) {
        SCOPED_TRACE(row.name);
        // The answers must be set before read(), because the reader asks at the start of the
        // element.
        Read const read = nalotest::readBytes(file, [&](NALOReaderImpl&, Recorder& recorder) {
            recorder.wantEssence = row.want;
            recorder.ownBuffer = row.ownBuffer;
        });
        EXPECT_EQ(read.failure, "");
        // The streamed text is evaluated only when the check fails, which is when there is a first
        // report to show.
        EXPECT_TRUE(read.recorder->reports.empty()) << read.recorder->reports.front();
        ASSERT_EQ(read.recorder->elements.size(), 1u);
        nalotest::ReceivedElement const& element = read.recorder->elements.front();
        // The handler is asked while the locator stands at the first byte of the value, so it can
        // decide before the value has been read.
        EXPECT_EQ(element.wantedAt, static_cast<long long>(valueAt));
        std::vector<std::string> const pictures = read.recorder->eventsStartingWith("picture");
        // A declined element has its entry from wantsEssence() but no element operation.
        if (!row.want) {
            EXPECT_TRUE(pictures.empty());
            continue;
        }
        ASSERT_EQ(pictures.size(), 1u);
        // The delivery is located behind the last byte: 0x1000000 = 16777216 bytes after the
        // position at which the handler was asked.
        EXPECT_EQ(element.deliveredAt, static_cast<long long>(valueAt + large.size()));
        EXPECT_TRUE(element.data == large);
    }
}

// A recorder that takes long elements in pieces, with a fixed answer, and checks each piece
// against the file.
class PieceRecorder : public Recorder, public NALOEssencePieceHandler {
public:
    // The file is kept by reference and must outlive the recorder. `valueAt` is the offset in it
    // of the element's value.
    PieceRecorder(std::string const& file, std::size_t valueAt, Want answer)
        : file_(file), valueAt_(valueAt), answer_(answer)
    {
    }

    // Goes through Recorder::wantsEssence() just to open the element's entry, and ignores its
    // answer. The pointer passed there is a local one, so the buffer argument of the reader stays
    // untouched.
    Want wantsEssencePieces(KLVKey const& key, unsigned long long length, unsigned char*&) override
    {
        unsigned char* none = nullptr;
        Recorder::wantsEssence(key, length, none);
        return answer_;
    }
    // Checks that the pieces join up without gap or overlap, that none is longer than PIECE, and
    // that the locator stands at the end of the piece being handed over, not at the end of the
    // element.
    void essencePiece(Kind kind, KLVKey const&, unsigned long long offset, unsigned char const* data,
                      unsigned long long size) override
    {
        EXPECT_EQ(kind, Kind::PICTURE);
        // `received` is both the sum of the sizes so far and the offset at which the next piece
        // has to begin.
        EXPECT_EQ(offset, received);
        EXPECT_LE(size, PIECE);
        EXPECT_EQ(std::memcmp(data, file_.data() + valueAt_ + offset, size), 0) << "at " << offset;
        EXPECT_EQ(position(), static_cast<long long>(valueAt_ + offset + size));
        received += size;
        ++pieces;
    }

    unsigned long long received = 0;
    int pieces = 0;

private:
    std::string const& file_;
    std::size_t valueAt_;
    Want answer_;
};

// Covers the four answers to an element of 67108865 bytes. A handler that wants it whole causes a
// report and gets the element operation without data; one that takes pieces gets that operation as
// well, after the last piece.
TEST(NALOReaderTest, AnElementAboveTheGatheringLimitGoesInPiecesOrIsReportedAndDeliveredWithoutData)
{
    using Want = NALOEssencePieceHandler::Want;
    // One byte more than 64 MiB, the longest element the reader gathers whole.
    std::vector<unsigned char> const huge = pattern((64ULL << 20) + 1, 5);
    std::string const file = klvmxf_testing::buildMXFFixture(fileWith({{{}, {}, {}, {}, {}, {{PICTURE, huge}}}}));
    std::size_t const valueAt = valueOf(file, find(file, PICTURE));

    struct Row {
        char const* name;
        bool takesPieces;
        Want answer;
        bool reported;
        int pieces;
    };
    // Rounded up, so that a remainder counts as a piece of its own: n full pieces and one byte
    // make n + 1.
    int const allPieces = static_cast<int>((huge.size() + NALOEssencePieceHandler::PIECE - 1) /
                                           NALOEssencePieceHandler::PIECE);
    for (Row const row : {Row{"handler without pieces", false, Want::WHOLE, true, 0},
                          Row{"pieces only", true, Want::PIECES, false, allPieces},
                          Row{"pieces, and whole for a handler after it", true, Want::WHOLE, true, allPieces},
                          Row{"declined", true, Want::NONE, false, 0}}) {
        SCOPED_TRACE(row.name);
        // Made for every row but installed only where takesPieces is set. In the first row it
        // hears nothing, so its counts stay at the expected 0.
        auto const pieces = std::make_shared<PieceRecorder>(file, valueAt, row.answer);
        Read const read = nalotest::readBytes(file, [&](NALOReaderImpl& reader, Recorder& recorder) {
            recorder.wantEssence = true;
            // The run moves the locator of the recorder that was attached. Without sharing it,
            // position() in the piece recorder would read a locator that no run moves.
            pieces->locator = recorder.locator;
            // Replaces the essence handler alone; reports and all other events still go to
            // read.recorder.
            if (row.takesPieces)
                reader.setGCEssenceHandler(pieces);
        });
        Recorder const& essence = row.takesPieces ? *pieces : *read.recorder;
        EXPECT_EQ(read.failure, "");
        ASSERT_EQ(read.recorder->reports.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            // 0x4000001 is 64 MiB + 1. The offset is the start of the value, so the report comes
            // before the bytes are passed over.
            EXPECT_NE(read.recorder->reports.front().find("unsupported GC essence element length - 0x4000001 @" +
                                                          std::to_string(valueAt)),
                      std::string::npos)
                << read.recorder->reports.front();
        }
        EXPECT_EQ(pieces->pieces, row.pieces);
        EXPECT_EQ(pieces->received, row.pieces == 0 ? 0 : huge.size());
        ASSERT_EQ(essence.elements.size(), 1u);
        EXPECT_EQ(essence.elements.front().length, huge.size());
        // A handler that declines is asked once and then hears nothing more, neither a piece nor
        // the element operation.
        if (row.answer == Want::NONE) {
            EXPECT_TRUE(essence.eventsStartingWith("picture").empty());
            continue;
        }
        // The element operation comes exactly once, at the end of the value and with a null
        // pointer, also when all bytes went out in pieces before.
        EXPECT_TRUE(essence.elements.front().data.empty());
        EXPECT_EQ(essence.elements.front().deliveredAt, static_cast<long long>(valueAt + huge.size()));
        EXPECT_EQ(essence.eventsStartingWith("picture").size(), 1u);
    }
}

// The file with each data element replaced by a disc-proxy item whose local set value is `set`.
std::string fileWithProxyItems(std::vector<std::vector<unsigned char>> const& sets)
{
    std::vector<MXFFixtureContentPackage> packages;
    // Each data element is a placeholder with as many zero bytes as its set, so the set can be
    // written over it without moving anything or changing a length.
    for (std::size_t i = 0; i < sets.size(); ++i) {
        MXFFixtureContentPackage package;
        package.elements = {{DATA, std::vector<unsigned char>(sets[i].size(), 0)}, {PICTURE, pattern(10, i)}};
        packages.push_back(package);
    }
    std::string file = klvmxf_testing::buildMXFFixture(fileWith(packages));
    std::size_t at = 0;
    for (std::vector<unsigned char> const& set : sets) {
        // The key just found is overwritten in the same pass, so the next search from there
        // arrives at the following placeholder.
        at = find(file, DATA, at);
        file.replace(at, 16, reinterpret_cast<char const*>(PROXY.data()), 16);
        // valueOf() reads the length field behind the new key. That field is still the one written
        // for the placeholder, and it fits because the sizes are equal.
        file.replace(valueOf(file, at), set.size(), reinterpret_cast<char const*>(set.data()), set.size());
    }
    return file;
}

// A local item with a two-byte tag and a two-byte length.
std::vector<unsigned char> localItem(unsigned tag, std::vector<unsigned char> const& value)
{
    // Both numbers are written high octet first, so the value must be shorter than 65536 bytes.
    // Tag 2 with "p5" gives 00 02 00 02 70 35.
    std::vector<unsigned char> bytes{static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
                                     static_cast<unsigned char>(value.size() >> 8),
                                     static_cast<unsigned char>(value.size())};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

std::vector<unsigned char> concat(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> bytes;
    for (std::vector<unsigned char> const& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Stops at the first zero byte and leaves the terminator out.
std::vector<unsigned char> text(char const* s) { return std::vector<unsigned char>(s, s + std::strlen(s)); }

// Runs a table of local sets in which tag 1 is the flag, tag 2 the payload and tag 3 the extension
// that a nonzero flag calls for. Some faults are reported and the item is still delivered; a
// missing payload or a flag of the wrong size suppresses it.
TEST(NALOReaderTest, DecodesTheDiscProxyItemAndLocatesItAtTheEndOfItsValue)
{
    std::vector<unsigned char> const flag0{0, 0, 0, 0};
    std::vector<unsigned char> const flag5{0, 0, 0, 5};
    std::vector<unsigned char> const word{1, 2, 3, 4};
    struct Row {
        char const* name;
        std::vector<unsigned char> set;
        char const* event;  // empty when the item is not delivered
        char const* report; // empty when nothing is reported
    };
    Row const rows[] = {
        {"no flag", concat({localItem(1, flag0), localItem(2, text("proxy-0"))}), "proxyItem 0 proxy-0", ""},
        {"flagged", concat({localItem(1, flag5), localItem(2, text("p5")), localItem(3, word)}), "proxyItem 5 p5", ""},
        {"flag without extension", concat({localItem(1, flag5), localItem(2, text("p"))}), "proxyItem 5 p",
         "error 4c510004-95d8-11e1-bbb2-109add4ac68c missing proxy extension"},
        {"extension without flag", concat({localItem(1, flag0), localItem(2, text("p")), localItem(3, word)}),
         "proxyItem 0 p", "error 4c510005-95d8-11e1-bbb2-109add4ac68c unexpected proxy extension"},
        {"unknown tag", concat({localItem(1, flag0), localItem(4, word), localItem(2, text("p"))}), "proxyItem 0 p",
         "error 4c510003-95d8-11e1-bbb2-109add4ac68c unsupported tag in proxy item - 00.04"},
        {"repeated payload", concat({localItem(1, flag0), localItem(2, text("a")), localItem(2, text("b"))}),
         "proxyItem 0 a", "error 4c510002-95d8-11e1-bbb2-109add4ac68c unexpected repeated proxy item - 00.02"},
        {"no payload", localItem(1, flag0), "", "error 4c510004-95d8-11e1-bbb2-109add4ac68c missing proxy payload"},
        {"short flag", concat({localItem(1, {0, 1}), localItem(2, text("p"))}), "",
         "error 4c510005-95d8-11e1-bbb2-109add4ac68c invalid proxy flag value - size 2"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The set is used twice, so each row also shows that nothing is carried from one item to
        // the next: tags seen in the first must not count as repeated in the second.
        std::string const file = fileWithProxyItems({row.set, row.set});
        std::vector<long long> keys;
        Read const read = nalotest::readBytes(file, [&](NALOReaderImpl&, Recorder& recorder) {
            // Runs inside the recorder's add(), while the locator still stands where the item was
            // delivered, at the end of its value.
            recorder.onEvent = [&recorder, &keys](std::string const& line) {
                if (line.rfind("proxyItem ", 0) != 0)
                    return;
                // As the index validator counts back: 12 + payload (+ 8 when flagged) bytes of value.
                std::istringstream fields(line.substr(10));
                unsigned flag = 0;
                std::string payload;
                // Extraction stops at a blank, so the payloads in the table have none.
                fields >> flag >> payload;
                // Counts back over the value, the four-octet length field and the key. For flag 5
                // and "p5" the value holds 8 octets of flag item, 4 + 2 of payload and 8 of
                // extension: 22 = 12 + 2 + 8, so the key lies 42 bytes before the position.
                keys.push_back(recorder.position() - 16 - 4 - 12 - static_cast<long long>(payload.size())
                               - (flag != 0 ? 8 : 0));
            };
        });
        EXPECT_EQ(read.failure, "");
        std::vector<std::string> const items = read.recorder->eventsStartingWith("proxyItem");
        std::vector<std::string> reports;
        // The offset is cut off because the two items give the same report at different places.
        for (std::string const& report : read.recorder->reports)
            reports.push_back(report.substr(0, report.rfind(" @")));
        if (*row.report == '\0')
            EXPECT_TRUE(reports.empty()) << reports.front();
        else
            EXPECT_EQ(reports, std::vector<std::string>(2, row.report));
        if (*row.event == '\0') {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].substr(0, items[0].rfind(" @")), row.event);
        // Each item opens its edit unit; the keys sit where the arithmetic finds them when the
        // item has the layout it announces.
        std::vector<std::string> const units = read.recorder->eventsStartingWith("startEditUnit");
        EXPECT_EQ(units.size(), 2u);
        // Rows with a report are left out: their sets lack a part or hold an extra one, so the
        // fixed arithmetic does not apply to them.
        if (*row.report == '\0') {
            ASSERT_EQ(keys.size(), 2u);
            EXPECT_EQ(keys[0], static_cast<long long>(find(file, PROXY)));
            // The search starts one byte behind the first key; starting at the key itself would
            // find it again.
            EXPECT_EQ(keys[1], static_cast<long long>(find(file, PROXY, keys[0] + 1)));
        }
    }
}

// Records what the reader asks of the factory, then parses with the default one.
class RecordingFactory : public MXFMetadataFactory {
public:
    std::vector<std::pair<KLVKey, long long>> parsed;

    // The handler must go on to the inner factory, which does the parsing and is the one with
    // something to report.
    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override { factory_->setErrorHandler(handler); }
    bool canParse(KLVKey const& key) override { return factory_->canParse(key); }
    std::shared_ptr<MetadataRoot> parse(MXFPrimedSet const& set) override
    {
        // Noted before the call, so a set whose parsing throws is listed too.
        parsed.emplace_back(set.key, std::streamoff(set.startPosition));
        return factory_->parse(set);
    }
    std::type_info const* getType(KLVKey const& key) override { return factory_->getType(key); }
    bool canCode(std::type_info const& type) override { return factory_->canCode(type); }
    MXFPrimedSet code(std::shared_ptr<MetadataRoot const> object) override { return factory_->code(object); }
    MXFPrimer getSetPrimer(std::type_info const& type) override { return factory_->getSetPrimer(type); }
    KLVKey getSetKey(std::type_info const& type) override { return factory_->getSetKey(type); }

private:
    std::shared_ptr<MXFMetadataFactory> factory_ = createNALODefaultMetadataFactory();
};

// A KLV item with a four-octet BER length.
std::string klvItem(KLVKey const& key, std::string const& value)
{
    // Builds key, length and value, so the value starts at offset 16 + 1 + 4 = 21. A value of four
    // bytes gets the length field 84 00 00 00 04.
    std::string bytes(reinterpret_cast<char const*>(key.data()), 16);
    bytes += '\x84';
    // Goes from the high octet to the low one; the cast keeps the low eight bits of each shifted
    // size.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>(value.size() >> shift);
    return bytes + value;
}

std::string xmlItem(std::string const& value) { return klvItem(XML_ITEM, value); }

// The file with the items appended to the header metadata of its only partition: the header byte
// count (at value offset 32 of the pack) grows by their size.
std::string withHeaderMetadataItems(std::string file, std::string const& items)
{
    // Needs a file that starts with its partition pack, without a run-in, and ends with the header
    // metadata, since the items are simply put at the end. fileWithModel() makes such a file.
    std::size_t const count = valueOf(file, 0) + 32;
    unsigned long long headerByteCount = 0;
    for (std::size_t i = 0; i < 8; ++i)
        headerByteCount = (headerByteCount << 8) | static_cast<unsigned char>(file[count + i]);
    // Without this the items would lie behind the header metadata that the pack declares and would
    // not count as part of it.
    headerByteCount += items.size();
    // Written back high octet first: i = 0 takes the bits from 56 up, i = 7 the lowest eight.
    for (std::size_t i = 0; i < 8; ++i)
        file[count + i] = static_cast<char>(headerByteCount >> (56 - 8 * i));
    return file + items;
}

// Preface -> content storage; the dark set is referred to by nothing and becomes a root.
std::string fileWithModel()
{
    klvmxf_testing::MXFFixtureHeaderMetadata metadata;
    // uid(2) is both the preface's content reference and the content storage's instance UID, which
    // makes the storage a child of the preface and not a root.
    metadata.sets = {
        primedSet(PREFACE, {{INTERCHANGE_OBJECT__INSTANCE_UID, uid(1)}, {PREFACE__CONTENT, uid(2)}}),
        primedSet(CONTENT_STORAGE, {{INTERCHANGE_OBJECT__INSTANCE_UID, uid(2)}}),
        primedSet(DARK_SET, {{INTERCHANGE_OBJECT__INSTANCE_UID, uid(3)}}),
    };
    MXFFixture fixture;
    // With an alignment of 1 every offset is aligned, so no fill is needed behind the metadata.
    MXFFixturePartition header = partition(CLOSED_COMPLETE_HEADER_PARTITION, 1, 0);
    header.metadata = metadata;
    fixture.partitions = {header};
    // A random index pack would stand behind the metadata and keep withHeaderMetadataItems() from
    // appending to it.
    fixture.randomIndex = false;
    return klvmxf_testing::buildMXFFixture(fixture);
}

// Searching for "etadata" finds startMetadata as well as xmlMetadata, whatever the case of the m.
// The offset is cut at the last " @", so an earlier one inside quoted XML text stays.
std::vector<std::string> metadataEvents(Recorder const& recorder)
{
    std::vector<std::string> events;
    for (std::string const& event : recorder.events)
        if (event.find("etadata") != std::string::npos || event.rfind("model", 0) == 0)
            events.push_back(event.substr(0, event.rfind(" @")));
    return events;
}

// Two roots are expected from three sets, the preface and the dark set. The XML items must follow
// the model even though they belong to the same header metadata, and the empty one must be
// delivered too.
TEST(NALOReaderTest, BuildsTheModelThroughTheFactoryAndDeliversTheXMLItemsAfterIt)
{
    // Two XML items end the header metadata, the second empty.
    std::string const file = withHeaderMetadataItems(fileWithModel(), xmlItem("<a/>") + xmlItem(""));

    auto factory = std::make_shared<RecordingFactory>();
    std::vector<std::shared_ptr<MetadataRoot>> roots;
    Read const read = nalotest::readBytes(file, [&](NALOReaderImpl& reader, Recorder&) {
        // Set in the prepare step, so the reader has this factory before it meets the first set.
        reader.setMetadataFactory(factory);
    });
    ASSERT_EQ(read.failure, "");
    EXPECT_EQ(metadataEvents(*read.recorder),
              (std::vector<std::string>{"startMetadata", "model 2 preface", "xmlMetadata '<a/>'", "xmlMetadata ''",
                                        "endMetadata"}));

    // Once per set, in stream order, located at the first byte of the set's value.
    ASSERT_EQ(factory->parsed.size(), 3u);
    long long previous = 0;
    for (auto const& [key, start] : factory->parsed) {
        // These sets have a four-octet length field, so the key lies 20 bytes before the start
        // position that the factory was given.
        EXPECT_EQ(find(file, key), static_cast<std::size_t>(start - 16 - 4)) << nalotest::keyText(key);
        EXPECT_GT(start, previous);
        previous = start;
    }
    EXPECT_EQ(factory->parsed[0].first, PREFACE);
    EXPECT_EQ(factory->parsed[2].first, DARK_SET);
}

// An XML item or a property value longer than the maximum is not held: the XML item arrives without
// its bytes, the property is left out of its set and reported; the rest of the model is built.
TEST(NALOReaderTest, HoldsNoMetadataValueLongerThanTheMaximum)
{
    std::string const tooLong(NALO_LONGEST_METADATA_VALUE + 1, 'x');
    // A set of two-octet tags and BER lengths: an instance UID, then a value of the excess length.
    KLVKey berSet = DARK_SET;
    // This octet of the key tells how the set codes its tags and lengths. With 0x13 the items
    // carry BER lengths, which can announce a value longer than a two-octet length could.
    berSet[5] = 0x13;
    // Tag 3C 0A, length 0x10, then 15 zero bytes and a 4: the same value as uid(4), distinct from
    // the three instance UIDs that fileWithModel() uses.
    std::string const uidItem = std::string("\x3C\x0A\x10") + std::string(15, '\0') + '\x04';
    // Cutting off the 16 key bytes leaves length and value, 84 01 00 00 01 and the text, which
    // becomes a local item once a tag is put before it.
    std::string const longItem = klvItem(KLVKey(), tooLong).substr(16);
    std::string const set = klvItem(berSet, uidItem + "\x3C\x09" + longItem);
    // The first XML item has exactly the maximum length and the second one byte more, so both
    // sides of the limit are read in one run.
    std::string const file = withHeaderMetadataItems(
        fileWithModel(), xmlItem(std::string(NALO_LONGEST_METADATA_VALUE, 'y')) + xmlItem(tooLong) + set);

    Read const read = nalotest::readBytes(file);
    ASSERT_EQ(read.failure, "");
    // The set of BER lengths is built without its long property, and is a root of its own.
    EXPECT_EQ(metadataEvents(*read.recorder),
              (std::vector<std::string>{"startMetadata", "model 3 preface",
                                        "xmlMetadata " + std::to_string(NALO_LONGEST_METADATA_VALUE) + " bytes",
                                        "xmlMetadata null 16777217", "endMetadata"}));
    // Besides the findings on the file's unusual forms (BER lengths, no footer).
    std::size_t tooLongReports = 0;
    // The comparison adds 1 for each report that contains the text, so the other findings on this
    // file do not disturb the count.
    for (std::string const& report : read.recorder->reports)
        tooLongReports += report.find("unsupported local item length - 0x1000001 @") != std::string::npos;
    EXPECT_EQ(tooLongReports, 1u);
}

std::string truncated(std::string bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Overwrites as many bytes as the replacement has, so the size of the file and the offsets behind
// the place stay as they were.
std::string withBytes(std::string bytes, std::size_t at, std::string const& replacement)
{
    return bytes.replace(at, replacement.size(), replacement);
}

std::string garbage(std::size_t size)
{
    std::string bytes(size, '\0');
    // A fixed start value gives the same bytes in every run, so a failure can be repeated.
    unsigned state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        // Bits 16 to 23 are used because the lowest bits of a generator of this kind repeat after
        // a few steps.
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// Each row damages the file in one way and names the code with which the run must end. Both signs
// are required, a fatal report and an exception out of read().
TEST(NALOReaderTest, EndsABrokenFileWithAFatalErrorAndAnException)
{
    std::string const file = klvmxf_testing::buildMXFFixture(
        fileWith({{{}, {}, {}, {}, {}, {{PICTURE, pattern(3000, 1)}}}, {{}, {}, {}, {}, {}, {{PICTURE, pattern(50, 2)}}}}));
    std::size_t const picture = find(file, PICTURE);
    std::size_t const body = find(file, CLOSED_COMPLETE_BODY_PARTITION);
    struct Row {
        char const* name;
        std::string bytes;
        char const* fatal; // start of the fatal report
    };
    // The replaced fields keep their place in the file. The body pack's length becomes 83 00 00
    // 14, that is 20 bytes. The overlong element gets a nine-octet length field that also covers
    // the first bytes of its value.
    Row const rows[] = {
        {"cut inside an element", truncated(file, picture + 1000), "fatal 4c4a0001"},
        {"cut inside a key", truncated(file, picture + 5), "fatal 4c4a0001"},
        // A pack of 20 bytes cannot hold a partition value.
        {"corrupt partition pack", withBytes(file, body + 16, std::string("\x83\x00\x00\x14", 4)), "fatal 4c4c0102"},
        {"header byte count past the end", withBytes(file, valueOf(file, 0) + 32, std::string(8, '\x7F')),
         "fatal 4c4c0101"},
        {"element longer than the file", withBytes(file, picture + 16, "\x88\x3F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"),
         "fatal 4c4a0001"},
        {"random bytes", garbage(70000), "fatal 4c4c0002"},
        {"empty", "", "fatal 4c4c0002"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Read const read = nalotest::readBytes(row.bytes);
        EXPECT_NE(read.failure, "");
        ASSERT_FALSE(read.recorder->reports.empty());
        // The fatal error has to be the last report: nothing may be reported after it.
        EXPECT_EQ(read.recorder->reports.back().rfind(row.fatal, 0), 0u) << read.recorder->reports.back();
        // The stream need not have an end event here, but if there is one it must carry the
        // stopped flag.
        std::vector<std::string> const ends = read.recorder->eventsStartingWith("endStream");
        if (!ends.empty()) {
            EXPECT_EQ(ends.back().rfind("endStream 1", 0), 0u);
        }
    }
}

TEST(NALOReaderTest, ReportsAnAssertionOfTheLibraryOnTheFilesContentsAsAFatalError)
{
    // The primer pack turned into a fill item: the first set comes before any primer.
    klvmxf_testing::MXFFixtureHeaderMetadata metadata;
    metadata.sets = {primedSet(PREFACE, {{INTERCHANGE_OBJECT__INSTANCE_UID, uid(1)}})};
    std::string file = klvmxf_testing::buildMXFFixture(fileWith({}, metadata));
    std::size_t const primer = find(file, PRIMER);
    // Only the key changes. The length and value of the former primer stay, so a KLV reader passes
    // over them as fill and reaches the set at its old place. The explicit size of 16 is needed
    // because the literal contains zero bytes.
    file.replace(primer, 16, std::string("\x06\x0E\x2B\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16));

    // Also when it passes a caller's KLV filter on its way out.
    for (bool const filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "with a KLV filter" : "without a KLV filter");
        // Set up by hand because the test depends on the type of the exception, while readBytes()
        // keeps just its text.
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
        std::shared_ptr<NALOReaderImpl> reader =
            createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
        recorder->attach(*reader, recorder);
        if (filtered)
            reader->setKLVFilter(std::make_shared<DullKLVFilter>());
        // The assertion's own type is caught first, so that it cannot be taken for the
        // runtime_error that read() has to throw in its place.
        try {
            reader->read();
            ADD_FAILURE() << "read() returned";
        } catch (util::assertion_failure const& failure) {
            ADD_FAILURE() << "assertion passed on: " << failure.what();
        } catch (std::runtime_error const& failure) {
            EXPECT_EQ(std::string(failure.what()), "unreadable MXF stream - assertion failure: before primed set");
        }
        ASSERT_FALSE(recorder->reports.empty());
        EXPECT_EQ(recorder->reports.back().rfind("fatal 4c4c0001-95d8-11e1-bbb2-109add4ac68c unreadable MXF stream - "
                                                 "assertion failure: before primed set",
                                                 0),
                  0u)
            << recorder->reports.back();
    }
}

// Thrown by a handler; not a std::exception, so nothing on the way may turn it into one.
struct Stop {
    std::string where;
};

class ThrowingFilter : public DullKLVFilter {
public:
    // Throws the type that the library's own assertions use, but from a caller's filter, so the
    // reader has to tell the two sources apart.
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        if (key == PICTURE)
            throw util::assertion_failure("filter");
        return DullKLVFilter::startIndividualItem(key, length);
    }
};

// Throws from one handler event after another and expects the same object back from read(),
// without a fatal report. Two further runs throw from the error handler and from a KLV filter.
TEST(NALOReaderTest, PassesEveryExceptionOfAHandlerOnUnchanged)
{
    klvmxf_testing::MXFFixtureHeaderMetadata metadata;
    metadata.sets = {primedSet(PREFACE, {{INTERCHANGE_OBJECT__INSTANCE_UID, uid(1)}})};
    MXFFixtureContentPackage package;
    package.systemMetadata = MXFSDTICPSystemMetadata{};
    package.elements = {{PICTURE, pattern(100, 1)}};
    MXFFixture fixture = fileWith({package, package}, metadata);
    // The index goes into the footer partition, so that a "segment" event occurs. Its duration of
    // 2 matches the two packages.
    fixture.partitions.back().index = {vbeSegment(2, 2)};
    std::string const file = klvmxf_testing::buildMXFFixture(fixture);

    // Every name in this list must occur in the file's events. One that did not would let read()
    // return and fail the test.
    for (char const* event : {"startPartition", "startMetadata", "model", "endMetadata", "segment", "startEditUnit",
                              "systemMetadata", "wantsEssence", "picture", "endStream"}) {
        SCOPED_TRACE(event);
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
        // The callback runs inside the recorder's handler method, so the exception leaves from the
        // middle of a call that the reader made.
        recorder->onEvent = [event](std::string const& line) {
            if (line.rfind(event, 0) == 0)
                throw Stop{event};
        };
        std::shared_ptr<NALOReaderImpl> reader =
            createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
        recorder->attach(*reader, recorder);
        try {
            reader->read();
            ADD_FAILURE() << "read() returned";
        } catch (Stop const& stop) {
            EXPECT_EQ(stop.where, event);
        }
        for (std::string const& report : recorder->reports)
            EXPECT_NE(report.rfind("fatal", 0), 0u) << report;
    }

    // The error handler ends the read with its own exception at the fatal error of a cut file.
    std::shared_ptr<Recorder> cut = std::make_shared<Recorder>();
    // Other reports are let through, so the exception comes from the fatal error itself and not
    // from an earlier finding.
    cut->onReport = [](std::string const& report) {
        if (report.rfind("fatal", 0) == 0)
            throw Stop{"fatalError"};
    };
    std::shared_ptr<NALOReaderImpl> cutReader =
        createNALOReader(std::make_shared<std::istringstream>(file.substr(0, file.size() - 100)),
                         NALOValidationMode::DEFAULT);
    cut->attach(*cutReader, cut);
    try {
        cutReader->read();
        ADD_FAILURE() << "read() returned";
    } catch (Stop const& stop) {
        EXPECT_EQ(stop.where, "fatalError");
    }

    // An assertion of a handler's own stays an assertion and is not reported.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    // attach() sets no KLV filter, so this one is added to the recorder's handlers and does not
    // replace any.
    reader->setKLVFilter(std::make_shared<ThrowingFilter>());
    EXPECT_THROW(reader->read(), util::assertion_failure);
    // The same type thrown by the library itself becomes a fatal report, as the test before shows;
    // thrown by a handler it must not.
    for (std::string const& report : recorder->reports)
        EXPECT_NE(report.rfind("fatal", 0), 0u) << report;
}

// A pipe as the clip writer's ring is one: it cannot seek, and a read blocks until another thread
// has put bytes in or closed it.
class PipeStreambuf : public std::streambuf {
public:
    // The bytes must not be empty, because underflow() hands out the first byte of each chunk. The
    // queue has no limit, so put() does not wait for the reader.
    void put(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.push_back(std::move(bytes));
        ready_.notify_one();
    }
    // The flag is set under the mutex, so a reader about to wait cannot miss it. Chunks already
    // queued are still read.
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_one();
    }

protected:
    int_type underflow() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before waiting and after each wake-up, so a chunk put in
        // earlier or a wake-up without cause does no harm.
        ready_.wait(lock, [this] { return !chunks_.empty() || closed_; });
        // Tests the queue and not closed_: the end is announced only when the pipe is closed and
        // everything in it has been taken.
        if (chunks_.empty())
            return traits_type::eof();
        // current_ owns the bytes that the get area points into, so it may be replaced only here,
        // when the previous chunk has been used up.
        current_ = std::move(chunks_.front());
        chunks_.pop_front();
        setg(&current_[0], &current_[0], &current_[0] + current_.size());
        // The conversion keeps a byte of 0xFF apart from the end-of-file value.
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> chunks_;
    std::string current_;
    bool closed_ = false;
};

// The reader's events over a pipe that a writer thread fills in pieces of the given size.
std::vector<std::string> eventsThroughPipe(std::string const& file, std::size_t piece,
                                           std::function<void(std::string const&)> onEvent = {})
{
    // Declared before the stream and the reader, which use it by address, so it is destroyed after
    // them.
    PipeStreambuf pipe;
    auto stream = std::shared_ptr<std::istream>(new std::istream(&pipe));
    // The writer finishes without the reader's help because put() does not block. Joining it is
    // therefore possible even when the read stops early.
    std::thread writer([&] {
        for (std::size_t at = 0; at < file.size(); at += piece)
            pipe.put(file.substr(at, piece));
        pipe.close();
    });
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    recorder->onEvent = std::move(onEvent);
    std::shared_ptr<NALOReaderImpl> reader = createNALOReader(stream, NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    try {
        reader->read();
    } catch (...) {
        // The thread must be joined before the exception goes on, since destroying a joinable
        // std::thread ends the program. Everything is caught, as handlers in these tests also
        // throw types other than std::exception.
        writer.join();
        throw;
    }
    writer.join();
    return recorder->events;
}

// Lends the bytes of a string in windows of a fixed size, each in storage of its own that is freed
// at the next refill.
class WindowLender : public NALOLendingStreambuf {
public:
    // The window must be at least 1; with 0 the position would not advance.
    WindowLender(std::string bytes, std::size_t window) : bytes_(std::move(bytes)), window_(window) {}

protected:
    int_type underflow() override
    {
        // underflow() may be called while bytes are left; the current window must then stay, or
        // its unread bytes would be lost.
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (at_ == bytes_.size())
            return traits_type::eof();
        // The last window may be shorter: 10 bytes in windows of 4 come as 4, 4 and 2.
        std::size_t const size = std::min(window_, bytes_.size() - at_);
        // The new window is allocated before the old one is freed, so it has another address. A
        // pointer kept into the old window then refers to freed memory, which a sanitizer can
        // detect.
        current_ = std::make_unique<char[]>(size);
        std::memcpy(current_.get(), bytes_.data() + at_, size);
        at_ += size;
        setg(current_.get(), current_.get(), current_.get() + size);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string const bytes_;
    std::size_t const window_;
    std::size_t at_ = 0;
    std::unique_ptr<char[]> current_;
};

std::vector<std::string> eventsThroughLender(std::string const& file, std::size_t window)
{
    // The stream does not own its buffer, so the lender is declared first and outlives both stream
    // and reader.
    WindowLender lender(file, window);
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istream>(&lender), NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    reader->read();
    return recorder->events;
}

// Two body partitions of two packages each: a fill item ends each partition's essence.
std::string twoBodyFile()
{
    MXFFixtureContentPackage package;
    package.systemMetadata = MXFSDTICPSystemMetadata{};
    package.elements = {{PICTURE, pattern(700, 3)}, {DATA, pattern(33, 4)}};
    MXFFixture fixture = fileWith({package, package});
    MXFFixturePartition second = partition(CLOSED_COMPLETE_BODY_PARTITION, 512, 1);
    second.essence = {package, package};
    // Inserted before the last partition, which gives the order header, body, body, footer.
    fixture.partitions.insert(fixture.partitions.end() - 1, second);
    return klvmxf_testing::buildMXFFixture(fixture);
}

TEST(NALOReaderTest, LocatesTheEndOfAnEditUnitAtTheEndOfItsLastItemFillIncluded)
{
    std::string const file = twoBodyFile();
    // Each unit ends with its data element; what follows it up to the next item that is no fill
    // belongs to the unit.
    std::vector<std::string> expected;
    int filled = 0;
    std::vector<nalotest::ListedItem> const items = nalotest::listItems(file);
    // Works out the expected positions from a plain listing of the items, independent of the
    // reader under test.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].key != DATA)
            continue;
        std::size_t next = i + 1;
        // Passes over any number of fill items. For data, fill, partition pack the unit ends at
        // the key of the partition pack; for data followed directly by another item, at that
        // item's key.
        while (next < items.size() && items[next].key == FILL_ITEM)
            ++next;
        filled += next > i + 1 ? 1 : 0;
        long long const end = next < items.size() ? items[next].keyAt : static_cast<long long>(file.size());
        expected.push_back("endEditUnit @" + std::to_string(end));
    }
    // Two partitions of two packages with one data element each.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(filled, 2) << "the last unit of each partition is followed by fill";

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    reader->read();
    EXPECT_EQ(recorder->eventsStartingWith("endEditUnit"), expected);
}

TEST(NALOReaderTest, AnIndexSegmentInABodyPartitionDeclaringNoIndexBytesSplitsNoContentPackage)
{
    // The maker's MPEG-2 HD files: an index table segment behind the body partition pack, whose
    // IndexByteCount stays 0.
    MXFFixtureContentPackage package;
    package.systemMetadata = MXFSDTICPSystemMetadata{};
    package.elements = {{PICTURE, pattern(300, 1)}, {DATA, pattern(40, 2)}};
    MXFFixture fixture = fileWith({package, package, package});
    MXFIndexTableSegment segment;
    segment.indexEditRate = MXFRational{25, 1};
    segment.indexDuration = 3;
    segment.indexSID = 2;
    segment.bodySID = 1;
    fixture.partitions[1].index = {segment};
    std::string file = klvmxf_testing::buildMXFFixture(fixture);
    // Makes sure that the file holds a segment at all, since the counts below would also be right
    // without one.
    ASSERT_NE(find(file, INDEX_TABLE_SEGMENT), std::string::npos);
    // IndexByteCount: value bytes 40 to 47 of the body partition pack.
    std::size_t const pack = valueOf(file, find(file, CLOSED_COMPLETE_BODY_PARTITION));
    // Puts eight zero bytes over the count in place; the segment itself stays where it is.
    file.replace(pack + 40, 8, std::string(8, '\0'));

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    reader->read();
    // One unit and one system metadata event for each of the three packages: the segment neither
    // opens a unit nor cuts one in two.
    EXPECT_EQ(recorder->eventsStartingWith("startEditUnit").size(), 3u);
    EXPECT_EQ(recorder->eventsStartingWith("systemMetadata").size(), 3u);
    // The checker still hears of the misplaced segment, once.
    std::size_t misplaced = 0;
    for (std::string const& report : recorder->reports)
        misplaced += report.find("invalid GC") != std::string::npos ? 1 : 0;
    EXPECT_EQ(misplaced, 1u);
}

TEST(NALOReaderTest, ReadsAPipeThatBlocksAsItReadsAFile)
{
    std::string const file = twoBodyFile();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    reader->read();
    // Pieces of 1 and 7 bytes break up every 16-byte key, while the last size brings the whole
    // file in one piece. The event lines contain their offsets, so equal lists mean equal
    // positions too.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), file.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(eventsThroughPipe(file, piece), recorder->events);
    }

    // A handler's own result code leaves read() as it was thrown.
    try {
        // Throws a plain number, which is no std::exception. It has to pass through read() and
        // through the rethrow in eventsThroughPipe(), which joins the writer on the way.
        eventsThroughPipe(file, 7, [](std::string const& line) {
            if (line.rfind("endEditUnit", 0) == 0)
                throw 0x91000002u;
        });
        ADD_FAILURE() << "read() returned";
    } catch (unsigned code) {
        EXPECT_EQ(code, 0x91000002u);
    }
    // A stream that ends inside an item cannot be parsed.
    EXPECT_THROW(eventsThroughPipe(file.substr(0, find(file, DATA) + 20), 5), std::exception);
}

// A source that lends its bytes is read in place: the events are those of a copying read, also
// where the run-in search puts back a key prefix read across windows.
TEST(NALOReaderTest, ReadsALendingSourceAsACopiedOne)
{
    // The second file starts with 200 bytes before its first partition, so the reader has to
    // search for the key there.
    for (std::string const& file : {twoBodyFile(), std::string(200, '\x55') + twoBodyFile()}) {
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
        std::shared_ptr<NALOReaderImpl> reader =
            createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
        recorder->attach(*reader, recorder);
        reader->read();
        // Windows of 1 and 7 bytes are shorter than a key, so a key spans several windows and the
        // earlier ones have been freed by the time it is complete.
        for (std::size_t window : {std::size_t(1), std::size_t(7), std::size_t(4096), file.size()}) {
            SCOPED_TRACE(window);
            EXPECT_EQ(eventsThroughLender(file, window), recorder->events);
        }
    }
}

TEST(NALOReaderTest, FramesTheUnitsAfterAnIndexSegmentThatTheBodyPartitionDoesNotCount)
{
    // As the maker's recording format has it: the body partition's essence opens with an index
    // table segment, and the pack's IndexByteCount is 0.
    MXFFixtureContentPackage package;
    package.systemMetadata = MXFSDTICPSystemMetadata{};
    package.elements = {{PICTURE, pattern(300, 5)}};
    MXFFixture fixture = fileWith({package, package, package});
    // Three edit units for the three packages; partitions[1] is the body partition of fileWith().
    fixture.partitions[1].index = {vbeSegment(3, 1)};
    std::string file = klvmxf_testing::buildMXFFixture(fixture);
    ASSERT_NE(find(file, INDEX_TABLE_SEGMENT), std::string::npos);
    // IndexByteCount, octets 40 to 47 of the body partition pack's value.
    std::size_t const pack = valueOf(file, find(file, CLOSED_COMPLETE_BODY_PARTITION));
    file.replace(pack + 40, 8, std::string(8, '\0'));

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
    recorder->attach(*reader, recorder);
    reader->read();
    // Each package must keep its own unit, with its picture and its system metadata, although the
    // segment stands before the first of them.
    EXPECT_EQ(recorder->eventsStartingWith("endEditUnit").size(), 3u);
    EXPECT_EQ(recorder->eventsStartingWith("picture").size(), 3u);
    EXPECT_EQ(recorder->eventsStartingWith("systemMetadata").size(), 3u);
    bool reported = false;
    // One matching report is enough here; other findings may stand beside it.
    for (std::string const& report : recorder->reports)
        reported = reported || report.find("invalid GC system element") != std::string::npos;
    EXPECT_TRUE(reported);
}

} // namespace

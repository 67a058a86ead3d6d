// Adds a non-real-time metadata document to an MXF file's header metadata.
#include "EmbedNrtDocument.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/StructuralMetadata.h>
#include <platform/uuid.h>

#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>

namespace {

using Bytes = std::string;

// Both the sequence and its DM segment get this data definition, so the two always agree.
constexpr KLVKey dmDataDefinition{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                  0x01, 0x03, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00};
// Partition packs, the primer pack and the random index pack share these 13 bytes. Byte 13, the
// next one, tells them apart: 2 to 4 for partition packs, 5 for the primer, 0x11 for the random
// index pack.
constexpr unsigned char partitionPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                             0x0D, 0x01, 0x02, 0x01, 0x01};
// Local tags that are looked up by number in the file's own sets, without asking its primer.
constexpr std::uint16_t instanceUidTag = 0x3C0A;
constexpr std::uint16_t dmSchemesTag = 0x3B0B;
constexpr std::uint16_t tracksTag = 0x4403;

// One KLV triplet as offsets into the string it was read from. `key` points into that same string,
// so a Klv is usable only while the string lives unchanged; its offsets don't fit the rewritten
// copy until they are shifted.
struct Klv {
    std::size_t start;   // the key
    std::size_t value;   // the value's first byte
    std::size_t end;     // one past the value
    const unsigned char* key;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("cannot embed the document: " + what); }

std::uint64_t readBig(const Bytes& bytes, std::size_t at, int width)
{
    // The one bounds check for numbers; `move` also relies on it, as it reads an offset before
    // `writeBig`, which checks nothing, puts the new one in the same place.
    if (at + std::size_t(width) > bytes.size())
        fail("truncated value");
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

void writeBig(Bytes& bytes, std::size_t at, int width, std::uint64_t value)
{
    // Fills from the last byte backwards, so the lowest byte of the value lands at the highest
    // offset.
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + std::size_t(i)] = static_cast<char>(value & 0xFF);
}

Bytes big(std::uint64_t value, int width)
{
    Bytes bytes(std::size_t(width), '\0');
    writeBig(bytes, 0, width, value);
    return bytes;
}

Klv readKlv(const Bytes& bytes, std::size_t at)
{
    // The key takes 16 bytes and the length at least one more.
    if (at + 17 > bytes.size())
        fail("truncated KLV");
    std::size_t position = at + 16;
    const auto first = static_cast<unsigned char>(bytes[position++]);
    std::uint64_t length = first;
    // BER length: a first byte below 0x80 is the length itself, otherwise its low seven bits count
    // the length bytes that follow. 83 00 01 00 means three length bytes and a length of 256, with
    // the value 20 bytes after the start of the key.
    if (first & 0x80) {
        const int width = first & 0x7F;
        if (width < 1 || width > 8)
            fail("bad BER length");
        length = readBig(bytes, position, width);
        position += std::size_t(width);
    }
    // Compared by subtraction, because adding a huge coded length to `position` could wrap around
    // and pass. `position` is never beyond the end here, so the difference can't wrap.
    if (length > bytes.size() - position)
        fail("KLV beyond the end");
    return {at, position, position + std::size_t(length), reinterpret_cast<const unsigned char*>(bytes.data() + at)};
}

bool isPartitionPack(const Klv& klv) { return std::equal(std::begin(partitionPrefix), std::end(partitionPrefix), klv.key) && klv.key[13] >= 2 && klv.key[13] <= 4; }
bool isPrimerPack(const Klv& klv) { return std::equal(std::begin(partitionPrefix), std::end(partitionPrefix), klv.key) && klv.key[13] == 0x05; }
bool isRandomIndexPack(const Klv& klv) { return std::equal(std::begin(partitionPrefix), std::end(partitionPrefix), klv.key) && klv.key[13] == 0x11; }
// Byte 7, the registry version, is left out of the comparison, so fill items match whichever
// version they carry.
bool isFill(const Klv& klv) { return klv.key[4] == 0x01 && klv.key[8] == 0x03 && klv.key[9] == 0x01 && klv.key[10] == 0x02 && klv.key[11] == 0x10; }
// A header metadata set of the structural model whose key has this byte 14 (2F Preface, 36
// material package).
bool isStructuralSet(const Klv& klv, unsigned char byte14)
{
    return klv.key[4] == 0x02 && klv.key[5] == 0x53 && klv.key[13] == 0x01 && klv.key[14] == byte14;
}

Bytes klv(const unsigned char* key, const Bytes& value)
{
    // The length is always written as 0x83 and three bytes, which makes key and length 20 bytes
    // together. The fill computation in `embedNrtDocument` counts on that fixed size.
    return Bytes(reinterpret_cast<const char*>(key), 16) + char(0x83) + big(value.size(), 3) + value;
}

Bytes localItem(std::uint16_t tag, const Bytes& value) { return big(tag, 2) + big(value.size(), 2) + value; }

// A local set's items as (tag, value) in coded order.
std::vector<std::pair<std::uint16_t, Bytes>> localItems(const Bytes& bytes, const Klv& set)
{
    std::vector<std::pair<std::uint16_t, Bytes>> items;
    // `readBig` checks only against the end of the file. A tag or length that runs over the end of
    // the set is caught by the test on `set.end`, since four bytes are added before comparing.
    for (std::size_t at = set.value; at < set.end;) {
        const auto tag = static_cast<std::uint16_t>(readBig(bytes, at, 2));
        const auto length = std::size_t(readBig(bytes, at + 2, 2));
        if (at + 4 + length > set.end)
            fail("local item beyond its set");
        items.emplace_back(tag, bytes.substr(at + 4, length));
        at += 4 + length;
    }
    return items;
}

// The set with one more element in the batch under `tag` (a batch of one when the tag is absent).
Bytes withBatchElement(const Bytes& bytes, const Klv& set, std::uint16_t tag, const Bytes& element)
{
    Bytes value;
    bool found = false;
    // The binding is a copy, so the batch can be changed in place without touching the source. All
    // items are written again in their old order, and `klv` then computes the new set length.
    for (auto [itemTag, itemValue] : localItems(bytes, set)) {
        if (itemTag == tag) {
            if (itemValue.size() < 8)
                fail("bad batch");
            // A batch is a 4-byte count, a 4-byte item size and the items. Two 16-byte track
            // references take 40 bytes; with a third the count becomes 3 and the value 56 bytes.
            writeBig(itemValue, 0, 4, readBig(itemValue, 0, 4) + 1);
            writeBig(itemValue, 4, 4, element.size());   // an empty batch may give its item size as 0
            itemValue += element;
            found = true;
        }
        value += localItem(itemTag, itemValue);
    }
    if (!found)
        value += localItem(tag, big(1, 4) + big(element.size(), 4) + element);
    return klv(set.key, value);
}

MXFUID newUid()
{
    platform::UuidBytes uuid{};
    if (!platform::newRandomUuid(uuid))
        fail("no UUID");
    MXFUID uid;
    std::copy(uuid.begin(), uuid.end(), uid.bytes.begin());
    return uid;
}

// Gives the new object its own instance UID and appends it to `objects`, so the order of the calls
// is the order in which the sets are later written.
template <typename T>
std::shared_ptr<T> make(std::vector<std::shared_ptr<MetadataRoot>>& objects)
{
    auto object = std::make_shared<T>();
    object->setInstanceUID(newUid());
    objects.push_back(object);
    return object;
}

} // namespace

std::shared_ptr<StaticTrack> makeNrtDocumentTrack(std::vector<std::shared_ptr<MetadataRoot>>& objects,
                                                  const std::string& document, unsigned char schemeVersion)
{
    // The track is made first because callers find it at the front of `objects`.
    auto track = make<StaticTrack>(objects);
    auto sequence = make<Sequence>(objects);
    auto segment = make<DMSegment>(objects);
    auto framework = make<TextBasedDMFramework>(objects);
    auto set = make<UTF8TextBasedSet>(objects);
    // The label is copied so that byte 11 can be replaced without altering the shared constant.
    KLVKey scheme = TEXT_BASED_DM_NON_REALTIME_METADATA_V2_0;
    scheme[11] = schemeVersion;
    set->setTextBasedMetadataPayloadSchemeID(scheme);
    set->setUTF8TextData(document);
    framework->setTextBasedObject(set);
    segment->setDMFramework(framework);
    segment->setDataDefinition(dmDataDefinition);
    sequence->setDataDefinition(dmDataDefinition);
    sequence->addComponent(segment);
    track->setSegment(sequence);
    return track;
}

std::string embedNrtDocument(const std::string& mxf, const std::string& document, unsigned char schemeVersion)
{
    // The KLVs must cover the file without gaps from byte 0: each one starts where the last ended,
    // so a run-in or trailing bytes that form no KLV make this fail.
    std::vector<Klv> klvs;
    for (std::size_t at = 0; at < mxf.size();) {
        klvs.push_back(readKlv(mxf, at));
        at = klvs.back().end;
    }
    if (klvs.empty() || !isPartitionPack(klvs[0]) || klvs[0].key[13] != 0x02)
        fail("no header partition pack at the start");
    const Klv& header = klvs[0];
    // A grid size of 0 is taken as 1; with 0 the loop that grows the header would never advance.
    const std::uint32_t kag = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, readBig(mxf, header.value + 4, 4)));
    const std::uint64_t oldHeaderBytes = readBig(mxf, header.value + 32, 8);

    std::size_t primerIndex = 1;
    while (primerIndex < klvs.size() && isFill(klvs[primerIndex]))
        ++primerIndex;
    if (primerIndex == klvs.size() || !isPrimerPack(klvs[primerIndex]))
        fail("no primer pack after the header partition pack");
    // The header byte count runs from the first byte of the primer pack, so fill between the
    // partition pack and the primer stays outside the region that is replaced.
    const std::size_t regionStart = klvs[primerIndex].start;
    const std::size_t regionEnd = regionStart + std::size_t(oldHeaderBytes);

    // The file's primer.
    const Klv& primer = klvs[primerIndex];
    std::map<KLVKey, std::uint16_t> tagOfKey;
    std::set<std::uint16_t> usedTags;
    Bytes primerEntries;
    const std::uint64_t primerCount = readBig(mxf, primer.value, 4);
    for (std::uint64_t i = 0; i < primerCount; ++i) {
        // Entries of 18 bytes, a 2-byte tag and a 16-byte key, follow the 8 bytes of count and
        // entry size. They are copied as they are, so the existing sets can keep their tags.
        const std::size_t at = primer.value + 8 + std::size_t(i) * 18;
        const auto tag = static_cast<std::uint16_t>(readBig(mxf, at, 2));
        const KLVKey key(reinterpret_cast<const unsigned char*>(mxf.data() + at + 2));   // version byte not compared
        tagOfKey.emplace(key, tag);
        usedTags.insert(tag);
        primerEntries += mxf.substr(at, 18);
    }
    std::uint64_t addedEntries = 0;

    // The objects of the document's DM track.
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    auto track = makeNrtDocumentTrack(objects, document, schemeVersion);
    track->setTrackID(0x4E5254);
    track->setTrackNumber(0);

    auto factory = createNALODefaultMetadataFactory();
    // Dynamic tags are handed out downwards from the top of the range.
    std::uint16_t nextDynamicTag = 0xFFFF;
    Bytes newSets;
    for (const auto& object : objects) {
        // The tags the factory would use for this object's type, turned round to look up by key.
        std::map<KLVKey, std::uint16_t> proposed;
        for (const auto& [tag, key] : factory->getSetPrimer(typeid(*object)))
            proposed.emplace(key, tag);
        const MXFPrimedSet coded = factory->code(object);
        Bytes value;
        Bytes instanceUid;
        for (const auto& [key, itemValue] : coded.items) {
            // A key already in the file's primer keeps that tag. Otherwise the factory's tag is
            // used if it has one and it is free, and failing that the highest free dynamic tag. If
            // the file already uses 0xFFFF for another key, the new one gets 0xFFFE. Recording the
            // tag at once lets later sets reuse it.
            auto known = tagOfKey.find(key);
            if (known == tagOfKey.end()) {
                auto wanted = proposed.find(key);
                std::uint16_t tag = wanted != proposed.end() ? wanted->second : 0;
                if (tag == 0 || usedTags.count(tag) != 0) {
                    while (usedTags.count(nextDynamicTag) != 0)
                        --nextDynamicTag;
                    tag = nextDynamicTag;
                }
                usedTags.insert(tag);
                known = tagOfKey.emplace(key, tag).first;
                primerEntries += big(tag, 2) + Bytes(reinterpret_cast<const char*>(key.data()), 16);
                ++addedEntries;
            }
            // The instance UID is collected apart from the other items so that it comes first in
            // the set, wherever the factory puts it.
            const Bytes item = localItem(known->second, Bytes(itemValue.begin(), itemValue.end()));
            (known->second == instanceUidTag ? instanceUid : value) += item;
        }
        newSets += klv(coded.key.data(), instanceUid + value);
    }

    // The header metadata again: primer, the sets with the Preface and the material package
    // extended, the new sets, then fill.
    const Bytes trackUid(reinterpret_cast<const char*>(track->getInstanceUID().bytes.data()), 16);
    const Bytes schemeLabel(reinterpret_cast<const char*>(TEXT_BASED_DM_SCHEME.data()), 16);
    // The primer has to list the added keys, or a reader couldn't resolve the tags in the new
    // sets.
    Bytes content = klv(primer.key, big(primerCount + addedEntries, 4) + big(18, 4) + primerEntries);
    bool preface = false, package = false;
    std::size_t index = primerIndex + 1;
    for (; index < klvs.size() && klvs[index].start < regionEnd; ++index) {
        const Klv& item = klvs[index];
        // Old fill is dropped here, which frees its room for the new sets; one fill item at the
        // end makes up the rest.
        if (isFill(item))
            continue;
        // Only the first Preface and the first material package are extended. Later ones are
        // copied unchanged.
        if (!preface && isStructuralSet(item, 0x2F)) {
            content += withBatchElement(mxf, item, dmSchemesTag, schemeLabel);
            preface = true;
        } else if (!package && isStructuralSet(item, 0x36)) {
            content += withBatchElement(mxf, item, tracksTag, trackUid);
            package = true;
        } else {
            content += mxf.substr(item.start, item.end - item.start);
        }
    }
    if (!preface || !package)
        fail("no Preface or material package");
    content += newSets;
    // Grow by whole KAGs, leaving room for a fill item when one is needed.
    std::uint64_t newHeaderBytes = oldHeaderBytes;
    // A remainder of 1 to 19 bytes can't hold a fill item's key and length. With a KAG of 512, an
    // old size of 4096 and 4090 bytes of content, 6 bytes are left over, so the header grows to
    // 4608 and gets a fill item of 518 bytes with a 498-byte value.
    while (newHeaderBytes < content.size() || (newHeaderBytes != content.size() && newHeaderBytes - content.size() < 20))
        newHeaderBytes += kag;
    if (newHeaderBytes > content.size()) {
        static constexpr unsigned char fillKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                                    0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
        content += klv(fillKey, Bytes(std::size_t(newHeaderBytes - content.size() - 20), '\0'));
    }
    // A whole number of KAGs, or 0 when the space of the old fill was enough.
    const std::uint64_t delta = newHeaderBytes - oldHeaderBytes;

    Bytes out = mxf.substr(0, regionStart) + content + mxf.substr(regionEnd);
    // Offsets in `klvs` refer to the input; what lies behind the header metadata is found `delta`
    // bytes later in `out`.
    const auto shifted = [&](std::size_t offset) { return offset >= regionEnd ? offset + std::size_t(delta) : offset; };
    // Zero stays zero: it stands for the header partition at the file's start or for a footer
    // offset that isn't filled in. Other partitions lie behind the header metadata, so their
    // offsets grow by the full `delta`.
    const auto move = [&](std::size_t at) {
        const std::uint64_t value = readBig(out, at, 8);
        if (value != 0)
            writeBig(out, at, 8, value + delta);
    };
    // The header partition pack lies before the replaced region, so its input offsets hold in
    // `out` too.
    writeBig(out, header.value + 32, 8, newHeaderBytes);
    move(header.value + 24);   // footer partition
    for (const Klv& item : klvs) {
        if (item.start < regionEnd)
            continue;
        const std::size_t value = shifted(item.value);
        if (isPartitionPack(item)) {
            move(value + 8);    // this partition
            move(value + 16);   // previous partition
            move(value + 24);   // footer partition
        } else if (isRandomIndexPack(item)) {
            // Each entry is a 4-byte stream ID and an 8-byte partition offset. The last 4 bytes
            // hold the pack's total length, which doesn't change and must not be read as part of
            // an entry.
            for (std::size_t at = value; at + 12 <= shifted(item.end) - 4; at += 12)
                move(at + 4);
        }
    }
    return out;
}

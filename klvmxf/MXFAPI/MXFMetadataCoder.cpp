// MXFMetadataCoder: header metadata written as a primer pack and local sets, and codePrimedSet.
#include <klvmxf/MXFMetadataCoder.h>

#include <cstdint>
#include <set>
#include <vector>

#include <klvmxf/KLVCoding.h>
#include <klvmxf/KLVFiller.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

namespace {

// The form every length field of the coder's output takes: four bytes.
constexpr unsigned char CODER_BER_FORM = 0x83;

// Preface Version of the first MXF revision whose header metadata puts the Preface on the KAG.
constexpr std::uint16_t KAG_ALIGNED_PREFACE_VERSION = 0x0103;

// A two-byte tag and its key, 18 bytes in all.
constexpr unsigned long long PRIMER_ENTRY_SIZE = 2 + KLVKey::SIZE;

// A BER item length below 128 fits the short form.
constexpr unsigned long long SHORT_FORM_LIMIT = 128;

// Sends the lowest octets bytes of value, most significant first; octets must not exceed 8. For
// 0x0102 in two octets the shifts are 8 and 0, giving 01 then 02.
void sendBigEndian(KLVHandler& handler, std::uint64_t value, unsigned octets)
{
    unsigned char bytes[8];
    for (unsigned i = 0; i < octets; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * (octets - 1 - i)));
    handler.value(bytes, octets);
}

// Has to agree with itemLengthOctets: 127 bytes take the one-byte form, 128 bytes the four-byte
// form.
unsigned char itemBERForm(std::size_t size) { return size < SHORT_FORM_LIMIT ? 0x01 : CODER_BER_FORM; }

// Tells how many bytes an item's length field will take, before anything is written. codePrimedSet
// sums these into the set length, so a mismatch with the form really used would make that length
// wrong.
unsigned itemLengthOctets(klvutil::LengthType lengthType, std::size_t size)
{
    if (lengthType == klvutil::BER_LENGTH)
        return size < SHORT_FORM_LIMIT ? 1 : 4;
    return klvutil::getFixedLengthOctets(lengthType);
}

// The keys of the coded items in writing order.
std::vector<KLVKey> itemOrder(MXFPrimedSet const& set)
{
    std::vector<KLVKey> order;
    // Holds all hinted keys, including those the set lacks, so that a repeated key is caught
    // either way.
    std::set<KLVKey> listed;
    auto const hint = set.items.find(MXF_PRIMED_SET_PROPERTIES_ORDER_HINT);
    if (hint != set.items.end()) {
        std::vector<KLVKey> hinted;
        mxfutil::internalize(hint->second, hinted);
        for (KLVKey const& key : hinted) {
            util::assertion_check(listed.insert(key).second, "no repeated properties in order hint");
            // A hint may name properties this set does not have; they are skipped, because
            // codePrimedSet looks up each returned key with at().
            if (key != NON_CODED_PROPERTY && set.items.count(key) != 0)
                order.push_back(key);
        }
    }
    // Items the hint did not name follow in the map's own order. Together with the hinted ones,
    // each coded item appears exactly once, which the length computed in codePrimedSet relies on.
    for (auto const& item : set.items)
        if (item.first != NON_CODED_PROPERTY && listed.count(item.first) == 0)
            order.push_back(item.first);
    return order;
}

} // namespace

// Output runs from the filler through the monitor to the target. The filler's initializer
// dereferences monitor_, so monitor_ has to be initialized first.
MXFMetadataCoder::MXFMetadataCoder(KLVHandler& target)
    : monitor_(std::make_unique<KLVMonitor>(target)), filler_(std::make_unique<KLVFiller>(*monitor_))
{
}

// Members go in reverse order: the filler, which sends into the monitor, before the monitor.
MXFMetadataCoder::~MXFMetadataCoder() = default;

// The calls must come as startMetadata, primer, the sets, endMetadata; state_ enforces this up to
// the sets.
void MXFMetadataCoder::startMetadata()
{
    util::assertion_check(state_ == State::IDLE, "before start");
    state_ = State::STARTED;
    filler_->setLocator(monitor_->getLocator());
    filler_->startStream(true);
    filler_->changeBERLengthForm(CODER_BER_FORM);
    filler_->setFill(KLVFiller::ALIGN, 0, 0);
    // Opens the filled item that alignPreface closes before the Preface, or endMetadata if no
    // Preface comes.
    filler_->startFilledItem();
}

void MXFMetadataCoder::endMetadata()
{
    filler_->setFill(KLVFiller::ALIGN, 0, 0);
    filler_->endFilledItem();
    state_ = State::IDLE;
    filler_->endStream(false);
}

// Accepted once per startMetadata. The entries are checked by insert before any byte of the pack
// is sent. The tags_ map is not cleared between streams here, so a key must keep its tag in later
// primers too.
void MXFMetadataCoder::primer(MXFPrimer const& entries)
{
    util::assertion_check(state_ == State::STARTED, "before primer");
    state_ = State::PRIMER_CODED;
    insert(tags_, entries);
    codePrimer(*filler_, entries);
}

bool MXFMetadataCoder::canHandle(KLVKey const&) { return true; }

void MXFMetadataCoder::handle(MXFPrimedSet const& set)
{
    util::assertion_check(state_ == State::PRIMER_CODED, "before primed set");
    // The fill has to go out ahead of the Preface, so this runs before the set is coded.
    if (set.key == PREFACE)
        alignPreface(set);
    codePrimedSet(*filler_, tags_, set, CODER_BER_FORM);
}

void MXFMetadataCoder::alignPreface(MXFPrimedSet const& preface)
{
    auto const version = preface.items.find(PREFACE__VERSION);
    // Without a Version, or with one below the limit such as 0x0102, the fill setting from
    // startMetadata stays in force; 0x0103 and above use kagSize_.
    if (version != preface.items.end()) {
        std::uint16_t number = 0;
        try {
            mxfutil::internalize(version->second, number);
            if (number >= KAG_ALIGNED_PREFACE_VERSION)
                filler_->setFill(KLVFiller::ALIGN, kagSize_, 0);
        } catch (util::assertion_failure const&) {
            // A Version that is not two bytes only costs the alignment.
        }
    }
    // Closing the item applies the setting chosen above. The setting is then reset and a new item
    // opened, so the KAG size affects only the place before the Preface and endMetadata has an
    // open item to close.
    filler_->endFilledItem();
    filler_->setFill(KLVFiller::ALIGN, 0, 0);
    filler_->startFilledItem();
}

void MXFMetadataCoder::codePrimer(KLVHandler& handler, MXFPrimer const& entries)
{
    // The 8 bytes are the batch header: entry count and entry size, four bytes each. Ten entries
    // give 18 * 10 + 8 = 188. A handler that declines the pack gets no values but still gets the
    // end call.
    if (handler.startFixedLengthPack(PRIMER, PRIMER_ENTRY_SIZE * entries.size() + 8)) {
        sendBigEndian(handler, entries.size(), 4);
        sendBigEndian(handler, PRIMER_ENTRY_SIZE, 4);
        for (MXFPrimerEntry const& entry : entries) {
            sendBigEndian(handler, entry.first, 2);
            handler.value(entry.second.data(), KLVKey::SIZE);
        }
    }
    handler.endFixedLengthPack(PRIMER);
}

// Tag and key must map one to one. An exact repeat of an entry passes; the same tag with another
// key, or the same key with another tag, fails the assertion.
void MXFMetadataCoder::insert(std::map<KLVKey, unsigned short>& tags, MXFPrimer const& entries)
{
    std::map<unsigned short, KLVKey> keys;
    for (MXFPrimerEntry const& entry : entries) {
        auto const [key, added] = keys.emplace(entry.first, entry.second);
        util::assertion_check(added || key->second == entry.second, "consistent primer tag -> key");
        auto const [tag, first] = tags.emplace(entry.second, entry.first);
        util::assertion_check(first || tag->second == entry.first, "consistent primer key -> tag");
    }
}

void codePrimedSet(KLVHandler& out, std::map<KLVKey, unsigned short> const& tags, MXFPrimedSet const& set,
                   unsigned char berForm)
{
    auto const [tagType, lengthType] = getKLVLocalItemType(set.key);
    util::assertion_check(tagType == klvutil::TWO_OCTET_TAG, "supported tag type");
    bool const berItems = lengthType == klvutil::BER_LENGTH;

    // The set length is sent ahead of the items, so it is summed first. With BER lengths, items of
    // 4 and 200 bytes count 2 + 1 + 4 and 2 + 4 + 200, together 213.
    unsigned long long length = 0;
    for (auto const& [key, value] : set.items)
        if (key != NON_CODED_PROPERTY)
            length += 2 + itemLengthOctets(lengthType, value.size()) + value.size();

    if (out.startLocalSet(set.key, length, klvutil::TWO_OCTET_TAG, lengthType)) {
        for (KLVKey const& key : itemOrder(set)) {
            auto const tag = tags.find(key);
            util::assertion_check(tag != tags.end(), "valid property key");
            std::vector<unsigned char> const& value = set.items.at(key);
            // The form is switched before each item so that its length field takes exactly the
            // bytes counted above.
            if (berItems)
                out.changeBERLengthForm(itemBERForm(value.size()));
            // An empty value is coded as an item of length 0, with no value call.
            if (out.startLocalItem(tag->second, value.size()) && !value.empty())
                out.value(value.data(), value.size());
            out.endLocalItem(tag->second);
        }
    }
    out.endLocalSet(set.key);
    // The last item may have left the short form in force; the caller's form is restored for the
    // lengths that follow the set.
    if (berItems)
        out.changeBERLengthForm(berForm);
}

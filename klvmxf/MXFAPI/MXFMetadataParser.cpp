// MXFMetadataParser: the primer pack and the local sets of one partition's header metadata.
#include <klvmxf/MXFMetadataParser.h>

#include <algorithm>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

namespace {

// Room taken ahead for the primer pack: the 8-byte batch header and 200 entries of 18 bytes, more
// than the format primer plus a writer's dynamic tags. A larger pack grows as its bytes arrive.
constexpr unsigned long long MAX_PRIMER_RESERVE = 8 + 18 * 200;

// MXF writes local item lengths in two bytes; BER item lengths are only called for when an item
// needs more than two bytes of length.
constexpr unsigned long long MAX_TWO_OCTET_ITEM_LENGTH = 0xFFFF;

// The return after the switch covers a value that is none of the enumerators.
char const* lengthTypeName(klvutil::LengthType type)
{
    switch (type) {
    case klvutil::BER_LENGTH: return "BER";
    case klvutil::ONE_OCTET_LENGTH: return "Fixed 1 byte";
    case klvutil::TWO_OCTET_LENGTH: return "Fixed 2 byte";
    case klvutil::FOUR_OCTET_LENGTH: return "Fixed 4 byte";
    }
    return "unknown";
}

// Gives two digits, high half first: 0x83 becomes "83" and 0x04 becomes "04".
std::string hexByte(unsigned char byte)
{
    static char const digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

} // namespace

MXFMetadataParser::MXFMetadataParser(MXFMetadataHandler& handler) : handler_(handler) {}

// Resets what an earlier stream left behind, so one parser can read several partitions in turn.
// The primer is emptied as well: tags from one partition do not carry over to the next.
void MXFMetadataParser::startStream(bool exact)
{
    MXFPrimedSetParser::startStream(exact);
    setState(State::AWAITING_PRIMER);
    primerBytes_.clear();
    primer_.clear();
    berLengthForm_ = 0x80;
    formAnnounced_ = false;
    handler_.startMetadata();
}

void MXFMetadataParser::endStream(bool stopped)
{
    MXFPrimedSetParser::endStream(stopped);
    handler_.endMetadata();
}

// Only records the form; startLocalSet judges it. If several forms arrive before a set, the last
// one counts.
void MXFMetadataParser::changeBERLengthForm(unsigned char form)
{
    berLengthForm_ = form;
    formAnnounced_ = true;
}

void MXFMetadataParser::warnLengthForm(char const* detail) const
{
    if (errorHandler() != nullptr)
        errorHandler()->warning(E_MXF_LENGTH_FORM, std::string("non-standard local item length type - ") + detail);
}

bool MXFMetadataParser::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                      klvutil::LengthType lengthType)
{
    // Clearing the flag limits this to one warning for each announced form, however many sets
    // follow under it.
    if (formAnnounced_ && berLengthForm_ != 0x83) {
        formAnnounced_ = false;
        if (errorHandler() != nullptr)
            errorHandler()->warning(E_MXF_LENGTH_FORM, "non-standard BER length form - 0x" + hexByte(berLengthForm_));
    }
    // Starts again for each set, since endLocalSet judges the largest item of that set alone.
    largestItemLength_ = 0;
    itemLengthType_ = lengthType;
    // One-byte and four-byte lengths can be reported at once, and two-byte lengths are the
    // expected case. BER has to wait for endLocalSet, when the item sizes are known.
    if (lengthType == klvutil::ONE_OCTET_LENGTH || lengthType == klvutil::FOUR_OCTET_LENGTH)
        warnLengthForm(lengthTypeName(lengthType));
    return MXFPrimedSetParser::startLocalSet(key, length, tagType, lengthType);
}

bool MXFMetadataParser::startLocalItem(unsigned int tag, unsigned long long length)
{
    largestItemLength_ = std::max(largestItemLength_, length);
    return MXFPrimedSetParser::startLocalItem(tag, length);
}

void MXFMetadataParser::endLocalSet(KLVKey const& key)
{
    // A BER set whose largest item is 65535 bytes could have used two-byte lengths and is
    // reported; one item of 65536 bytes justifies BER. A set without items is reported too, as its
    // largest length stays 0.
    if (itemLengthType_ == klvutil::BER_LENGTH && largestItemLength_ <= MAX_TWO_OCTET_ITEM_LENGTH)
        warnLengthForm(lengthTypeName(klvutil::BER_LENGTH));
    MXFPrimedSetParser::endLocalSet(key);
}

bool MXFMetadataParser::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    // Only the first primer pack of a stream is taken: once it has begun, the state never returns
    // to AWAITING_PRIMER before the next startStream.
    if (state() != State::AWAITING_PRIMER || key != PRIMER)
        return false;
    // The length is what the stream declares, so it is capped before memory is set aside for it. A
    // pack of 10 entries reserves 188 bytes, a huge declared length no more than 3608.
    primerBytes_.reserve(static_cast<std::size_t>(std::min(length, MAX_PRIMER_RESERVE)));
    setState(State::READING_PRIMER);
    return true;
}

void MXFMetadataParser::endFixedLengthPack(KLVKey const& key)
{
    if (state() == State::READING_PRIMER && key == PRIMER)
        finishPrimer();
}

void MXFMetadataParser::value(unsigned char const* bytes, unsigned long long size)
{
    // Outside the primer pack, the bytes belong to local set items, which the base class collects.
    if (state() != State::READING_PRIMER) {
        MXFPrimedSetParser::value(bytes, size);
        return;
    }
    // The pack may arrive in several pieces, so they are joined here and decoded only when it
    // ends.
    primerBytes_.insert(primerBytes_.end(), bytes, bytes + size);
}

// Turns the collected bytes into the tag table and then tells the handler. The table is filled
// before the handler is called, so getPrimer is already complete at that point.
void MXFMetadataParser::finishPrimer()
{
    MXFPrimer entries;
    try {
        mxfutil::internalize(primerBytes_, entries);
    } catch (util::assertion_failure const& failure) {
        mxfutil::raiseError(E_MXF_PRIMER_VALUE, "invalid primer value - ", failure, errorHandler());
        // An undecodable primer is replaced by the format's own, so that sets using the standard
        // tags can still be read.
        entries = getMXFFormatPrimer();
    }
    primerBytes_.clear();
    primerBytes_.shrink_to_fit();
    // Only reports: entries that differ from the format are still inserted and used.
    validate(entries, errorHandler());
    insert(primer_, entries, errorHandler());
    setState(State::READY);
    // The handler gets the entries as decoded, with any repeats or conflicts, while primer_ keeps
    // just the first key for each tag.
    handler_.primer(entries);
}

// Empty from startStream until finishPrimer has run.
std::map<unsigned short, KLVKey> const& MXFMetadataParser::getPrimer() const { return primer_; }

bool MXFMetadataParser::canHandle(KLVKey const& key) { return handler_.canHandle(key); }

void MXFMetadataParser::handle(MXFPrimedSet const& set) { handler_.handle(set); }

void MXFMetadataParser::handleUnknownTag(unsigned short tag)
{
    if (errorHandler() != nullptr)
        errorHandler()->error(E_MXF_ITEM_TAG, "tag missing in primer - " + mxfutil::tagText(tag));
}

// Checks each entry in both directions against the format's tables. A standard tag with another
// key is an error, because it changes what the tag means; a standard key under another tag is only
// a warning. Tags and keys the format does not list pass silently.
void MXFMetadataParser::validate(MXFPrimer const& entries, ErrorHandler* errorHandler)
{
    if (errorHandler == nullptr)
        return;
    auto const& formatKeys = getMXFFormatHandlerPrimer();
    auto const& formatTags = getMXFFormatCoderPrimer();
    for (MXFPrimerEntry const& entry : entries) {
        auto const key = formatKeys.find(entry.first);
        if (key != formatKeys.end() && key->second != entry.second)
            errorHandler->error(E_MXF_PRIMER_FORMAT_KEY,
                                "non-standard primer key - " + mxfutil::primerEntryText(entry));
        auto const tag = formatTags.find(entry.second);
        if (tag != formatTags.end() && tag->second != entry.first)
            errorHandler->warning(E_MXF_PRIMER_FORMAT_TAG,
                                  "non-standard primer tag - " + mxfutil::primerEntryText(entry));
    }
}

void MXFMetadataParser::insert(std::map<unsigned short, KLVKey>& primer, MXFPrimer const& entries,
                               ErrorHandler* errorHandler)
{
    // Keys already given a tag, to notice a key that comes again under another tag.
    std::map<KLVKey, unsigned short> tags;
    // Seeded from the existing table, so that conflicts with entries of earlier calls are noticed
    // too.
    for (auto const& [tag, key] : primer)
        tags.emplace(key, tag);
    for (MXFPrimerEntry const& entry : entries) {
        // The first key for a tag wins, as emplace does not overwrite. If 0x8001 stands for one
        // key and comes again with another, the error is reported and the first key stays.
        auto const [known, added] = primer.emplace(entry.first, entry.second);
        if (!added && known->second != entry.second && errorHandler != nullptr)
            errorHandler->error(E_MXF_PRIMER_CONSISTENT_KEY,
                                "inconsistent primer key - " + mxfutil::primerEntryText(entry));
        // A key under a second tag only draws a warning, since both tags are in the table and lead
        // to the same key.
        auto const [tag, first] = tags.emplace(entry.second, entry.first);
        if (!first && tag->second != entry.first && errorHandler != nullptr)
            errorHandler->warning(E_MXF_PRIMER_CONSISTENT_TAG,
                                  "inconsistent primer tag - " + mxfutil::primerEntryText(entry));
    }
}

// KLVElement and its seven codings: one KLV item read into events.
#include <klvmxf/KLVElement.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/Locator.h>
#include <util/assertion.h>

#include "KLVStreamIO.h"

namespace {

// Values go to handlers without a buffer of their own in pieces of at most this size.
constexpr unsigned long long VALUE_PIECE_SIZE = 65536;

// The opening octets of a SMPTE universal label. Checking them first catches a reader that has
// lost its place among the items.
constexpr unsigned char SMPTE_PREFIX[4] = {0x06, 0x0E, 0x2B, 0x34};

} // namespace

// The stream, handler, form and locator are shared with the caller and must outlive the element.
// Sharing the form by reference lets a change seen in one item carry over to the next.
KLVElement::KLVElement(KLVKey const& key, std::istream& in, KLVHandler& handler, unsigned char& form,
                       Locator const& locator, bool seekable)
    : key_(key), in_(in), handler_(handler), form_(form), locator_(locator), seekable_(seekable)
{
}

// Octet 4 selects the category, and for sets and packs the low three bits of octet 5 select the
// kind. The bits above them hold the codings of tags and lengths, which is why they are masked
// out: 0x53 & 0x07 is 3, a local set. Those upper bits are checked later, when the element is
// parsed.
std::unique_ptr<KLVElement> KLVElement::createKLVElement(KLVKey const& key, std::istream& in, KLVHandler& handler,
                                                         unsigned char& form, Locator const& locator, bool seekable)
{
    parse_check(std::equal(SMPTE_PREFIX, SMPTE_PREFIX + 4, key.data()), E_KLV_KEY, "invalid SMPTE key", key);
    switch (key[4]) {
    case 0x01: return std::make_unique<KLVIndividualItem>(key, in, handler, form, locator, seekable);
    case 0x03: return std::make_unique<KLVWrapper>(key, in, handler, form, locator, seekable);
    case 0x04: return std::make_unique<KLVLabel>(key, in, handler, form, locator, seekable);
    case 0x02:
        switch (key[5] & 0x07) {
        case 1: return std::make_unique<KLVUniversalSet>(key, in, handler, form, locator, seekable);
        case 3: return std::make_unique<KLVLocalSet>(key, in, handler, form, locator, seekable);
        case 4: return std::make_unique<KLVVariableLengthPack>(key, in, handler, form, locator, seekable);
        case 5: return std::make_unique<KLVFixedLengthPack>(key, in, handler, form, locator, seekable);
        default: break;
        }
        break;
    default: break;
    }
    parse_check(false, E_KLV_KEY, "unimplemented SMPTE KLV coding", key);
    return nullptr;
}

// Used for items inside a set. They share the parent's stream and state, and the raised depth lets
// universal sets limit their nesting.
std::unique_ptr<KLVElement> KLVElement::createKLVElement(KLVKey const& key) const
{
    auto element = createKLVElement(key, in_, handler_, form_, locator_, seekable_);
    element->depth_ = depth_ + 1;
    return element;
}

// A change of form is announced before the length is returned, and so before the start event that
// carries it. A writer thus already has the new form when it writes that length.
unsigned long long KLVElement::parseBERLength()
{
    auto const [length, form] = klvutil::parseBERLength(in_, nullptr);
    if (form != form_) {
        form_ = form;
        handler_.changeBERLengthForm(form);
    }
    return length;
}

// Tags have at most four octets, so the narrowing loses nothing.
unsigned int KLVElement::parseItemTag(klvutil::TagType type)
{
    return static_cast<unsigned int>(klvutil::impl::readBigEndian(in_, klvutil::getTagOctets(type)));
}

unsigned long long KLVElement::parseItemLength(klvutil::LengthType type)
{
    if (type == klvutil::BER_LENGTH)
        return parseBERLength();
    return klvutil::impl::readBigEndian(in_, klvutil::getFixedLengthOctets(type));
}

// The handler chooses which parts it gets. For a length of 100, an answer of offset 20 and size 30
// skips 20 octets, delivers 30 and asks again at 50; a refusal then skips the last 50. The whole
// value is consumed either way, and an empty value causes no question.
void KLVElement::parseValue(unsigned long long length)
{
    unsigned long long delivered = 0;
    std::vector<unsigned char> piece;
    while (delivered < length) {
        // These start as a proposal to take everything that is left; the handler may narrow it.
        unsigned long long offset = delivered;
        unsigned long long size = length - delivered;
        unsigned char* buffer = nullptr;
        if (!handler_.wantsValue(length, offset, size, buffer))
            break;
        // A chunk that neither skips nor takes anything would ask the same question forever.
        util::assertion_check(delivered <= offset && offset <= length && size <= length - offset
                                  && offset + size > delivered,
                              "valid chunk offset");
        if (offset > delivered)
            ignoreValue(offset - delivered);
        // A handler's own buffer is filled in one read, whatever the size, so it must have room
        // for size octets.
        if (buffer != nullptr) {
            klvutil::impl::readOctets(in_, buffer, size);
            handler_.value(buffer, size);
        } else {
            // One piece buffer for the whole value, never larger than a piece whatever the length claims.
            for (unsigned long long left = size; left > 0;) {
                unsigned long long const step = std::min(left, VALUE_PIECE_SIZE);
                // The buffer only grows, so a shorter last piece uses just its front. For 100000
                // octets the pieces are 65536 and 34464.
                if (piece.size() < step)
                    piece.resize(step);
                klvutil::impl::readOctets(in_, piece.data(), step);
                handler_.value(piece.data(), step);
                left -= step;
            }
        }
        delivered = offset + size;
    }
    if (delivered < length)
        ignoreValue(length - delivered);
}

void KLVElement::ignoreValue(unsigned long long length)
{
    // The length is unsigned but stream offsets are signed, so a very large skip is split into
    // steps that fit.
    constexpr unsigned long long maxStep = std::numeric_limits<std::streamoff>::max();
    while (length > 0) {
        unsigned long long const step = std::min(length, maxStep);
        if (seekable_) {
            in_.clear(in_.rdstate() & ~std::ios_base::eofbit);
            // A relative seek may land past the end of a file without failing; a skip that leaves
            // the data is a truncated item, so it fails here instead of ending the read quietly.
            std::streambuf* const buffer = in_.rdbuf();
            std::streampos const here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
            std::streampos const end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
            bool const inside = here != std::streampos(-1) && end != std::streampos(-1) && end >= here
                                && step <= static_cast<unsigned long long>(end - here);
            // Measuring moved the position to the end, so it is put back before the relative seek,
            // which would otherwise start from there.
            if (here != std::streampos(-1))
                buffer->pubseekpos(here, std::ios_base::in);
            if (inside)
                in_.seekg(static_cast<std::streamoff>(step), std::ios_base::cur);
            parse_check(inside && !in_.fail(), E_IOS_FAILURE, "unsuccessful seekg()");
        } else {
            in_.ignore(static_cast<std::streamsize>(step));
            // The number of octets taken decides the outcome here, since reaching the end of the
            // data exactly after the last octet is a complete skip. The end flag is then cleared,
            // or the next read would fail.
            bool const allTaken = static_cast<unsigned long long>(in_.gcount()) == step;
            if (allTaken && in_.eof())
                in_.clear(in_.rdstate() & ~std::ios_base::eofbit);
            parse_check(allTaken && !in_.fail(), E_IOS_FAILURE, "unsuccessful ignore()");
        }
        length -= step;
    }
}

// Turns a start event's answer into reading or skipping. Both ways consume exactly length octets,
// so the stream stands at the next item afterwards.
void KLVElement::valueOrSkip(bool wanted, unsigned long long length)
{
    if (wanted)
        parseValue(length);
    else
        ignoreValue(length);
}

long long KLVElement::locatorOffset() const { return std::streamoff(locator_.streampos()); }

// The start must come from an earlier locatorOffset() call. From 1000 to 1040 the result is 40.
unsigned long long KLVElement::consumedSince(long long s) const
{
    return static_cast<unsigned long long>(locatorOffset()) - static_cast<unsigned long long>(s);
}

// The end event follows a refused item as well, but not one whose reading throws.
void KLVIndividualItem::parse()
{
    unsigned long long const length = parseBERLength();
    valueOrSkip(handler().startIndividualItem(getKey(), length), length);
    handler().endIndividualItem(getKey());
}

void KLVFixedLengthPack::parse()
{
    unsigned long long const length = parseBERLength();
    valueOrSkip(handler().startFixedLengthPack(getKey(), length), length);
    handler().endFixedLengthPack(getKey());
}

// Labels carry no length and no value, so the answer to startLabel has nothing to decide and is
// dropped.
void KLVLabel::parse()
{
    handler().startLabel(getKey());
    handler().endLabel(getKey());
}

void KLVWrapper::parse()
{
    unsigned long long const length = parseBERLength();
    // Determined before the start event, so a wrapper with an invalid type octet is never
    // announced.
    bool const embedded = isDataEmbedded();
    valueOrSkip(handler().startWrapper(getKey(), length, embedded), length);
    handler().endWrapper(getKey());
}

bool KLVWrapper::isDataEmbedded() const { return isDataEmbedded(getKey()); }

bool KLVWrapper::isDataEmbedded(KLVKey const& key)
{
    // A key that is no wrapper at all is a caller's mistake and fails an assertion, while a bad
    // type octet comes from the data and is reported as a parse error.
    util::assertion_check(WRAPPER_MASK == key, "valid wrapper key");
    parse_check(key[5] == 0x01 || key[5] == 0x02, E_KLV_KEY, "invalid wrapper type", key[5]);
    return key[5] == 0x01;
}

void KLVUniversalSet::parse()
{
    unsigned long long const length = parseBERLength();
    if (handler().startUniversalSet(getKey(), length)) {
        // Each nested set adds another level of recursion, so the limit keeps the input from using
        // up the stack. A refused set is skipped without recursion and needs no limit.
        parse_check(nesting() < MAX_NESTING, E_KLV_KEY, "universal sets nested too deeply", getKey());
        // Taken after the key and length have been read, because the length counts the contents
        // only.
        long long const start = locatorOffset();
        while (consumedSince(start) < length) {
            unsigned char key[KLVKey::SIZE];
            klvutil::impl::readOctets(input(), key, sizeof key);
            // Items in a universal set carry full keys, so each one is a complete element and may
            // itself be a set or pack.
            createKLVElement(KLVKey(key))->parse();
        }
        // An item reaching past the end of the set is noticed only after it has been read: with a
        // set length of 40, items of 25 and 25 octets end the loop at 50 and fail here.
        parse_check(consumedSince(start) == length, E_KLV_LENGTH, "incorrect universal set length");
    } else {
        ignoreValue(length);
    }
    handler().endUniversalSet(getKey());
}

klvutil::TagType KLVLocalSet::tagType() const { return getKLVLocalItemType(getKey()).first; }
klvutil::LengthType KLVLocalSet::lengthType() const { return getKLVLocalItemType(getKey()).second; }

void KLVLocalSet::parse()
{
    unsigned long long const length = parseBERLength();
    // Both codings come from the key and are settled before the start event, so a key with an
    // unsupported coding is never announced.
    auto const [tags, lengths] = getKLVLocalItemType(getKey());
    if (handler().startLocalSet(getKey(), length, tags, lengths)) {
        long long const start = locatorOffset();
        while (consumedSince(start) < length) {
            unsigned int const tag = parseItemTag(tags);
            // Read directly after the tag, since this is the order in the stream. A BER length
            // here may also change the shared form.
            unsigned long long const itemLength = parseItemLength(lengths);
            valueOrSkip(handler().startLocalItem(tag, itemLength), itemLength);
            handler().endLocalItem(tag);
        }
        // Tags and length fields count towards the set length as well as values. With two octets
        // for each, items of 3 and 0 octets need a length of 11.
        parse_check(consumedSince(start) == length, E_KLV_LENGTH, "incorrect local set length");
    } else {
        ignoreValue(length);
    }
    handler().endLocalSet(getKey());
}

klvutil::LengthType KLVVariableLengthPack::lengthType() const { return getVariableLengthItemType(getKey()); }

// Valid octets are 0x04, 0x24, 0x44 and 0x64, which give the enum values 0 to 3, so the cast
// relies on the numbering of LengthType. An octet such as 0x0C passes the masked test in
// createKLVElement but is refused here.
klvutil::LengthType KLVVariableLengthPack::getVariableLengthItemType(KLVKey const& key)
{
    util::assertion_check(SET_OR_PACK_MASK == key, "valid variable length pack key");
    unsigned char const octet = key[5];
    bool const valid = octet >= 0x04 && (octet - 0x04) % 32 == 0 && octet - 0x04 < 128;
    parse_check(valid, E_KLV_KEY, "invalid variable length pack type", octet);
    return static_cast<klvutil::LengthType>((octet - 0x04) / 32);
}

void KLVVariableLengthPack::parse()
{
    unsigned long long const length = parseBERLength();
    // Evaluated before the start event, so an invalid pack type ends the read without announcing
    // the pack.
    klvutil::LengthType const lengths = lengthType();
    if (handler().startVariableLengthPack(getKey(), length, lengths)) {
        long long const start = locatorOffset();
        // There is no item count to go by; the pack ends when its length is used up, and an empty
        // pack sends no item events.
        while (consumedSince(start) < length) {
            unsigned long long const itemLength = parseItemLength(lengths);
            valueOrSkip(handler().startVariableLengthItem(itemLength), itemLength);
            handler().endVariableLengthItem();
        }
        parse_check(consumedSince(start) == length, E_KLV_LENGTH, "incorrect variable length pack length");
    } else {
        ignoreValue(length);
    }
    handler().endVariableLengthPack(getKey());
}

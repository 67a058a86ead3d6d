// GenericKLVWriter: turns KLV events into KLV bytes on an output stream.
#include <klvmxf/GenericKLVWriter.h>

#include <algorithm>
#include <limits>

#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVFillItemKey.h>
#include <util/assertion.h>

// Octets go to the stream as the events arrive, with nothing buffered or patched afterwards. Each
// start event therefore has to announce the final length, and the value and item events that
// follow must supply exactly that many octets. The stream is held by reference and must outlive
// the writer.
GenericKLVWriter::GenericKLVWriter(std::ostream& out) : out_(out) {}

void GenericKLVWriter::setLocator(Locator const&) {}

void GenericKLVWriter::startStream(bool exact)
{
    util::assertion_check(!started_, "has not started");
    util::assertion_check(exact, "unbuffered output is possible");
    // The value 0xFF marks the fill item mode as not yet determined, so every new run asks the
    // stream again at its first fill item.
    fillItemKeyMode_ = 0xFF;
    started_ = true;
}

void GenericKLVWriter::endStream(bool)
{
    util::assertion_check(started_, "has started");
    started_ = false;
}

// The form stays in force for all later BER lengths until the next change. It is 0x01 for the
// short form or the first octet of a long form, such as 0x83 for three length octets. The upper
// limit of eight octets is checked only when a length is written.
void GenericKLVWriter::changeBERLengthForm(unsigned char form)
{
    util::assertion_check(form == 0x01 || form > 0x80, "valid form");
    form_ = form;
}

bool GenericKLVWriter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return writeKeyAndLength(checkFillItemKey(key), length);
}

void GenericKLVWriter::endIndividualItem(KLVKey const&) {}

// A label consists of its key alone, so no length field follows.
bool GenericKLVWriter::startLabel(KLVKey const& key)
{
    util::assertion_check(started_, "has started");
    writeKey(key);
    return true;
}

void GenericKLVWriter::endLabel(KLVKey const&) {}

bool GenericKLVWriter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return writeKeyAndLength(key, length);
}

void GenericKLVWriter::endUniversalSet(KLVKey const&) {}

bool GenericKLVWriter::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                     klvutil::LengthType lengthType)
{
    util::assertion_check(started_, "has started");
    // The codings must match those encoded in the key, since a reader derives them from the key
    // and would otherwise split the items wrongly.
    util::assertion_check(getKLVLocalItemType(key) == std::make_pair(tagType, lengthType),
                          "correct local item type and length");
    writeKeyAndLength(key, length);
    // Kept for the startLocalItem calls that follow, which carry neither coding.
    tagType_ = tagType;
    lengthType_ = lengthType;
    return true;
}

void GenericKLVWriter::endLocalSet(KLVKey const&) {}

bool GenericKLVWriter::startLocalItem(unsigned int tag, unsigned long long length)
{
    util::assertion_check(started_, "has started");
    writeItemTag(tag);
    writeItemLength(length);
    return true;
}

void GenericKLVWriter::endLocalItem(unsigned int) {}

bool GenericKLVWriter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    return writeKeyAndLength(key, length);
}

void GenericKLVWriter::endFixedLengthPack(KLVKey const&) {}

bool GenericKLVWriter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                               klvutil::LengthType lengthType)
{
    writeKeyAndLength(key, length);
    // Local sets and variable length packs share this field, so the coding of the latest start
    // event applies to the items after it.
    lengthType_ = lengthType;
    return true;
}

void GenericKLVWriter::endVariableLengthPack(KLVKey const&) {}

bool GenericKLVWriter::startVariableLengthItem(unsigned long long length)
{
    util::assertion_check(started_, "has started");
    writeItemLength(length);
    return true;
}

void GenericKLVWriter::endVariableLengthItem() {}

bool GenericKLVWriter::startWrapper(KLVKey const& key, unsigned long long length, bool)
{
    return writeKeyAndLength(key, length);
}

void GenericKLVWriter::endWrapper(KLVKey const&) {}

// Leaving the references untouched accepts the proposed chunk: KLVElement offers all that remains
// and, with no buffer given, delivers it in pieces.
bool GenericKLVWriter::wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&)
{
    return true;
}

void GenericKLVWriter::value(unsigned char const* bytes, unsigned long long size)
{
    util::assertion_check(started_, "has started");
    writeOctets(bytes, size);
}

void GenericKLVWriter::writeBERLength(unsigned long long length)
{
    klvutil::writeBERLength(out_, length, form_);
}

void GenericKLVWriter::writeItemTag(unsigned int tag)
{
    unsigned const octets = klvutil::getTagOctets(tagType_);
    // Shifting a 32-bit tag by 32 bits would be undefined, so a four-octet tag skips the test; it
    // fits in any case. With two octets, 0x3C0A passes and 0x13C0A fails.
    if (octets < 4)
        util::assertion_check((tag >> (8 * octets)) == 0, "enough octets");
    writeBigEndian(tag, octets);
}

void GenericKLVWriter::writeItemLength(unsigned long long length)
{
    if (lengthType_ == klvutil::BER_LENGTH) {
        writeBERLength(length);
        return;
    }
    unsigned const octets = klvutil::getFixedLengthOctets(lengthType_);
    util::assertion_check((length >> (8 * octets)) == 0, "enough octets");
    writeBigEndian(length, octets);
}

// The stream's mode is looked up once per run, at the first fill item. Mode 0 leaves the key as it
// came; another mode replaces octet 7, so all fill items of a run follow the same mode.
KLVKey GenericKLVWriter::checkFillItemKey(KLVKey const& key)
{
    if (key != FILL_ITEM)
        return key;
    if (fillItemKeyMode_ == 0xFF)
        fillItemKeyMode_ = getKLVFillItemKeyMode(out_);
    if (fillItemKeyMode_ == 0)
        return key;
    KLVKey versioned = key;
    versioned[7] = fillItemKeyMode_;
    return versioned;
}

bool GenericKLVWriter::writeKeyAndLength(KLVKey const& key, unsigned long long length)
{
    util::assertion_check(started_, "has started");
    writeKey(key);
    writeBERLength(length);
    return true;
}

void GenericKLVWriter::writeKey(KLVKey const& key)
{
    writeOctets(key.data(), KLVKey::SIZE);
}

// Sizes are unsigned 64-bit values but write() takes a signed count, so larger blocks are split. A
// size of zero writes nothing.
void GenericKLVWriter::writeOctets(unsigned char const* octets, unsigned long long size)
{
    constexpr unsigned long long maxStep = std::numeric_limits<std::streamsize>::max();
    while (size > 0) {
        unsigned long long const step = std::min(size, maxStep);
        out_.write(reinterpret_cast<char const*>(octets), static_cast<std::streamsize>(step));
        util::assertion_check(out_.good(), "successful write()");
        octets += step;
        size -= step;
    }
}

// The most significant octet comes first: 0x1234 in four octets gives 00 00 12 34. The buffer
// limits octets to eight.
void GenericKLVWriter::writeBigEndian(unsigned long long value, unsigned octets)
{
    unsigned char bytes[8];
    for (unsigned i = 0; i < octets; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * (octets - 1 - i)));
    writeOctets(bytes, octets);
}

// VerifyingKLVHandler: compares KLV events with the keys and lengths of existing KLV data.
#include <klvmxf/VerifyingKLVHandler.h>

#include <limits>
#include <string>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVElement.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/KLVTeller.h>
#include <klvmxf/Locator.h>
#include <util/assertion.h>

#include "KLVStreamIO.h"

namespace {

// Checks that an input stream already holds the KLV items a producer's events describe, comparing
// keys and lengths but not values. Outside a group, an item's start event reads the next key and
// length from the input, and a difference throws. Between startGroup and endGroup, start events
// read nothing: they go to the group handler, and their sizes are added up. endGroup then parses
// that many octets of input, offering the items found to the same group handler while counting the
// total down to zero. The announced BER length form affects these sizes and checks, so it must be
// set before the items it covers.
constexpr unsigned long long LABEL_LENGTH = std::numeric_limits<unsigned long long>::max();
// Largest value of the signed group count, held unsigned for comparison with item sizes. The count
// is signed so that -1 can mark an overrun.
constexpr unsigned long long MAX_GROUP_LENGTH = std::numeric_limits<long long>::max();

// Receives the events of the input items being compared; only a change of form is of interest.
class ElementKLVHandler : public DullKLVHandler {
public:
    // An element reports a form only when it differs from the shared form byte, here the announced
    // form, so the call itself proves a mismatch.
    void changeBERLengthForm(unsigned char) override
    {
        throw VerifyingKLVHandler::exception("Unexpected BER length form");
    }
};

// A constant position is enough for VerifyingKLVElement, which reads a length and skips the value
// without measuring any set or pack.
class NullLocator : public Locator {
public:
    std::streampos const& streampos() const override { return position_; }

private:
    std::streampos const position_{0};
};

ElementKLVHandler& elementHandler()
{
    static ElementKLVHandler handler;
    return handler;
}

NullLocator const& nullLocator()
{
    static NullLocator const locator;
    return locator;
}

// Octets of a whole item: the key, and for all but a label its length field and value. Lengths
// come from data, so the sum stops at the largest group length instead of overflowing.
unsigned long long itemSize(unsigned long long length, unsigned char form)
{
    // The largest unsigned value marks a label because 0 is a real length, that of an item with an
    // empty value.
    if (length == LABEL_LENGTH)
        return KLVKey::SIZE;
    // With form 0x83 the length field takes 4 octets, so an item of length 100 counts as 16 + 4 +
    // 100 = 120.
    unsigned long long const header = KLVKey::SIZE + klvutil::getBERLengthFieldOctets(form);
    return length > MAX_GROUP_LENGTH - header ? MAX_GROUP_LENGTH : header + length;
}

std::string keyText(KLVKey const& key) { return klvutil::impl::keyText(key); }

// One input item: its length must be the one announced; the value is skipped.
class VerifyingKLVElement : public KLVElement {
public:
    VerifyingKLVElement(KLVKey const& key, std::istream& in, unsigned char& form, unsigned long long expected)
        : KLVElement(key, in, elementHandler(), form, nullLocator(), true), expected_(expected)
    {
    }

    void parse() override
    {
        // A different form already throws inside this call: length 100 in short form fails when
        // 0x83 was announced, although the number is the same.
        unsigned long long const length = parseBERLength();
        if (length != expected_)
            throw VerifyingKLVHandler::exception("Unexpected KLV length, expected " + std::to_string(expected_)
                                                 + ", actual " + std::to_string(length));
        // Skipping the value leaves the input at the next key, where the following verifyKLVItem
        // starts reading.
        ignoreValue(length);
    }

private:
    unsigned long long expected_;
};

// A refusal here concerns an item found in the input, so it throws the handler's exception; a
// refused item from the producer fails an assertion instead.
void checkItem(bool accepted, std::string const& kind, KLVKey const& key)
{
    if (!accepted)
        throw VerifyingKLVHandler::exception("Unexpected " + kind + " in group with KLV Key" + keyText(key));
}

// Lets the group handler accept each input item of a group and counts its octets down.
class GroupValidatorFilter : public DullKLVFilter {
public:
    // The form is copied and then follows the input, while groupLength stays a reference so that
    // the loop in endGroup sees the countdown.
    GroupValidatorFilter(KLVHandler& groupHandler, unsigned char form, long long& groupLength)
        : DullKLVFilter(groupHandler), form_(form), groupLength_(groupLength)
    {
    }

    // Returned by reference because elements share the form byte with their caller; countDown thus
    // works with the form the elements use.
    unsigned char& form() { return form_; }

    void changeBERLengthForm(unsigned char form) override
    {
        DullKLVFilter::changeBERLengthForm(form);
        // The change arrives before the item's start event, so countDown already uses the new size
        // of the length field.
        form_ = form;
    }

    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        // The group handler is asked first, so a refused item throws before the count changes.
        checkItem(DullKLVFilter::startIndividualItem(key, length), "individual item", key);
        return countDown(length);
    }

    bool startLabel(KLVKey const& key) override
    {
        checkItem(DullKLVFilter::startLabel(key), "label", key);
        return countDown(LABEL_LENGTH);
    }

    bool startUniversalSet(KLVKey const& key, unsigned long long length) override
    {
        checkItem(DullKLVFilter::startUniversalSet(key, length), "universal set", key);
        return countDown(length);
    }

    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        checkItem(DullKLVFilter::startLocalSet(key, length, tagType, lengthType), "local set", key);
        return countDown(length);
    }

    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        checkItem(DullKLVFilter::startFixedLengthPack(key, length), "fixed length pack", key);
        return countDown(length);
    }

    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override
    {
        checkItem(DullKLVFilter::startVariableLengthPack(key, length, lengthType), "variable length pack", key);
        return countDown(length);
    }

    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override
    {
        checkItem(DullKLVFilter::startWrapper(key, length, dataEmbedded), "wrapper", key);
        return countDown(length);
    }

private:
    // Always false: the element skips the item's contents.
    bool countDown(unsigned long long length)
    {
        // With 120 octets left, an item of 120 gives 0 and one of 121 gives -1. endGroup parses
        // items only while the count is above zero, so the cast below starts from a positive
        // value.
        unsigned long long const size = itemSize(length, form_);
        // An item larger than what is left makes the count negative, which ends the group.
        groupLength_ = size > static_cast<unsigned long long>(groupLength_) ? -1
                                                                             : groupLength_ - static_cast<long long>(size);
        return false;
    }

    unsigned char form_;
    long long& groupLength_;
};

} // namespace

VerifyingKLVHandler::VerifyingKLVHandler(std::istream& in, KLVHandler* streamHandler)
    : in_(in), streamHandler_(streamHandler)
{
}

// The producer's locator is not used; endGroup gives its elements the locator of its own
// KLVTeller.
void VerifyingKLVHandler::setLocator(Locator const&) {}

void VerifyingKLVHandler::startStream(bool exact)
{
    if (streamHandler_ != nullptr)
        streamHandler_->startStream(exact);
}

void VerifyingKLVHandler::endStream(bool stopped)
{
    if (streamHandler_ != nullptr)
        streamHandler_->endStream(stopped);
}

// The group handler is not told of this form; it only enters the item sizes and the check of the
// input's length fields.
void VerifyingKLVHandler::changeBERLengthForm(unsigned char form) { form_ = form; }

bool VerifyingKLVHandler::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // The call inside the check is what passes the item on, so it must remain if the check
    // changes. Refusing an announced item is a contract violation of the caller, not a difference
    // in the data.
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startIndividualItem(key, length), "valid group item");
    verifyKLVItem(key, length);
    // Declines the contents, since the key and length are all that is compared.
    return false;
}

void VerifyingKLVHandler::endIndividualItem(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endIndividualItem(key);
}

bool VerifyingKLVHandler::startLabel(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startLabel(key), "valid group item");
    verifyKLVItem(key, LABEL_LENGTH);
    return false;
}

void VerifyingKLVHandler::endLabel(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endLabel(key);
}

bool VerifyingKLVHandler::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startUniversalSet(key, length), "valid group item");
    verifyKLVItem(key, length);
    return false;
}

void VerifyingKLVHandler::endUniversalSet(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endUniversalSet(key);
}

bool VerifyingKLVHandler::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                        klvutil::LengthType lengthType)
{
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startLocalSet(key, length, tagType, lengthType), "valid group item");
    verifyKLVItem(key, length);
    return false;
}

void VerifyingKLVHandler::endLocalSet(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endLocalSet(key);
}

bool VerifyingKLVHandler::startLocalItem(unsigned int, unsigned long long)
{
    // Local set starts return false, so a producer that honours this sends no local items.
    util::assertion_check(false, "expected local item");
    return false;
}

void VerifyingKLVHandler::endLocalItem(unsigned int) {}

bool VerifyingKLVHandler::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startFixedLengthPack(key, length), "valid group item");
    verifyKLVItem(key, length);
    return false;
}

void VerifyingKLVHandler::endFixedLengthPack(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endFixedLengthPack(key);
}

bool VerifyingKLVHandler::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                                  klvutil::LengthType lengthType)
{
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startVariableLengthPack(key, length, lengthType), "valid group item");
    verifyKLVItem(key, length);
    return false;
}

void VerifyingKLVHandler::endVariableLengthPack(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endVariableLengthPack(key);
}

bool VerifyingKLVHandler::startVariableLengthItem(unsigned long long)
{
    util::assertion_check(false, "expected variable length item");
    return false;
}

void VerifyingKLVHandler::endVariableLengthItem() {}

bool VerifyingKLVHandler::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    if (groupHandler_ != nullptr)
        util::assertion_check(groupHandler_->startWrapper(key, length, dataEmbedded), "valid group item");
    verifyKLVItem(key, length);
    return false;
}

void VerifyingKLVHandler::endWrapper(KLVKey const& key)
{
    if (groupHandler_ != nullptr)
        groupHandler_->endWrapper(key);
}

bool VerifyingKLVHandler::wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&)
{
    return false;
}

void VerifyingKLVHandler::value(unsigned char const*, unsigned long long) {}

void VerifyingKLVHandler::startGroup(KLVHandler& groupHandler)
{
    util::assertion_check(groupHandler_ == nullptr, "not in group");
    // Kept by address: the group handler must live until endGroup has finished with it.
    groupHandler_ = &groupHandler;
}

void VerifyingKLVHandler::endGroup()
{
    util::assertion_check(groupHandler_ != nullptr, "in group");
    KLVHandler& groupHandler = *groupHandler_;
    // Leaves group mode before reading, so a failure in the input does not keep the group open.
    groupHandler_ = nullptr;

    GroupValidatorFilter filter(groupHandler, form_, groupLength_);
    KLVTeller teller(in_, filter);
    // An empty group has a count of zero and reads nothing.
    while (groupLength_ > 0) {
        unsigned char key[KLVKey::SIZE];
        klvutil::impl::readOctets(in_, key, sizeof key);
        // The teller passes the events on to the filter, whose start methods lower groupLength_;
        // without that the loop would not end by count.
        KLVElement::createKLVElement(KLVKey(key), in_, teller, filter.form(), teller.getLocator(), true)->parse();
    }
    // A negative count means the last item reached past the announced total. Zero also readies the
    // count for the next group, as startGroup does not reset it.
    if (groupLength_ != 0)
        throw exception("incorrect group byte count");
}

void VerifyingKLVHandler::verifyKLVItem(KLVKey const& key, unsigned long long length)
{
    // Inside a group no key is compared here; which items fit, and in what order, is left to the
    // group handler.
    if (groupHandler_ != nullptr) {
        unsigned long long const size = itemSize(length, form_);
        // Comparing with the remaining room keeps the sum from overflowing: two items of 120
        // octets give 240, while a sum beyond the limit stays at the limit.
        groupLength_ = size > MAX_GROUP_LENGTH - static_cast<unsigned long long>(groupLength_)
                           ? static_cast<long long>(MAX_GROUP_LENGTH)
                           : groupLength_ + static_cast<long long>(size);
        return;
    }

    unsigned char octets[KLVKey::SIZE];
    klvutil::impl::readOctets(in_, octets, sizeof octets);
    KLVKey const actual(octets);
    // Key equality ignores octet 7, the version, so keys differing only there count as equal.
    if (actual != key)
        throw exception("Unexpected KLV Key, expected " + keyText(key) + ", actual " + keyText(actual));
    // A label ends with its key; reading a length here would consume the start of the next item.
    if (length == LABEL_LENGTH)
        return;
    // Passing form_ itself lets the element compare the input's form with the announced one.
    VerifyingKLVElement(actual, in_, form_, length).parse();
}

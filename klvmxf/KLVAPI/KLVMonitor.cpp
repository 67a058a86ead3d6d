// KLVMonitor: the output position computed from the lengths in the events.
#include <klvmxf/KLVMonitor.h>

#include <limits>

#include <util/assertion.h>

namespace {

// Derives the current output position from event lengths instead of asking a stream, and offers it
// to the next handler through locator_. Start events add the octets of key, tag and length field;
// pending_ then holds the value octets not yet accounted for. wantsValue and value move octets
// from pending_ to the position, and the end event adds whatever is left, so skipped values count
// too. The BER length form must be reported before the first item that has a BER length field.
unsigned long long lessSaturated(unsigned long long a, unsigned long long b) { return a > b ? a - b : 0; }

} // namespace

KLVMonitor::MonitoredLocator& KLVMonitor::MonitoredLocator::operator+=(unsigned long long octets)
{
    // Lengths come from the data; a corrupt one must not overflow the offset, so it stops at the
    // largest offset, which no real stream reaches.
    constexpr auto maxOffset = std::numeric_limits<std::streamoff>::max();
    std::streamoff const offset = position_;
    // A negative offset is left as it is; otherwise the room left is compared before adding, so
    // the sum itself cannot overflow.
    std::streamoff const next = (offset < 0 || octets > static_cast<unsigned long long>(maxOffset - offset))
                                    ? (offset < 0 ? offset : maxOffset)
                                    : offset + static_cast<std::streamoff>(octets);
    position_ = std::streampos(next);
    return *this;
}

KLVHandler& KLVMonitor::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}

void KLVMonitor::setStartPosition(std::streampos const& position)
{
    // The octets counted so far are kept: with start 0 and position 100, a new start of 1000 gives
    // 1100. Moving the start back to 400 then gives 500.
    std::streamoff const moved = std::streamoff(position) - std::streamoff(start_);
    if (moved >= 0)
        locator_ += static_cast<unsigned long long>(moved);
    else
        locator_.reset(std::streampos(std::streamoff(locator_.streampos()) + moved));
    start_ = std::streampos(std::streamoff(position));
}

void KLVMonitor::reset() { locator_.reset(start_); }

unsigned char KLVMonitor::getBERLengthOctets() const
{
    // Zero means that no form has been reported, since changeBERLengthForm stores at least 1.
    util::assertion_check(berLengthOctets_ != 0, "BER length form has been reported");
    return berLengthOctets_;
}

void KLVMonitor::closeItem()
{
    // Clearing pending_ matters for nesting: after its last item has closed, the end of a set or
    // pack adds nothing more.
    advance(pending_);
    pending_ = 0;
}

// The incoming locator is ignored, because startStream hands out this object's own one.
void KLVMonitor::setLocator(Locator const&) {}

void KLVMonitor::startStream(bool exact)
{
    // Positions are sums of reported lengths, so they hold only if the events match the octets
    // exactly.
    util::assertion_check(exact, "accurate monitoring is possible");
    getKLVHandler().setLocator(locator_);
    getKLVHandler().startStream(exact);
    pending_ = 0;
}

void KLVMonitor::endStream(bool stopped)
{
    advance(pending_);
    pending_ = 0;
    getKLVHandler().endStream(stopped);
}

void KLVMonitor::changeBERLengthForm(unsigned char form)
{
    // A long form such as 0x83 takes one leading octet plus three, so 4; a form without the top
    // bit takes 1.
    berLengthOctets_ = (form & 0x80) != 0 ? (form & 0x7F) + 1 : 1;
    // Within a set or pack whose items have BER lengths, the new form applies to the following
    // items as well.
    if (itemLengthsAreBER_)
        itemLengthOctets_ = berLengthOctets_;
    getKLVHandler().changeBERLengthForm(form);
}

bool KLVMonitor::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // Advancing first lets the handler see where the value begins: from 100 with a 4-octet length
    // field, that is 120.
    advance(16 + berLengthOctets_);
    bool const result = getKLVHandler().startIndividualItem(key, length);
    // Stored whatever the handler answered, so a declined value is still counted when the item
    // ends.
    pending_ = length;
    return result;
}

void KLVMonitor::endIndividualItem(KLVKey const& key)
{
    closeItem();
    getKLVHandler().endIndividualItem(key);
}

bool KLVMonitor::startLabel(KLVKey const& key)
{
    // A label is a key alone, with no length or value, so pending_ stays untouched.
    advance(16);
    return getKLVHandler().startLabel(key);
}

void KLVMonitor::endLabel(KLVKey const& key) { getKLVHandler().endLabel(key); }

bool KLVMonitor::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    advance(16 + berLengthOctets_);
    bool const result = getKLVHandler().startUniversalSet(key, length);
    pending_ = length;
    return result;
}

void KLVMonitor::endUniversalSet(KLVKey const& key)
{
    closeItem();
    getKLVHandler().endUniversalSet(key);
}

bool KLVMonitor::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                               klvutil::LengthType lengthType)
{
    advance(16 + berLengthOctets_);
    tagOctets_ = static_cast<unsigned char>(klvutil::getTagOctets(tagType));
    itemLengthsAreBER_ = lengthType == klvutil::BER_LENGTH;
    // These sizes serve every local item of the set: 2-octet tags with 2-octet lengths make
    // startLocalItem add 4.
    itemLengthOctets_ = itemLengthsAreBER_ ? berLengthOctets_
                                           : static_cast<unsigned char>(klvutil::getFixedLengthOctets(lengthType));
    bool const result = getKLVHandler().startLocalSet(key, length, tagType, lengthType);
    // The first local item replaces this with its own length, so the set's length counts only when
    // no items are reported.
    pending_ = length;
    return result;
}

void KLVMonitor::endLocalSet(KLVKey const& key)
{
    closeItem();
    // Keeps later form changes from altering the item length size once the set is over.
    itemLengthsAreBER_ = false;
    getKLVHandler().endLocalSet(key);
}

bool KLVMonitor::startLocalItem(unsigned int tag, unsigned long long length)
{
    advance(tagOctets_ + itemLengthOctets_);
    bool const result = getKLVHandler().startLocalItem(tag, length);
    pending_ = length;
    return result;
}

void KLVMonitor::endLocalItem(unsigned int tag)
{
    closeItem();
    getKLVHandler().endLocalItem(tag);
}

bool KLVMonitor::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    advance(16 + berLengthOctets_);
    bool const result = getKLVHandler().startFixedLengthPack(key, length);
    pending_ = length;
    return result;
}

void KLVMonitor::endFixedLengthPack(KLVKey const& key)
{
    closeItem();
    getKLVHandler().endFixedLengthPack(key);
}

bool KLVMonitor::startVariableLengthPack(KLVKey const& key, unsigned long long length, klvutil::LengthType lengthType)
{
    advance(16 + berLengthOctets_);
    itemLengthsAreBER_ = lengthType == klvutil::BER_LENGTH;
    itemLengthOctets_ = itemLengthsAreBER_ ? berLengthOctets_
                                           : static_cast<unsigned char>(klvutil::getFixedLengthOctets(lengthType));
    bool const result = getKLVHandler().startVariableLengthPack(key, length, lengthType);
    pending_ = length;
    return result;
}

void KLVMonitor::endVariableLengthPack(KLVKey const& key)
{
    closeItem();
    itemLengthsAreBER_ = false;
    getKLVHandler().endVariableLengthPack(key);
}

bool KLVMonitor::startVariableLengthItem(unsigned long long length)
{
    // Pack items have a length field but no tag.
    advance(itemLengthOctets_);
    bool const result = getKLVHandler().startVariableLengthItem(length);
    pending_ = length;
    return result;
}

void KLVMonitor::endVariableLengthItem()
{
    closeItem();
    getKLVHandler().endVariableLengthItem();
}

bool KLVMonitor::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    advance(16 + berLengthOctets_);
    bool const result = getKLVHandler().startWrapper(key, length, dataEmbedded);
    pending_ = length;
    return result;
}

void KLVMonitor::endWrapper(KLVKey const& key)
{
    closeItem();
    getKLVHandler().endWrapper(key);
}

bool KLVMonitor::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                            unsigned char*& buffer)
{
    // The handler may raise offset to skip octets. With 1000 pending, moving it from 0 to 200
    // advances by 200 and leaves 800.
    unsigned long long const before = offset;
    bool const result = getKLVHandler().wantsValue(length, offset, size, buffer);
    unsigned long long const skipped = lessSaturated(offset, before);
    advance(skipped);
    if (pending_ == 0 && size != 0)
        util::assertion_check(result, "wants value for unknown length");
    else
        pending_ = lessSaturated(pending_, skipped);
    return result;
}

void KLVMonitor::value(unsigned char const* bytes, unsigned long long size)
{
    // During this call the handler sees the position behind these octets.
    advance(size);
    getKLVHandler().value(bytes, size);
    pending_ = lessSaturated(pending_, size);
}

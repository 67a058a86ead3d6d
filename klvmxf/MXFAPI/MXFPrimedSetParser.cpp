// MXFPrimedSetParser: local sets with two-byte tags collected into primed sets.
#include <klvmxf/MXFPrimedSetParser.h>

#include <algorithm>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

namespace {

// Room taken ahead for an item's value: one piece of the KLV reader. A longer item grows as its
// pieces arrive, so a length field alone never sizes an allocation.
constexpr unsigned long long MAX_ITEM_RESERVE = 65536;

// Without a locator the position is -1, the same value a set's end position has until the set is
// complete.
std::streampos positionOf(Locator const* locator)
{
    return locator != nullptr ? locator->streampos() : std::streampos(-1);
}

} // namespace

void MXFPrimedSetParser::setLocator(Locator const& locator) { locator_ = &locator; }

void MXFPrimedSetParser::setErrorHandler(ErrorHandler& errorHandler) { errorHandler_ = &errorHandler; }

void MXFPrimedSetParser::startStream(bool)
{
    // The previous stream must have been closed by endStream, which also drops the locator.
    util::assertion_check(state_ == State::IDLE, "before start");
    state_ = State::READY;
}

void MXFPrimedSetParser::endStream(bool)
{
    state_ = State::IDLE;
    locator_ = nullptr;
    item_ = nullptr;
}

bool MXFPrimedSetParser::startLocalSet(KLVKey const& key, unsigned long long, klvutil::TagType tagType,
                                       klvutil::LengthType)
{
    if (tagType != klvutil::TWO_OCTET_TAG)
        return false;
    // A set that begins while an accepted one is still open fails this check. A declined set
    // leaves the state at READY, so its endLocalSet returns early.
    util::assertion_check(state_ == State::READY, "before primed set");
    handled_ = canHandle(key);
    if (!handled_)
        return false;
    set_.key = key;
    // set_ is reused from set to set, so items of the previous one must go first.
    set_.items.clear();
    set_.startPosition = positionOf(locator_);
    set_.endPosition = std::streampos(-1);
    item_ = nullptr;
    state_ = State::IN_SET;
    return true;
}

bool MXFPrimedSetParser::startLocalItem(unsigned int tag, unsigned long long length)
{
    util::assertion_check(state_ == State::IN_SET, "in primed set");
    // Cleared before the tag is looked up, so that value() cannot append to the preceding item
    // after this one is declined.
    item_ = nullptr;
    auto const shortTag = static_cast<unsigned short>(tag);
    auto const& primer = getPrimer();
    auto const found = primer.find(shortTag);
    if (found == primer.end()) {
        handleUnknownTag(shortTag);
        return false;
    }
    // Items are stored under what the primer maps the tag to, so two tags mapped to the same key
    // count as a repeat. The first value is kept; the repeat is reported and skipped.
    auto const [item, added] = set_.items.try_emplace(found->second);
    if (!added) {
        if (errorHandler_ != nullptr)
            errorHandler_->error(E_MXF_ITEM_UNIQUE, "unexpected repeated property - " + mxfutil::tagText(shortTag));
        return false;
    }
    // A length of 20 reserves 20 bytes, one of 1000000 reserves 65536.
    item->second.reserve(static_cast<std::size_t>(std::min(length, MAX_ITEM_RESERVE)));
    item_ = &item->second;
    return true;
}

void MXFPrimedSetParser::endLocalSet(KLVKey const&)
{
    if (state_ != State::IN_SET)
        return;
    // The state is reset before handle() is called, so the parser is ready for the next set even
    // if handle() throws.
    state_ = State::READY;
    item_ = nullptr;
    if (!handled_)
        return;
    set_.endPosition = positionOf(locator_);
    handle(set_);
}

bool MXFPrimedSetParser::wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&)
{
    return true;
}

void MXFPrimedSetParser::value(unsigned char const* bytes, unsigned long long size)
{
    util::assertion_check(state_ == State::IN_SET && item_ != nullptr, "in primed set");
    // Pieces are appended in order of arrival, so a value delivered in several calls ends up
    // whole.
    item_->insert(item_->end(), bytes, bytes + size);
}

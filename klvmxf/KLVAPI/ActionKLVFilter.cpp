// ActionKLVFilter: passes every event on between preAction() and postAction().
#include <klvmxf/ActionKLVFilter.h>

#include <type_traits>

namespace {

// Runs the hooks around one event and returns its result; postAction is skipped when the event throws.
template <typename Event>
auto around(ActionKLVFilter& filter, Event&& event)
{
    // The event runs only once preAction has returned, so an exception from that hook keeps the
    // event from the next handler altogether.
    filter.preAction();
    // Void events need a branch of their own because a void result cannot be stored in a variable;
    // the untaken branch is discarded for each event type.
    if constexpr (std::is_void_v<decltype(event())>) {
        event();
        filter.postAction();
    } else {
        // Holding the result lets postAction run after the event but before the caller sees the
        // answer. The hook has no access to this value and cannot change it.
        auto result = event();
        filter.postAction();
        return result;
    }
}

} // namespace

// The qualified call to DullKLVFilter bypasses virtual dispatch. Without the qualifier the lambda
// would call this override again and recurse without end. The same holds for each event below.
void ActionKLVFilter::startStream(bool exact)
{
    around(*this, [&] { DullKLVFilter::startStream(exact); });
}

void ActionKLVFilter::endStream(bool stopped)
{
    around(*this, [&] { DullKLVFilter::endStream(stopped); });
}

void ActionKLVFilter::changeBERLengthForm(unsigned char form)
{
    around(*this, [&] { DullKLVFilter::changeBERLengthForm(form); });
}

// The hooks enclose the start event alone, not the item up to its end event. An item that
// KLVElement reads with one accepted piece of value gives four pairs of hook calls: start,
// wantsValue, value and end.
bool ActionKLVFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return around(*this, [&] { return DullKLVFilter::startIndividualItem(key, length); });
}

void ActionKLVFilter::endIndividualItem(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endIndividualItem(key); });
}

bool ActionKLVFilter::startLabel(KLVKey const& key)
{
    return around(*this, [&] { return DullKLVFilter::startLabel(key); });
}

void ActionKLVFilter::endLabel(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endLabel(key); });
}

bool ActionKLVFilter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return around(*this, [&] { return DullKLVFilter::startUniversalSet(key, length); });
}

void ActionKLVFilter::endUniversalSet(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endUniversalSet(key); });
}

bool ActionKLVFilter::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                    klvutil::LengthType lengthType)
{
    return around(*this, [&] { return DullKLVFilter::startLocalSet(key, length, tagType, lengthType); });
}

void ActionKLVFilter::endLocalSet(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endLocalSet(key); });
}

bool ActionKLVFilter::startLocalItem(unsigned int tag, unsigned long long length)
{
    return around(*this, [&] { return DullKLVFilter::startLocalItem(tag, length); });
}

void ActionKLVFilter::endLocalItem(unsigned int tag)
{
    around(*this, [&] { DullKLVFilter::endLocalItem(tag); });
}

bool ActionKLVFilter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    return around(*this, [&] { return DullKLVFilter::startFixedLengthPack(key, length); });
}

void ActionKLVFilter::endFixedLengthPack(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endFixedLengthPack(key); });
}

bool ActionKLVFilter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                              klvutil::LengthType lengthType)
{
    return around(*this, [&] { return DullKLVFilter::startVariableLengthPack(key, length, lengthType); });
}

void ActionKLVFilter::endVariableLengthPack(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endVariableLengthPack(key); });
}

bool ActionKLVFilter::startVariableLengthItem(unsigned long long length)
{
    return around(*this, [&] { return DullKLVFilter::startVariableLengthItem(length); });
}

void ActionKLVFilter::endVariableLengthItem()
{
    around(*this, [&] { DullKLVFilter::endVariableLengthItem(); });
}

bool ActionKLVFilter::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    return around(*this, [&] { return DullKLVFilter::startWrapper(key, length, dataEmbedded); });
}

void ActionKLVFilter::endWrapper(KLVKey const& key)
{
    around(*this, [&] { DullKLVFilter::endWrapper(key); });
}

// Capture by reference is essential here: offset, size and buffer are also outputs, and what the
// next handler writes to them must reach the caller. These changes are already in place when
// postAction runs.
bool ActionKLVFilter::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                                 unsigned char*& buffer)
{
    return around(*this, [&] { return DullKLVFilter::wantsValue(length, offset, size, buffer); });
}

// One pair of hook calls is made for each delivered piece, not for each value. KLVElement delivers
// 100000 octets without a handler buffer as 65536 and 34464, so the hooks run twice here.
void ActionKLVFilter::value(unsigned char const* bytes, unsigned long long size)
{
    around(*this, [&] { DullKLVFilter::value(bytes, size); });
}

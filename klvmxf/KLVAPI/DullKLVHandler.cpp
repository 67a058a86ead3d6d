// DullKLVHandler: ignores every event and declines every item's contents.
#include <klvmxf/DullKLVHandler.h>

// Serves as a base for handlers that override just the events they need. With these defaults
// KLVElement skips the contents of an item after its start event and still sends the end event, so
// sets and packs produce no events for their inner items.
void DullKLVHandler::setLocator(Locator const&) {}
void DullKLVHandler::startStream(bool) {}
void DullKLVHandler::endStream(bool) {}
void DullKLVHandler::changeBERLengthForm(unsigned char) {}
bool DullKLVHandler::startIndividualItem(KLVKey const&, unsigned long long) { return false; }
void DullKLVHandler::endIndividualItem(KLVKey const&) {}
bool DullKLVHandler::startLabel(KLVKey const&) { return false; }
void DullKLVHandler::endLabel(KLVKey const&) {}
bool DullKLVHandler::startUniversalSet(KLVKey const&, unsigned long long) { return false; }
void DullKLVHandler::endUniversalSet(KLVKey const&) {}
bool DullKLVHandler::startLocalSet(KLVKey const&, unsigned long long, klvutil::TagType, klvutil::LengthType)
{
    return false;
}
void DullKLVHandler::endLocalSet(KLVKey const&) {}
bool DullKLVHandler::startLocalItem(unsigned int, unsigned long long) { return false; }
void DullKLVHandler::endLocalItem(unsigned int) {}
bool DullKLVHandler::startFixedLengthPack(KLVKey const&, unsigned long long) { return false; }
void DullKLVHandler::endFixedLengthPack(KLVKey const&) {}
bool DullKLVHandler::startVariableLengthPack(KLVKey const&, unsigned long long, klvutil::LengthType) { return false; }
void DullKLVHandler::endVariableLengthPack(KLVKey const&) {}
bool DullKLVHandler::startVariableLengthItem(unsigned long long) { return false; }
void DullKLVHandler::endVariableLengthItem() {}
bool DullKLVHandler::startWrapper(KLVKey const&, unsigned long long, bool) { return false; }
void DullKLVHandler::endWrapper(KLVKey const&) {}
// Overriding a start method to return true is not enough to receive data from KLVElement: this
// refusal makes it skip the whole value.
bool DullKLVHandler::wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&)
{
    return false;
}
// KLVCoder calls value() after an accepted start without asking wantsValue() first, so this empty
// body can be reached even with the refusal above.
void DullKLVHandler::value(unsigned char const*, unsigned long long) {}

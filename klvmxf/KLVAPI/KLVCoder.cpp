// KLVCoder: event sequences of individual items, local sets and packs held in memory.
#include <klvmxf/KLVCoder.h>

#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVElement.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVKey.h>

namespace {

// Octets of one item length field in the given coding and BER form.
unsigned itemLengthOctets(klvutil::LengthType type, unsigned char form)
{
    // BER items depend on the form, while the fixed codings ignore it.
    if (type == klvutil::BER_LENGTH)
        return klvutil::getBERLengthFieldOctets(form);
    return klvutil::getFixedLengthOctets(type);
}

} // namespace

// The end event is sent whether or not the handler accepts the item, as in the other methods here.
// The last parameter has no name because the handler, not this method, encodes the item's length.
void KLVCoder::codeIndividualItem(KLVHandler& handler, KLVKey const& key, unsigned char const* data,
                                  unsigned long long size, unsigned char)
{
    if (handler.startIndividualItem(key, size))
        handler.value(data, size);
    handler.endIndividualItem(key);
}

// The set length must be known before the first item is sent, so the items are gone through twice.
// For BER item lengths, form has to be the one the handler writes with; no changeBERLengthForm is
// sent here, and another width would make the announced length wrong.
void KLVCoder::codeLocalSet(KLVHandler& handler, KLVKey const& key,
                            std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items,
                            unsigned char form)
{
    auto const [tagType, lengthType] = getKLVLocalItemType(key);
    unsigned long long const overhead = klvutil::getTagOctets(tagType) + itemLengthOctets(lengthType, form);
    unsigned long long setLength = 0;
    // With two-octet tags and two-octet lengths the overhead is 4, so items of 3 and 0 octets give
    // 7 + 4 = 11.
    for (auto const& item : items)
        setLength += overhead + item.second.size();
    if (handler.startLocalSet(key, setLength, tagType, lengthType)) {
        for (auto const& [tag, value] : items) {
            // The start event comes first in the condition so that an empty item is still
            // announced; only its value call is left out.
            if (handler.startLocalItem(tag, value.size()) && !value.empty())
                handler.value(value.data(), value.size());
            handler.endLocalItem(tag);
        }
    }
    handler.endLocalSet(key);
}

void KLVCoder::codeFixedLengthPack(KLVHandler& handler, KLVKey const& key, std::vector<unsigned char> const& bytes,
                                   unsigned char)
{
    if (handler.startFixedLengthPack(key, bytes.size()) && !bytes.empty())
        handler.value(bytes.data(), bytes.size());
    handler.endFixedLengthPack(key);
}

// Elements have no tag, so each adds just its length field. In BER form 0x83, elements of 5 and 0
// octets give (4 + 5) + 4 = 13 octets.
void KLVCoder::codeVariableLengthPack(KLVHandler& handler, KLVKey const& key,
                                      std::vector<std::vector<unsigned char>> const& elements, unsigned char form)
{
    klvutil::LengthType const lengthType = KLVVariableLengthPack::getVariableLengthItemType(key);
    unsigned long long const overhead = itemLengthOctets(lengthType, form);
    unsigned long long packLength = 0;
    for (auto const& element : elements)
        packLength += overhead + element.size();
    if (handler.startVariableLengthPack(key, packLength, lengthType)) {
        for (auto const& element : elements) {
            if (handler.startVariableLengthItem(element.size()) && !element.empty())
                handler.value(element.data(), element.size());
            // Sent for refused and empty elements too, so every start has its end.
            handler.endVariableLengthItem();
        }
    }
    handler.endVariableLengthPack(key);
}

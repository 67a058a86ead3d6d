// MXFGCSystemCoder: system items as local sets and packs with four-octet BER lengths.
#include <klvmxf/MXFGCSystemCoder.h>

#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVHandler.h>

namespace {

// Writes each system item to output_ as soon as its gathered values arrive, and accepts every key.
// Each method announces the length form to the output before KLVCoder codes the item, and both are
// given this one constant so that they agree. No state is kept here between items, so the methods
// can be called in any order.
constexpr unsigned char FOUR_OCTET_FORM = 0x83;

} // namespace

bool MXFGCSystemCoder::wantsSystem(KLVKey const&) { return true; }

void MXFGCSystemCoder::systemLocalSet(KLVKey const& key,
                                      std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    output_.changeBERLengthForm(FOUR_OCTET_FORM);
    KLVCoder::codeLocalSet(output_, key, items, FOUR_OCTET_FORM);
}

void MXFGCSystemCoder::systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value)
{
    output_.changeBERLengthForm(FOUR_OCTET_FORM);
    KLVCoder::codeFixedLengthPack(output_, key, value, FOUR_OCTET_FORM);
}

void MXFGCSystemCoder::systemVariableLengthPack(KLVKey const& key,
                                                std::vector<std::vector<unsigned char>> const& values)
{
    output_.changeBERLengthForm(FOUR_OCTET_FORM);
    KLVCoder::codeVariableLengthPack(output_, key, values, FOUR_OCTET_FORM);
}

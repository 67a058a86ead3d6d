// KLVCoder: the complete event sequences of constructs held in memory, for any KLVHandler.
#pragma once

#include <utility>
#include <vector>

class KLVHandler;
class KLVKey;

// The form argument is the BER length form in which the receiving chain writes length fields. It
// only serves to compute set and pack lengths and is not announced: callers send
// changeBERLengthForm themselves before coding. Contract: a BER-coded set or pack needs a form of
// 0x01 or 0x81..0x88 ("valid BER length form", "long form").
class KLVCoder {
public:
    // value(data, size) after a true start, also when size is 0.
    static void codeIndividualItem(KLVHandler& handler, KLVKey const& key, unsigned char const* data,
                                   unsigned long long size, unsigned char form);
    // Items (tag, value) in vector order, tag and length coded as octet 5 of the key says.
    static void codeLocalSet(KLVHandler& handler, KLVKey const& key,
                             std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items,
                             unsigned char form);
    static void codeFixedLengthPack(KLVHandler& handler, KLVKey const& key, std::vector<unsigned char> const& bytes,
                                    unsigned char form);
    static void codeVariableLengthPack(KLVHandler& handler, KLVKey const& key,
                                       std::vector<std::vector<unsigned char>> const& elements, unsigned char form);
};

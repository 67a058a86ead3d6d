// AVCParser: access units, parameter sets and picture order counts of an H.264 byte stream.
#include "essence/AVCParser.h"

#include <util/assertion.h>

struct AVCParser::AVCSliceHeader {
};

AVCParser::AVCParser() = default;
AVCParser::~AVCParser() = default;

void AVCParser::parseAccessUnit(bit_stream&, std::unique_ptr<AVCSequenceParameterSet>&,
                                std::unique_ptr<AVCPictureParameterSet>&, AVCAccessUnitInfo&, std::vector<int>&)
{
    util::assertion_check(false, "valid AVC access unit");
}

AVCElementBitStream::AVCElementBitStream(const std::uint8_t* first, const std::uint8_t* last)
    : AVCParser::bit_stream(first, last) {}

bool AVCElementBitStream::find(std::uint32_t pattern, std::uint32_t mask)
{
    return AVCParser::bit_stream::find(pattern, mask);
}

// The scaling lists of the AVC Intra classes and the check of an SPS's lists against them.
#include "essence/AVCIntraScalingLists.h"

#include <iterator>

#include "essence/AVCBitstreamValidator.h"
#include "essence/AVCParser.h"

namespace {

// delta_scale sequences, as the list codes them. None brings the next scale to 0 (their scales run
// from 16 to 96), so a list that the stream ends early never matches.

// Intra Cb and Cr 4x4.
constexpr std::int8_t CHROMA_CLASS_50[16] = {8, 6, 0, 6, 0, 0, 12, 0, 0, 0, 4, 0, 0, 4, 0, 12};
constexpr std::int8_t CHROMA_720[16] = {8, 5, 0, 6, 0, 0, 7, 0, 0, 0, 7, 0, 0, 5, 0, 8};
constexpr std::int8_t CHROMA_1080[16] = {8, 4, 0, 6, 0, 0, 6, 0, 0, 0, 6, 0, 0, 6, 0, 6};

// Intra Y 8x8.
constexpr std::int8_t LUMA_CLASS_50_FRAME[64] = {
    8, 2, 0, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 3,  //
    0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,  //
    0, 0, 0, 0, 45, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, //
    0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 3, 0, 3,  //
};
constexpr std::int8_t LUMA_CLASS_50_FIELD[64] = {
    8, 2, 0, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3, 6,          //
    -3, -3, 0, 0, -3, 3, 0, 3, 0, 0, 3, 48, 6, -6, -3, -45,  //
    0, -3, 0, 0, 3, 0, 0, 45, 0, 6, 3, 3, -6, -3, -3, 0,     //
    -45, 45, 0, 3, 3, 6, 0, -6, -3, 0, 3, 3, 6, 0, -6, 9,    //
};
constexpr std::int8_t LUMA_720_FRAME[64] = {
    8, 2, 0, 1, 0, 0, 2, -2, 0, 2, 1, -1, 0, 0, 1, 2,    //
    -2, 0, 0, 0, 2, 2, -2, -2, 0, 0, 2, 2, 6, -6, -2, -1, //
    0, 1, 2, 6, 0, -6, -2, 0, 0, 2, 6, 0, -6, -1, 0, 1,   //
    6, 2, -8, 0, 0, 8, 0, 0, 0, 0, 2, 0, 0, 2, 0, 4,      //
};
constexpr std::int8_t LUMA_1080_FRAME[64] = {
    8, 2, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1,  //
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,  //
    0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0,  //
    0, 6, 0, 0, 0, 0, 17, 0, 0, 0, 4, 0, 0, 5, 0, 4, //
};
constexpr std::int8_t LUMA_FIELD[64] = {
    8, 3, -1, 0, 1, 1, 3, -1, -2, -1, 1, 0, 3, 1, 0, 2,        //
    0, -2, -1, -1, 0, 0, 1, 1, 2, 0, 6, 0, 10, -6, -4, 0,      //
    -6, -2, -1, -1, 1, 1, 2, 6, 4, 0, 6, 21, -21, -6, -4, -6,  //
    -2, 2, 6, 4, 23, 4, 0, -4, -17, -6, 6, 17, 9, 0, -9, 13,   //
};

template <std::size_t N>
AVCIntraDeltaScales scales(const std::int8_t (&values)[N])
{
    return {values, N};
}

// Lists 0 to 7; which of them the classes transmit.
constexpr bool LIST_TRANSMITTED[8] = {false, true, true, false, false, false, true, false};
const char* const LIST_FLAG_NAMES[8] = {
    "seq_scaling_list_present_flag[ 0 ]", "seq_scaling_list_present_flag[ 1 ]", "seq_scaling_list_present_flag[ 2 ]",
    "seq_scaling_list_present_flag[ 3 ]", "seq_scaling_list_present_flag[ 4 ]", "seq_scaling_list_present_flag[ 5 ]",
    "seq_scaling_list_present_flag[ 6 ]", "seq_scaling_list_present_flag[ 7 ]",
};

bool isAVCIntraClass(unsigned avcIntraClass)
{
    return avcIntraClass == 50 || avcIntraClass == 100 || avcIntraClass == 200;
}

} // namespace

AVCIntraDeltaScales expectedAVCIntraDeltaScales(unsigned list, unsigned avcIntraClass, bool fullFrame,
                                                std::int64_t frameHeight)
{
    if (!isAVCIntraClass(avcIntraClass))
        return {};
    const bool class50 = avcIntraClass == 50;
    if (list == 1 || list == 2) {
        if (class50)
            return scales(CHROMA_CLASS_50);
        return frameHeight == 720 ? scales(CHROMA_720) : scales(CHROMA_1080);
    }
    if (list == 6) {
        if (class50)
            return fullFrame ? scales(LUMA_CLASS_50_FRAME) : scales(LUMA_CLASS_50_FIELD);
        if (!fullFrame)
            return scales(LUMA_FIELD);
        return frameHeight == 720 ? scales(LUMA_720_FRAME) : scales(LUMA_1080_FRAME);
    }
    return {};
}

void checkAVCIntraScalingLists(AVCSequenceParameterSet const& sps, unsigned avcIntraClass, bool fullFrame,
                               std::int64_t frameHeight, std::set<std::string>& reportedNames,
                               ErrorHandler* errorHandler)
{
    for (unsigned list = 0; list < std::size(LIST_TRANSMITTED); ++list) {
        // The parser reads a flag and a list for each of the 8 (or 12) lists; a shorter record
        // counts as lists not transmitted.
        const bool present = list < sps.seq_scaling_list_present_flag.size() && sps.seq_scaling_list_present_flag[list];
        bool pass = present == LIST_TRANSMITTED[list];
        reportUnexpectedValue(pass, LIST_FLAG_NAMES[list], reportedNames, errorHandler);
        if (!present || list >= sps.deltaScales.size())
            continue;
        const AVCIntraDeltaScales expected = expectedAVCIntraDeltaScales(list, avcIntraClass, fullFrame, frameHeight);
        if (expected.values == nullptr)
            continue;
        // A list that stopped early passes position by position but ends before its size: that is
        // a mismatch too, as no expected sequence stops early.
        const auto& stored = sps.deltaScales[list];
        bool listPass = stored.size() == expected.count;
        for (std::size_t i = 0; listPass && i < stored.size(); ++i)
            listPass = stored[i] == expected.values[i];
        reportUnexpectedValue(listPass, "delta_scale", reportedNames, errorHandler);
    }
}

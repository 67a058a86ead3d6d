// AVCIntraScalingLists: the scaling lists that the AVC Intra classes transmit, and their check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class ErrorHandler;
struct AVCSequenceParameterSet;

// The delta_scale values, in coding order, that an AVC Intra class transmits for one scaling list:
// lists 1 and 2 (Intra Cb and Cr 4x4) and list 6 (Intra Y 8x8). `values` is null when the list,
// the class (50, 100 or 200) or the layout selects nothing.
struct AVCIntraDeltaScales {
    const std::int8_t* values = nullptr;
    std::size_t count = 0;
};
[[nodiscard]] AVCIntraDeltaScales expectedAVCIntraDeltaScales(unsigned list, unsigned avcIntraClass, bool fullFrame,
                                                              std::int64_t frameHeight);

// The scaling-list rows of the AVC Intra parameter checks, for an SPS whose
// seq_scaling_matrix_present_flag is set: lists 1, 2 and 6 transmitted and the others not, and the
// three transmitted lists equal to what the class, the layout and the frame height (twice the
// display height for fields) call for. Each mismatch is one "unexpected <name> value" warning,
// once per name through reportedNames; all lists share the name "delta_scale".
void checkAVCIntraScalingLists(AVCSequenceParameterSet const& sps, unsigned avcIntraClass, bool fullFrame,
                               std::int64_t frameHeight, std::set<std::string>& reportedNames,
                               ErrorHandler* errorHandler);

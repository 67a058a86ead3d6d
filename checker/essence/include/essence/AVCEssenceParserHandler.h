// AVCEssenceParserHandler: the receiver of the access units that the AVC essence parser reads.
#pragma once

#include <cstddef>
#include <vector>

#include <essence/AVCAccessUnit.h>

class AVCEssenceParserHandler {
public:
    virtual ~AVCEssenceParserHandler() = default;

    // Once per parsed picture element. secondDelimiterFound: the bytes 00 00 01 09 followed the
    // first access unit inside the element. `second` and secondNalUnitTypes are filled only when the
    // element was parsed as two fields; otherwise its pointers are null, its info zero and the list
    // empty. elementSize is the element's payload length in bytes. A std::exception thrown here is
    // reported by the essence parser as a bitstream error of the element.
    virtual void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                            std::vector<int> secondNalUnitTypes, std::size_t elementSize, AVCAccessUnit first,
                            AVCAccessUnit second) = 0;
};

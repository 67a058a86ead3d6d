// CMakeHeaderFooterComponent: the header and footer of a component's audio file, built by the
// header and footer library from the streamed file's header record with the component's identity,
// timing and audio description put in.
#pragma once

#include <cstdint>

#include "NALOKQE/KQEResult.h"

class ComponentMasterMetadataEx;

class CMakeHeaderFooterComponent {
public:
    // Keeps the record; 0.
    KQE_RESULT create(ComponentMasterMetadataEx& metadata);
    // Without a buffer only the size is answered. 0x85000005 when the library produced nothing.
    // A header built into a buffer gives the master metadata its component UID and audio
    // description from the working record.
    KQE_RESULT header(std::uint32_t index, std::uint8_t* buffer, unsigned long long& size);
    KQE_RESULT footer(std::uint32_t index, std::uint8_t* buffer, unsigned long long& size);
    // Fills the working record of the master metadata from its header record and the component.
    void InitHeaderFooterData();

private:
    ComponentMasterMetadataEx* m_metadata = nullptr;
};

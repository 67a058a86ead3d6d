// ComponentStreamWriter: writes a component's audio file: the body cut to whole frames, the fill
// to the 64 KiB grid, and the component's own header and footer.
#pragma once

#include <cstdint>
#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"
#include "NALOKQE/KQEResult.h"

class ComponentMasterMetadataEx;
class ComponentStreamWriterImpl;

namespace AnnulusFileIO {
class ComponentWriteManager;
}

// The body length or duration cannot be corrected to whole frames within the limits.
constexpr KQE_RESULT KQE_CSW_CORRECT = 0x85000016;

class ComponentStreamWriter {
public:
    explicit ComponentStreamWriter(AnnulusFileIO::ComponentWriteManager& manager);
    ~ComponentStreamWriter();
    ComponentStreamWriter(const ComponentStreamWriter&) = delete;
    ComponentStreamWriter& operator=(const ComponentStreamWriter&) = delete;

    // Corrects body length and duration, computes the fill, creates the file and sizes its header.
    KQE_RESULT create(ComponentMasterMetadataEx& metadata);
    // Body bytes beyond the corrected body length are dropped; the fill follows the last byte.
    // 0x85000012 before a successful create.
    KQE_RESULT putBodyData(const std::uint8_t* data, std::uint64_t size);
    // The rest of the body and fill, the footer, then the header into its room; 0x85000012 when
    // the body is incomplete.
    KQE_RESULT close();

private:
    std::unique_ptr<ComponentStreamWriterImpl> m_impl;
};

// Body length and duration of the master metadata cut to whole frames of its rate: 0, or -1 for
// an unsupported rate or a duration outside one annulus to the maximum duration. Rates beyond the
// known ones are left unchanged.
int correctComponentBodyLengthDuration(ComponentMasterMetadataEx& metadata);

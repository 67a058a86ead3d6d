// The virtual operations of the essence validators of the chain, slot by slot in their primary table.
#include <gtest/gtest.h>

#include "VirtualSlots.h"
#include "essence/BlemBitstreamValidator.h"
#include "essence/ChecksumValidator.h"
#include "essence/DVStreamValidator.h"
#include "essence/MPEG2BitstreamValidator.h"
#include "essence/ProResBitstreamValidator.h"
#include "essence/RAWBitstreamValidator.h"
#include "essence/SimpleMetadataHandler.h"
#include "essence/TotalElementSizeValidator.h"
#include "essence/VC3BitstreamValidator.h"
#include "essence/VornBitstreamValidator.h"

namespace {

// Metadata, setErrorHandler, then the essence and its structure (setLocator and any further
// operations follow).
template <typename C>
SlotList pictureValidatorSlots()
{
    // The order of the arguments is the expected slot order, so moving a group changes the
    // expectation of every validator built on this helper. A class that declares these groups in
    // another order, as ProResBitstreamValidator does with its structure operations before its
    // metadata ones, spells out its own list instead.
    return joinSlots(metadataHandlerSlots<C>(), SlotList{virtualSlotOf(&C::setErrorHandler)},
                     gcEssenceHandlerSlots<C>(), gcStructureHandlerSlots<C>());
}

// The using-declaration gives the inherited operation public access here, so its address can be
// taken in the test. It still names the base class's member, so the slot read is that of
// TotalElementSizeValidator; no SizeValidator object is created.
struct SizeValidator : TotalElementSizeValidator {
    using TotalElementSizeValidator::editUnitSizes;
};

} // namespace

// In the Itanium layout on x86-64, a pointer to a virtual member holds one plus the byte offset of
// its entry in the table. With eight-byte entries, a stored 25 means offset 24, which is slot 3
// counting from zero. Inserting or reordering virtual functions in a validator or its bases
// therefore shows up here.
TEST(EssenceValidators, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    // Other ABIs may encode member pointers differently; 64-bit ARM, for one, keeps the virtual
    // flag in the adjustment word. The numbers would then mean nothing, so the test reports a skip
    // rather than a pass.
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using Size = TotalElementSizeValidator;
    using ProRes = ProResBitstreamValidator;
    // The group order differs between classes and must not be made uniform: ChecksumValidator
    // begins with the structure operations, TotalElementSizeValidator with the essence ones.
    // DVStreamValidator and MPEG2BitstreamValidator have structure operations between the shared
    // picture groups and setLocator, while VC3, Vorn, RAW and Blem go straight to setLocator.
    expectSlotCases({
        {"TotalElementSizeValidator",
         joinSlots(gcEssenceHandlerSlots<Size>(), SlotList{virtualSlotOf(&Size::setErrorHandler)},
                   systemItemHandlerSlots<Size>(), metadataHandlerSlots<Size>(), structureHandlerSlots<Size>(),
                   gcStructureHandlerSlots<Size>(), SlotList{virtualSlotOf(&SizeValidator::editUnitSizes)})},
        {"DVStreamValidator",
         joinSlots(pictureValidatorSlots<DVStreamValidator>(), structureHandlerSlots<DVStreamValidator>(),
                   SlotList{virtualSlotOf(&DVStreamValidator::setLocator)})},
        {"ChecksumValidator",
         joinSlots(structureHandlerSlots<ChecksumValidator>(),
                   SlotList{virtualSlotOf(&ChecksumValidator::setErrorHandler)},
                   gcStructureHandlerSlots<ChecksumValidator>(), gcEssenceHandlerSlots<ChecksumValidator>())},
        {"MPEG2BitstreamValidator",
         joinSlots(pictureValidatorSlots<MPEG2BitstreamValidator>(), structureHandlerSlots<MPEG2BitstreamValidator>(),
                   SlotList{virtualSlotOf(&MPEG2BitstreamValidator::setLocator)})},
        {"ProResBitstreamValidator",
         joinSlots(gcEssenceHandlerSlots<ProRes>(), SlotList{virtualSlotOf(&ProRes::setErrorHandler)},
                   gcStructureHandlerSlots<ProRes>(), metadataHandlerSlots<ProRes>(),
                   SlotList{virtualSlotOf(&ProRes::setFourCC), virtualSlotOf(&ProRes::setFieldOrdering),
                            virtualSlotOf(&ProRes::setPictureSize), virtualSlotOf(&ProRes::setColourParameters)})},
        {"VC3BitstreamValidator", joinSlots(pictureValidatorSlots<VC3BitstreamValidator>(),
                                            SlotList{virtualSlotOf(&VC3BitstreamValidator::setLocator)})},
        {"VornBitstreamValidator", joinSlots(pictureValidatorSlots<VornBitstreamValidator>(),
                                             SlotList{virtualSlotOf(&VornBitstreamValidator::setLocator)})},
        {"RAWBitstreamValidator", joinSlots(pictureValidatorSlots<RAWBitstreamValidator>(),
                                            SlotList{virtualSlotOf(&RAWBitstreamValidator::setLocator)})},
        {"BlemBitstreamValidator", joinSlots(pictureValidatorSlots<BlemBitstreamValidator>(),
                                             SlotList{virtualSlotOf(&BlemBitstreamValidator::setLocator)})},
        {"SimpleMetadataHandler",
         joinSlots(metadataHandlerSlots<SimpleMetadataHandler>(),
                   SlotList{virtualSlotOf(&SimpleMetadataHandler::setErrorHandler),
                            virtualSlotOf(&SimpleMetadataHandler::getMasterMetadata)})},
    });
#endif
}

// The virtual operations of the chain's MXF validators, slot by slot in their primary table.
#include <gtest/gtest.h>

#include "../../essence/tests/VirtualSlots.h"
#include "mxf/AS11Validator.h"
#include "mxf/AudioValidator.h"
#include "mxf/MXFAcquisitionMetadataValidator.h"
#include "mxf/MXFEssenceValidator.h"
#include "mxf/MXFIndexValidator.h"

// Checks the table layout of five validators. The helper templates supply the operations of one
// handler interface as seen from a given class, so each case states in which order that class lays
// out its groups.
TEST(MXFChainValidators, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    // The slot is taken from the bits of a member function pointer, which holds it in this form on
    // x86-64 with the Itanium ABI.
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using Index = MXFIndexValidator;
    using Essence = MXFEssenceValidator;
    using Acquisition = MXFAcquisitionMetadataValidator;
    // The index validator lists accessUnit among the essence events, after pictureElement.
    SlotList indexEssence = gcEssenceHandlerSlots<Index>();
    // Position 2 lies behind wantsEssence and pictureElement, so accessUnit becomes the third
    // essence entry and the later ones move up by one.
    indexEssence.insert(indexEssence.begin() + 2, virtualSlotOf(&Index::accessUnit));
    // The group order differs between classes: AudioValidator starts with the metadata operations,
    // MXFEssenceValidator with the essence ones. Reordering declarations in a validator therefore
    // needs the matching change here, or the comparison fails.
    expectSlotCases({
        {"MXFIndexValidator",
         joinSlots(SlotList{virtualSlotOf(&Index::startIndex), virtualSlotOf(&Index::endIndex),
                            virtualSlotOf(&Index::handle), virtualSlotOf(&Index::setErrorHandler)},
                   structureHandlerSlots<Index>(), metadataHandlerSlots<Index>(), gcStructureHandlerSlots<Index>(),
                   indexEssence, systemItemHandlerSlots<Index>(),
                   SlotList{virtualSlotOf(&Index::proxyItem), virtualSlotOf(&Index::setLocator)})},
        {"MXFEssenceValidator",
         joinSlots(gcEssenceHandlerSlots<Essence>(), SlotList{virtualSlotOf(&Essence::setErrorHandler)},
                   metadataHandlerSlots<Essence>(), gcStructureHandlerSlots<Essence>())},
        {"MXFAcquisitionMetadataValidator",
         joinSlots(gcEssenceHandlerSlots<Acquisition>(), SlotList{virtualSlotOf(&Acquisition::setErrorHandler)},
                   systemItemHandlerSlots<Acquisition>(), metadataHandlerSlots<Acquisition>())},
        {"AudioValidator",
         joinSlots(metadataHandlerSlots<AudioValidator>(), SlotList{virtualSlotOf(&AudioValidator::setErrorHandler)},
                   gcEssenceHandlerSlots<AudioValidator>(), gcStructureHandlerSlots<AudioValidator>())},
        {"AS11Validator",
         joinSlots(metadataHandlerSlots<AS11Validator>(),
                   SlotList{virtualSlotOf(&AS11Validator::setErrorHandler), virtualSlotOf(&AS11Validator::accessUnit)})},
    });
#endif
}

// The virtual operations of the clip metadata checks, slot by slot after the two destructors.
#include <gtest/gtest.h>

#include <discmeta/BodyUMIDChangeTableCalculator.h>
#include <discmeta/LTCChangeTableCalculator.h>
#include <discmeta/NonRealTimeMetaValidator.h>

#include "../../essence/tests/VirtualSlots.h"

TEST(ClipMetadataChecks, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using merid::NonRealTimeMetaValidator;
    expectSlotCases({
        {"NonRealTimeMetaValidator", {virtualSlotOf(&NonRealTimeMetaValidator::validate),
                                      virtualSlotOf(&NonRealTimeMetaValidator::setErrorHandler)}},
        {"LTCChangeTableCalculator", {virtualSlotOf(&LTCChangeTableCalculator::setErrorHandler)}},
        {"BodyUMIDChangeTableCalculator", {virtualSlotOf(&BodyUMIDChangeTableCalculator::setErrorHandler)}},
    });
#endif
}

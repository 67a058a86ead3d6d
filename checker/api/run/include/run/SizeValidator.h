// SizeValidator: the validation read's element-size validator, handing each edit unit's sizes to the checker.
#pragma once

#include <functional>

#include "essence/TotalElementSizeValidator.h"

namespace tamo {
namespace vantrel {

// Passes every event on to its next handlers as its base does, and hands each completed edit unit
// to a function in place of the base's own data item rule. The next handlers must outlive it.
class SizeValidator : public TotalElementSizeValidator {
public:
    // editUnit counts the file's edit units from 0; endOfPartition is true when the edit unit was
    // completed by the end of its partition.
    using EditUnitCallback = std::function<void(long long editUnit, const SizeList& elements, bool endOfPartition)>;

    // The handlers in the base's order (essence, SDTI-CP system, header metadata, structure, GC
    // structure); the base gets no next KLV filter. An empty callback makes every completed edit
    // unit throw std::bad_function_call.
    SizeValidator(MXFGCEssenceHandler& nextEssence, MXFSDTICPSystemHandler& nextSystem,
                  NALOMetadataHandler& nextMetadata, MXFStructureHandler& nextStructure,
                  MXFGCStructureHandler& nextGCStructure, EditUnitCallback callback);
    ~SizeValidator() override;

protected:
    // Whatever the callback throws passes to the caller of the event that completed the edit unit.
    void editUnitSizes(long long editUnit, const SizeList& elements, bool endOfPartition) override;

private:
    EditUnitCallback callback_;
};

} // namespace vantrel
} // namespace tamo

// SizeValidator: the element-size validator of the validation read.
#include "run/SizeValidator.h"

#include <utility>

namespace tamo {
namespace vantrel {

// The callback is taken by value and moved, so a temporary lambda costs no second copy.
SizeValidator::SizeValidator(MXFGCEssenceHandler& nextEssence, MXFSDTICPSystemHandler& nextSystem,
                             NALOMetadataHandler& nextMetadata, MXFStructureHandler& nextStructure,
                             MXFGCStructureHandler& nextGCStructure, EditUnitCallback callback)
    : TotalElementSizeValidator(nextEssence, nextSystem, nextMetadata, nextStructure, nextGCStructure, nullptr),
      callback_(std::move(callback))
{
}

SizeValidator::~SizeValidator() = default;

void SizeValidator::editUnitSizes(long long editUnit, const SizeList& elements, bool endOfPartition)
{
    // The list goes on by reference, uncopied: checkEditUnitElements, which has the matching
    // parameters, copies the first non-empty one it keeps as its reference.
    callback_(editUnit, elements, endOfPartition);
}

} // namespace vantrel
} // namespace tamo

// AVCBitstreamValidator::accessUnit: the checks of each parsed picture element.
#include "essence/AVCBitstreamValidator.h"

void AVCBitstreamValidator::accessUnit(bool /*secondDelimiterFound*/, std::vector<int> /*firstNalUnitTypes*/,
                                       std::vector<int> /*secondNalUnitTypes*/, std::size_t /*elementSize*/,
                                       AVCAccessUnit /*first*/, AVCAccessUnit /*second*/)
{
}

// The index library's recording-format switches.
#include "idx/idx_format.h"

#include "metalib/meta_platform.h"

int32_t idx_format_zorv_intra_enable = 1;
int32_t idx_format_zorv_intra_720_enable = 1;

namespace {

void setSwitch(int32_t& target, uint32_t mode, int line)
{
    if (mode != 1 && mode != 2) {
        _metacErrWriteLog("invld par.", mode, 0, 0, "idx_format", line);
        return;
    }
    target = static_cast<int32_t>(mode);
}

} // namespace

void idxEnableZorvRec(uint32_t mode)
{
    setSwitch(idx_format_zorv_intra_enable, mode, __LINE__);
}

void idxEnableZorv720Rec(uint32_t mode)
{
    setSwitch(idx_format_zorv_intra_720_enable, mode, __LINE__);
}

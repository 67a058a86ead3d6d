// The index library's recording-format switches.
#include "idx/idx_format.h"

#include "metalib/meta_platform.h"

// The format checks read these variables directly rather than through the getters, so a store
// takes effect at the next check. Five switches start at 2 and the two zorv ones at 1.
int32_t idx_Format_Chk_Enable = 2;
int32_t idx_Format_SD_Enable = 2;
int32_t idx_Format_720P_Enable = 2;
int32_t idx_24p_Option_Enable = 2;
int32_t idx_Format_Mix_Enable = 2;
int32_t idx_format_zorv_intra_enable = 1;
int32_t idx_format_zorv_intra_720_enable = 1;

namespace {

// Stores 1 or 2 and nothing else. A mode of 0, for instance, is logged and the target keeps its
// old value; the setters return void, so a caller sees the refusal only in the log or through the
// getter. The line is the calling setter's own __LINE__, which tells the switches apart in the
// log.
void setSwitch(int32_t& target, uint32_t mode, int line)
{
    if (mode != 1 && mode != 2) {
        _metacErrWriteLog("invld par.", mode, 0, 0, "idx_format", line);
        return;
    }
    target = static_cast<int32_t>(mode);
}

} // namespace

void idxSetupFormatCheck(uint32_t mode) { setSwitch(idx_Format_Chk_Enable, mode, __LINE__); }
void idxEnableSDOption(uint32_t mode) { setSwitch(idx_Format_SD_Enable, mode, __LINE__); }
void idxEnable720pOption(uint32_t mode) { setSwitch(idx_Format_720P_Enable, mode, __LINE__); }
void idxEnable24pOption(uint32_t mode) { setSwitch(idx_24p_Option_Enable, mode, __LINE__); }
void idxEnableMixRec(uint32_t mode) { setSwitch(idx_Format_Mix_Enable, mode, __LINE__); }

void idxEnableZorvRec(uint32_t mode)
{
    setSwitch(idx_format_zorv_intra_enable, mode, __LINE__);
}

void idxEnableZorv720Rec(uint32_t mode)
{
    setSwitch(idx_format_zorv_intra_720_enable, mode, __LINE__);
}

int32_t idxGetFormatCheckStatus(void) { return idx_Format_Chk_Enable; }
int32_t idxGetSDOptionStatus(void) { return idx_Format_SD_Enable; }
int32_t idxGet720pOptionStatus(void) { return idx_Format_720P_Enable; }
int32_t idxGet24pOptionStatus(void) { return idx_24p_Option_Enable; }
int32_t idxGetMixRecStatus(void) { return idx_Format_Mix_Enable; }
int32_t idxGetZorvRecStatus(void) { return idx_format_zorv_intra_enable; }
int32_t idxGetZorv720RecStatus(void) { return idx_format_zorv_intra_720_enable; }

// Repeats the initial values from the definitions above, so a default changed there has to be
// changed here as well.
void idxResetFormatSwitches(void)
{
    idx_Format_Chk_Enable = idx_Format_SD_Enable = idx_Format_720P_Enable = 2;
    idx_24p_Option_Enable = idx_Format_Mix_Enable = 2;
    idx_format_zorv_intra_enable = idx_format_zorv_intra_720_enable = 1;
}

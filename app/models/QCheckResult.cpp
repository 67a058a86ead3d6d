// Conversion of QML and stored values into a check state.
#include "models/QCheckResult.h"

static_assert(QCheckResult::CR_Aborted == 0 && QCheckResult::CR_OK == 4, "checker levels are 0 to 4");

QCheckResult::CheckResult QCheckResult::fromVariant(const QVariant& value)
{
    if (value.canConvert<int>())
        return static_cast<CheckResult>(value.toInt());
    if (value.userType() == qMetaTypeId<CheckResult>())
        return value.value<CheckResult>();
    return CR_None;
}

// State of a check-list row and level of a shown message, as QML sees them.
#pragma once

#include <QObject>
#include <QVariant>

#include <vantrel/CheckTypes.h>

class QCheckResult {
    Q_GADGET
public:
    // 0 to 4 are tamo::vantrel::CheckResult::Enum and pass between the two unchanged. The fixed
    // type makes every int a value: fromVariant passes on numbers read from the history file.
    enum CheckResult : int {
        CR_None = -1,
        CR_Queued = -98,
        CR_Checking = -99,
        CR_Aborted = tamo::vantrel::CheckResult::Aborted,
        CR_Refused = tamo::vantrel::CheckResult::Refused,
        CR_Refused_User = tamo::vantrel::CheckResult::RefusedUser,
        CR_Warning = tamo::vantrel::CheckResult::Warning,
        CR_OK = tamo::vantrel::CheckResult::OK,
    };
    Q_ENUM(CheckResult)

    // A value that converts to an integer gives that integer (0 for a text that is no number);
    // otherwise the enumeration value it holds, else CR_None.
    [[nodiscard]] static CheckResult fromVariant(const QVariant& value);
};

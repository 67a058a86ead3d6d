// QML face of the 4K target family (registered as Q4KFormat); values are those of ::Q4KFormat.
#pragma once

#include <QObject>

#include <vantrel/CheckTypes.h>

class QmlFormat4K {
    Q_GADGET
public:
    enum Format4K {
        KTA = Q4KFormat::KTA,
        KTB = Q4KFormat::KTB,
    };
    Q_ENUM(Format4K)
};

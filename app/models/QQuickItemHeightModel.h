// Interface of a model whose rows differ in height: per-row heights and offsets for a list view.
#pragma once

#include <QtPlugin>

class QQuickItemHeightModel {
public:
    virtual ~QQuickItemHeightModel() = default;
    virtual double getItemHeight(int modelIndex) = 0;
    virtual double getAverageItemHeight() = 0;
    // Top of the row; the row equal to the row count gives the total height.
    virtual double getItemOffset(int modelIndex) = 0;
    // The row that covers the offset (a border belongs to the upper row); -1 outside.
    virtual int getItemAtOffset(double offset) = 0;
};

Q_DECLARE_INTERFACE(QQuickItemHeightModel, "QQuickItemHeightModel")

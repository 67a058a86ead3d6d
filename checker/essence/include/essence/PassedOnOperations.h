// Overrides that only pass a generic-container structure event on through the forwarding base,
// for the validators whose virtual table must list these operations at the place of the macro.
#pragma once

#include <klvmxf/MXFForwardingHandlers.h>

// endEditUnit, startSlice, endSlice, startCBEDelta, endCBEDelta, startVBEDelta, endVBEDelta.
#define VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT                                                              \
    void endEditUnit() override { ForwardingMXFGCStructureHandler::endEditUnit(); }                             \
    void startSlice() override { ForwardingMXFGCStructureHandler::startSlice(); }                               \
    void endSlice() override { ForwardingMXFGCStructureHandler::endSlice(); }                                   \
    void startCBEDelta(unsigned long long length) override { ForwardingMXFGCStructureHandler::startCBEDelta(length); } \
    void endCBEDelta() override { ForwardingMXFGCStructureHandler::endCBEDelta(); }                             \
    void startVBEDelta(unsigned long long length) override { ForwardingMXFGCStructureHandler::startVBEDelta(length); } \
    void endVBEDelta() override { ForwardingMXFGCStructureHandler::endVBEDelta(); }

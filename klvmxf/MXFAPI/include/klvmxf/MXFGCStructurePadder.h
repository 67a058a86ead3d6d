// MXFGCStructurePadder: fill items that bring generic-container regions to their size or alignment.
#pragma once

#include <klvmxf/KLVFiller.h>
#include <klvmxf/MXFHandlers.h>

class KLVHandler;
class Locator;

// Opens the output stream at startEssence (exact lengths, fill items in form 0x83) and closes it
// at endEssence. A CBE delta region is padded to exactly its size, a VBE delta region ends on its
// alignment; both are counted from where the region started, with positions taken from `position`
// (normally the locator of a KLVMonitor between this padder and the writer). Edit units and slices
// need no fill.
// Contract violations (util::assertion_failure): a CBE size that is not a multiple of the KAG size
// ("padded length is multiple of alignment"), a VBE alignment that is not ("alignment is multiple
// of KAG size"), nested or unbalanced regions ("not in filled item", "in filled item"), and a CBE
// region too full to be padded ("achievable padded length").
class MXFGCStructurePadder : public MXFGCStructureHandler {
public:
    MXFGCStructurePadder(KLVHandler& output, Locator const& position) : filler_(output), position_(position) {}

    void startEssence(unsigned long long KAGSize) override;
    void endEssence() override;
    void startEditUnit() override {}
    void endEditUnit() override {}
    void startSlice() override {}
    void endSlice() override {}
    void startCBEDelta(unsigned long long size) override;
    void endCBEDelta() override;
    // An alignment of 0 means the KAG size.
    void startVBEDelta(unsigned long long alignment) override;
    void endVBEDelta() override;

private:
    unsigned long long KAGSize_ = 1;
    KLVFiller filler_;
    Locator const& position_;
};

// TotalElementSizeValidator: the bytes each element of an edit unit occupies, the data item size rule and the KLV length-form rule.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;
class NALOMasterMetadata;

// A pass-through link of the validator chain. Every element's size counts its key, length field,
// value and the fill items behind it; each edit unit's list goes to editUnitSizes, whose own form
// checks the data item size limits of the recording formats. Its KLV filter, installed in the
// reader, sees every KLV first: it adds fill to the open element, keeps the length-form octet of
// the KLV being parsed and checks that form against the key's kind.
class TotalElementSizeValidator : public ForwardingMXFGCEssenceHandler,
                                  public ForwardingMXFSDTICPSystemHandler,
                                  public ForwardingNALOMetadataHandler,
                                  public ForwardingMXFStructureHandler,
                                  public ForwardingMXFGCStructureHandler {
public:
    enum ElementType {
        None = 0,       // accumulation after a boundary; never listed
        SystemItem = 1, // consecutive system item packs, sets and control elements
        Picture = 2,    // also every essence element that is neither sound nor data
        Sound = 3,
        Data = 4,
    };
    using SizeList = std::vector<std::pair<ElementType, unsigned long long>>;

    class KLVFilterImpl;

    // nextFilter, when given, follows this validator's filter in the reader's filter chain.
    TotalElementSizeValidator(MXFGCEssenceHandler& nextEssence, MXFSDTICPSystemHandler& nextSystem,
                              NALOMetadataHandler& nextMetadata, MXFStructureHandler& nextStructure,
                              MXFGCStructureHandler& nextGCStructure, std::shared_ptr<KLVFilter> nextFilter);
    ~TotalElementSizeValidator() override;

    TotalElementSizeValidator(const TotalElementSizeValidator&) = delete;
    TotalElementSizeValidator& operator=(const TotalElementSizeValidator&) = delete;

    // MXFGCEssenceHandler
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void changeBERLengthForm(unsigned char form) override;

    // Findings go here; null drops them (their once-only flags are still set). Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFSDTICPSystemHandler
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;

    // NALOMetadataHandler, MXFStructureHandler and MXFGCStructureHandler, in this order in the
    // primary table; the events not named here are only passed on.
    VNT_PASS_ON_START_END_METADATA
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    VNT_PASS_ON_XML_METADATA
    VNT_PASS_ON_RUN_IN_START_STREAM
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override { ForwardingMXFStructureHandler::randomIndex(index); }
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    void endEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_START_SLICE

    // The filter to install in the reader, or to give another validator as its next filter.
    [[nodiscard]] std::shared_ptr<KLVFilter> getKLVFilter() const;
    // The length-form octet of the KLV being parsed (0x80 before the first announcement); the
    // address stays valid while this validator lives.
    [[nodiscard]] const unsigned char* getBERLengthFormByte() const;

protected:
    // One call per completed edit unit: its index over the whole file (from 0), its element sizes
    // in file order, and whether it was reported at the end of its partition. This form runs the
    // data item size rule; an override that does not call it runs none.
    virtual void editUnitSizes(long long editUnit, const SizeList& sizes, bool partitionEnd);

private:
    void openElement(ElementType type, unsigned long long size);
    void closeElement();
    void addSystemItem(unsigned long long size);
    void boundary();
    void reportEditUnit(bool partitionEnd);

    ErrorHandler* errorHandler_ = nullptr;

    ElementType openType_ = None;
    unsigned long long openSize_ = 0;
    unsigned char essenceLengthForm_ = 0x83;
    std::shared_ptr<NALOMasterMetadata> master_;
    bool editUnitOpen_ = false;
    long long editUnitIndex_ = -1;
    SizeList sizes_;
    bool unsupportedReported_ = false;
    bool invalidReported_ = false;
    std::shared_ptr<KLVFilterImpl> filter_;
};

// AVCEssenceParser: the validator-chain link that parses AVC picture elements into access units.
#pragma once

#include <memory>
#include <vector>

#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

class AVCEssenceParserHandler;
class AVCParser;
class ErrorHandler;

// Passes every event on first. From the header metadata it learns whether the file carries AVC
// video and whether that is intra-only; each AVC picture element (generic-container picture item,
// element type 0x05, number 0) is parsed in place into one access unit, or two for a field pair,
// and handed to every handler in the order added. A malformed element gives one error finding
// "error parsing AVC bitstream: ..." and the check goes on with the next element.
class AVCEssenceParser : public ForwardingMXFGCEssenceHandler, public ForwardingNALOMetadataHandler {
public:
    AVCEssenceParser(MXFGCEssenceHandler& nextEssence, NALOMetadataHandler& nextMetadata);
    ~AVCEssenceParser() override;

    AVCEssenceParser(const AVCEssenceParser&) = delete;
    AVCEssenceParser& operator=(const AVCEssenceParser&) = delete;

    // MXFGCEssenceHandler
    // True when the next handler wants the element (asked first) or it is an AVC picture element of
    // an AVC file; the buffer is left to the next handler.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    // Passed on first; then parsed when it is an AVC picture element of an AVC file.
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void changeBERLengthForm(unsigned char form) override;

    // Findings go here; null drops them. Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // NALOMetadataHandler, declared here so that they follow setErrorHandler in the primary table.
    void startMetadata() override;
    void endMetadata() override;
    // Passed on first; then whether the file carries AVC video and whether it is intra-only.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

    // Appends a receiver of access units; handlers are never removed.
    virtual void addHandler(std::shared_ptr<AVCEssenceParserHandler> handler);

private:
    void updateIntraOnly(std::vector<std::shared_ptr<MetadataRoot>> const& roots);
    void parseElement(unsigned char const* data, unsigned long long length);

    ErrorHandler* errorHandler_ = nullptr;
    std::vector<std::shared_ptr<AVCEssenceParserHandler>> handlers_;
    bool isAVCEssence_ = false;
    bool intraOnly_ = false;
    std::shared_ptr<AVCParser> parser_;
};

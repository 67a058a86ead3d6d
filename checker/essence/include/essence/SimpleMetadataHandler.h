// SimpleMetadataHandler: turns each header metadata a reader delivers into master metadata and keeps
// the last one that converts.
#pragma once

#include <memory>
#include <vector>

#include <nalo/NALOMasterMetadata.h>
#include <nalo/NALOMetadataHandler.h>

class ErrorHandler;

// The only metadata handler of a reader run; checks nothing and passes nothing on.
class SimpleMetadataHandler : public NALOMetadataHandler {
public:
    SimpleMetadataHandler();
    ~SimpleMetadataHandler() override;

    void startMetadata() override;
    void endMetadata() override;
    // A model whose conversion fails leaves the earlier master metadata in place and reports
    // "metadata conversion failed - <reason>" with the all-zero code.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> const& handler);
    // Empty until a model converted.
    [[nodiscard]] virtual std::shared_ptr<NALOMasterMetadata> getMasterMetadata() const;

private:
    std::shared_ptr<ErrorHandler> errorHandler;
    std::shared_ptr<NALOMasterMetadata> masterMetadata;
};

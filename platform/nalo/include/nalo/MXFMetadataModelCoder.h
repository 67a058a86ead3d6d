// MXFMetadataModelCoder: codes header-metadata object models as primed sets through a metadata
// factory, for an MXFMetadataHandler such as klvmxf's MXFMetadataCoder.
#pragma once

#include <memory>
#include <vector>

#include <nalo/NALOMetadataHandler.h>

class MXFMetadataFactory;
class MXFMetadataHandler;

// The handler and the factory are not owned and must outlive the coder.
//
// startMetadata and endMetadata call the handler's. model(roots) takes every object that the roots
// reach (listMetadataObjects; each once, the roots in order, depth first), codes each with the
// factory's code, calls the handler's primer once with one entry per property key that the sets
// hold (the factory's getSetPrimer tag of the object's class where it has one, else a free tag from
// 0x8000 up; keys matching NON_CODED_PROPERTY are left out), then for each set, in the same order,
// canHandle and, when it answers true, handle. An empty root is skipped. An object whose class the
// factory cannot code throws std::invalid_argument before anything reaches the handler.
class MXFMetadataModelCoder : public NALOMetadataHandler {
public:
    MXFMetadataModelCoder(MXFMetadataHandler& handler, MXFMetadataFactory& factory);
    ~MXFMetadataModelCoder() override;
    MXFMetadataModelCoder(MXFMetadataModelCoder const&) = delete;
    MXFMetadataModelCoder& operator=(MXFMetadataModelCoder const&) = delete;

    void startMetadata() override;
    void endMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    // XML items are not part of the sets: ignored.
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

private:
    MXFMetadataHandler& handler_;
    MXFMetadataFactory& factory_;
};

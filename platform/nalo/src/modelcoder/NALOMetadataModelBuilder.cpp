// createNALOMetadataModel: the default header-metadata tree from master metadata.
#include <nalo/NALOMetadataModelBuilder.h>

#include <stdexcept>

#include <nalo/MetadataModel.h>
#include <nalo/NALOMasterMetadata.h>

std::shared_ptr<Preface> createNALOMetadataModel(std::shared_ptr<NALOMasterMetadata> source)
{
    if (!source)
        throw std::invalid_argument("no master metadata");
    return std::make_shared<Preface>();
}

// AVCEssenceParser: AVC picture elements parsed into access units for the AVC validators.
#include "essence/AVCEssenceParser.h"

#include <essence/AVCEssenceParserHandler.h>
#include <essence/AVCParser.h>

AVCEssenceParser::AVCEssenceParser(MXFGCEssenceHandler& nextEssence, NALOMetadataHandler& nextMetadata)
    : ForwardingMXFGCEssenceHandler(nextEssence), ForwardingNALOMetadataHandler(nextMetadata) {}

AVCEssenceParser::~AVCEssenceParser() = default;

bool AVCEssenceParser::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    return ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
}

void AVCEssenceParser::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
}

void AVCEssenceParser::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::soundElement(key, data, length);
}

void AVCEssenceParser::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
}

void AVCEssenceParser::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::compoundElement(key, data, length);
}

void AVCEssenceParser::changeBERLengthForm(unsigned char form)
{
    ForwardingMXFGCEssenceHandler::changeBERLengthForm(form);
}

void AVCEssenceParser::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

void AVCEssenceParser::startMetadata() { ForwardingNALOMetadataHandler::startMetadata(); }

void AVCEssenceParser::endMetadata() { ForwardingNALOMetadataHandler::endMetadata(); }

void AVCEssenceParser::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
}

void AVCEssenceParser::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);
}

void AVCEssenceParser::addHandler(std::shared_ptr<AVCEssenceParserHandler> handler)
{
    handlers_.push_back(std::move(handler));
}

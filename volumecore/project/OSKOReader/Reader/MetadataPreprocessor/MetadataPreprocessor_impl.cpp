// MetadataPreprocessor_impl: stub.
#include <Reader/MetadataPreprocessor.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/NonRealTimeMetaManager.h>
#include <Reader/HeaderMetadataSynthesis.h>
#include <Reader/MXFHeaderMetadataParser.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {
[[noreturn]] void notYetPreprocessor()
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("MetadataPreprocessor"));
}
} // namespace

MetadataPreprocessor::~MetadataPreprocessor() = default;
MetadataPreprocessor_impl::~MetadataPreprocessor_impl() = default;
std::shared_ptr<MetadataPreprocessor> MetadataPreprocessor_impl::create(std::shared_ptr<VolumeMetadataCache>,
    std::shared_ptr<RVXML::IndexFileManager>, const std::wstring&, const std::wstring&, const _OSKO_DATA_ITEM_MODE&,
    bool)
{
    notYetPreprocessor();
}
std::shared_ptr<MetadataPreprocessor> MetadataPreprocessor_impl::create(std::shared_ptr<VolumeMetadataCache>,
    std::shared_ptr<RVXML::IndexFileManager>, const std::wstring&, const std::wstring&, const _OSKO_DATA_ITEM_MODE&,
    unsigned int, unsigned int, bool)
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isPartial() const
{
    notYetPreprocessor();
}
void MetadataPreprocessor_impl::generateHeaderMetadata(const std::wstring&, bool, const _OSKO_DATA_ITEM_MODE&, bool)
{
    notYetPreprocessor();
}
std::shared_ptr<NALODefaultMetadata> MetadataPreprocessor_impl::createMetadataSource(
    std::shared_ptr<MXFHeaderMetadataParser>, bool)
{
    notYetPreprocessor();
}
std::shared_ptr<Preface> MetadataPreprocessor_impl::createDravikHeaderMetadata(
    std::shared_ptr<NALODefaultMetadata>, std::shared_ptr<MXFHeaderMetadataParser>)
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getGopPrechargeBegin(bool) const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getNumberOfFrames(bool) const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getGopPrecharge(bool) const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getEffectiveDuration(bool) const
{
    notYetPreprocessor();
}
MXFRational MetadataPreprocessor_impl::getEditRate() const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getNumberOfAudioChannels() const
{
    notYetPreprocessor();
}
UMID MetadataPreprocessor_impl::getMpUmid() const
{
    notYetPreprocessor();
}
std::uint64_t MetadataPreprocessor_impl::getHeaderMetadataSize() const
{
    notYetPreprocessor();
}
const std::vector<unsigned char>& MetadataPreprocessor_impl::getHeaderMetadata() const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getReferenceAnnulusLength() const
{
    notYetPreprocessor();
}
MXFRational MetadataPreprocessor_impl::getAspectRatio() const
{
    notYetPreprocessor();
}
std::wstring MetadataPreprocessor_impl::getRtmetaFileName() const
{
    notYetPreprocessor();
}
std::int64_t MetadataPreprocessor_impl::getRtMetadataHeaderSize() const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getRtmetaEditUnitSize() const
{
    notYetPreprocessor();
}
UMID MetadataPreprocessor_impl::getAudioUmid(unsigned int) const
{
    notYetPreprocessor();
}
std::wstring MetadataPreprocessor_impl::getAudioFileName(unsigned int) const
{
    notYetPreprocessor();
}
std::int64_t MetadataPreprocessor_impl::getAudioHeaderSize(unsigned int) const
{
    notYetPreprocessor();
}
const RVXML::AudioCodecType& MetadataPreprocessor_impl::getAudioCodec(unsigned int) const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isNonLPCM(unsigned int) const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getAudioSampleSize(unsigned int) const
{
    notYetPreprocessor();
}
MXFRational MetadataPreprocessor_impl::getAudioSampleRate(unsigned int) const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getAudioTrackDestination(unsigned int) const
{
    notYetPreprocessor();
}
UMID MetadataPreprocessor_impl::getVideoUmid() const
{
    notYetPreprocessor();
}
std::wstring MetadataPreprocessor_impl::getVideoFileName() const
{
    notYetPreprocessor();
}
std::int64_t MetadataPreprocessor_impl::getVideoHeaderSize() const
{
    notYetPreprocessor();
}
const RVXML::VideoCodecType& MetadataPreprocessor_impl::getVideoCodec() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isD10() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isDV() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isZorvIntra() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isSD() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isHD() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isHD422() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isHD420_720P() const
{
    notYetPreprocessor();
}
std::uint64_t MetadataPreprocessor_impl::getPictureEditUnitSize() const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getPictureDataSize(unsigned int) const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getMaxGop() const
{
    notYetPreprocessor();
}
std::uint32_t MetadataPreprocessor_impl::getBPictureCount() const
{
    notYetPreprocessor();
}
const PictureTableElement& MetadataPreprocessor_impl::getPictureTable(unsigned int) const
{
    notYetPreprocessor();
}
const std::vector<PictureTableElement>& MetadataPreprocessor_impl::getPictureTableArray() const
{
    notYetPreprocessor();
}
const std::vector<unsigned char>& MetadataPreprocessor_impl::getKlvMetadata(unsigned int) const
{
    notYetPreprocessor();
}
std::int64_t MetadataPreprocessor_impl::getS436MDataSize() const
{
    notYetPreprocessor();
}
MXFUID MetadataPreprocessor_impl::getIndexInstanceUID(unsigned long) const
{
    notYetPreprocessor();
}
std::uint8_t MetadataPreprocessor_impl::getFillerVersion() const
{
    notYetPreprocessor();
}
bool MetadataPreprocessor_impl::isProgressive() const
{
    notYetPreprocessor();
}

} // namespace NS_ClipReader
} // namespace OSKOCORE

// MXFHeaderMetadataParser: stub.
#include <Reader/MXFHeaderMetadataParser.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {
[[noreturn]] void notYetHeaderParser()
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("MXFHeaderMetadataParser"));
}
} // namespace

MXFHeaderMetadataParser::MXFHeaderMetadataParser(std::shared_ptr<const Preface> preface)
    : m_preface(std::move(preface))
{
}
MXFHeaderMetadataParser::~MXFHeaderMetadataParser() = default;
std::shared_ptr<MXFHeaderMetadataParser> MXFHeaderMetadataParser::create(std::shared_ptr<std::istream>)
{
    notYetHeaderParser();
}
std::uint16_t MXFHeaderMetadataParser::getVersion() const
{
    return m_preface ? m_preface->getVersion() : 0;
}
const MXFUID& MXFHeaderMetadataParser::getPrefaceInstanceUID() const
{
    notYetHeaderParser();
}
const MXFTimestamp& MXFHeaderMetadataParser::getPrefaceLastModifiedDate() const
{
    notYetHeaderParser();
}
std::shared_ptr<const Identification> MXFHeaderMetadataParser::getIdentification() const
{
    notYetHeaderParser();
}
const std::wstring& MXFHeaderMetadataParser::getCompanyName() const
{
    notYetHeaderParser();
}
const std::wstring& MXFHeaderMetadataParser::getProductName() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::testProductVersion() const
{
    notYetHeaderParser();
}
ProductVersion MXFHeaderMetadataParser::getProductVersion() const
{
    notYetHeaderParser();
}
const std::wstring& MXFHeaderMetadataParser::getVersionString() const
{
    notYetHeaderParser();
}
MXFUID MXFHeaderMetadataParser::getProductUID() const
{
    notYetHeaderParser();
}
MXFTimestamp MXFHeaderMetadataParser::getModificationDate() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::testToolkitVersion() const
{
    notYetHeaderParser();
}
ProductVersion MXFHeaderMetadataParser::getToolkitVersion() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::testPlatform() const
{
    notYetHeaderParser();
}
const std::wstring& MXFHeaderMetadataParser::getPlatform() const
{
    notYetHeaderParser();
}
MXFTimestamp MXFHeaderMetadataParser::getMaterialPackageCreationDate() const
{
    notYetHeaderParser();
}
MXFTimestamp MXFHeaderMetadataParser::getMaterialPackageModifiedDate() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::getMaterialTimecodeComponentDropFrame() const
{
    notYetHeaderParser();
}
std::int64_t MXFHeaderMetadataParser::getMaterialTimecodeComponentStartTimecode() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::testSourcePackage() const
{
    notYetHeaderParser();
}
const UMID& MXFHeaderMetadataParser::getSourcePackageID() const
{
    notYetHeaderParser();
}
MXFTimestamp MXFHeaderMetadataParser::getSourcePackageCreationDate() const
{
    notYetHeaderParser();
}
MXFTimestamp MXFHeaderMetadataParser::getSourcePackageModifiedDate() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::testSourceTimecodeTrack() const
{
    notYetHeaderParser();
}
bool MXFHeaderMetadataParser::getSourceTimecodeComponentDropFrame() const
{
    notYetHeaderParser();
}
std::int64_t MXFHeaderMetadataParser::getSourceTimecodeComponentStartTimecode() const
{
    notYetHeaderParser();
}
std::shared_ptr<const PictureDescriptor> MXFHeaderMetadataParser::getPictureDescriptor() const
{
    notYetHeaderParser();
}

} // namespace NS_ClipReader
} // namespace OSKOCORE

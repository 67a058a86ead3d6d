// MXFHeaderMetadataParser: the header metadata of one recorded essence file, read into libNALO's
// object model up to the end of its first header metadata, and the queries the header synthesis
// asks of it.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/MXFUID.h>
#include <klvmxf/UMID.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// Every failure is SDKException with OSKO_ERROR_DATA. Packages are found in content-storage order
// (the first of their kind); a package's timecode component is component 0 of the sequence of its
// track 0, nothing else.
class MXFHeaderMetadataParser {
public:
    virtual ~MXFHeaderMetadataParser();

    // Reads from the stream's start (an MXF file opened in binary mode) and stops once the first
    // header metadata has been delivered; the body is not read.
    static std::shared_ptr<MXFHeaderMetadataParser> create(std::shared_ptr<std::istream> stream);

    virtual const MXFUID& getPrefaceInstanceUID() const;
    virtual const MXFTimestamp& getPrefaceLastModifiedDate() const;
    // The last identification.
    virtual std::shared_ptr<const Identification> getIdentification() const;
    virtual const std::wstring& getCompanyName() const;
    virtual const std::wstring& getProductName() const;
    virtual bool testProductVersion() const;
    virtual ProductVersion getProductVersion() const;
    virtual const std::wstring& getVersionString() const;
    virtual MXFUID getProductUID() const;
    virtual MXFTimestamp getModificationDate() const;
    virtual bool testToolkitVersion() const;
    virtual ProductVersion getToolkitVersion() const;
    virtual bool testPlatform() const;
    virtual const std::wstring& getPlatform() const;
    virtual MXFTimestamp getMaterialPackageCreationDate() const;
    virtual MXFTimestamp getMaterialPackageModifiedDate() const;
    virtual bool getMaterialTimecodeComponentDropFrame() const;
    virtual std::int64_t getMaterialTimecodeComponentStartTimecode() const;
    virtual bool testSourcePackage() const;
    virtual const UMID& getSourcePackageID() const;
    virtual MXFTimestamp getSourcePackageCreationDate() const;
    virtual MXFTimestamp getSourcePackageModifiedDate() const;
    virtual bool testSourceTimecodeTrack() const;
    virtual bool getSourceTimecodeComponentDropFrame() const;
    virtual std::int64_t getSourceTimecodeComponentStartTimecode() const;
    // Empty when the source package has none.
    virtual std::shared_ptr<const PictureDescriptor> getPictureDescriptor() const;

    // The preface's Version; 0 without a preface.
    std::uint16_t getVersion() const;

protected:
    explicit MXFHeaderMetadataParser(std::shared_ptr<const Preface> preface);

private:
    std::shared_ptr<const Preface> m_preface;
    // The values handed out by reference, read once from the model (which gives them by value and
    // never changes); the queries still look their objects up and fail where those are missing.
    MXFUID m_prefaceInstanceUID;
    MXFTimestamp m_prefaceLastModifiedDate;
    std::wstring m_companyName;
    std::wstring m_productName;
    std::wstring m_versionString;
    std::wstring m_platform;
    UMID m_sourcePackageID;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE

// SystemMetadataGenerator: the 512-byte system item that opens every content package of the
// synthesised file, with its two helpers: ReferenceMemorySource, an input device over borrowed
// bytes, and KlvGenericParser, which collects the items of a local set.
#pragma once

#include <array>
#include <ios>
#include <memory>
#include <utility>
#include <vector>

#include <boost/iostreams/categories.hpp>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimecode.h>

class MXFSDTICPSystemCoder;

namespace OSKOCORE {
namespace NS_ClipReader {

// SMPTE 326M date/time stamp: a type byte and 16 data bytes.
using SMPTE326MDateTime = std::array<unsigned char, 17>;

// One system item per call, built from scratch: the system metadata pack (rate byte, continuity
// count, label, the LTC as user date/time stamp), the package metadata set (UMID and, when there is
// any, the frame's KLV metadata), the picture metadata set of the camera block when one is given,
// and a fill item up to exactly 512 bytes. Immutable after create.
class SystemMetadataGenerator {
public:
    using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    static constexpr long long SYSTEM_ITEM_SIZE = 512;

    // The rate byte of SMPTE 326M from the edit rate: numerator (divided by 1000 for a denominator
    // of 1001) 24, 25, 30, 50 or 60, else SDKException OSKO_ERROR_INTERNAL "rounded edit rate = r".
    // fillKeyVersion 1 keeps the fill key as defined; another value becomes its byte 7.
    static std::shared_ptr<SystemMetadataGenerator> create(const KLVKey& label, const MXFRational& editRate,
                                                           bool dataItemPresent, unsigned char fillKeyVersion);

    virtual ~SystemMetadataGenerator();

    // Codes the system item of one edit unit and copies it to out; returns its size (512).
    // cameraMetadata: the edit unit's 33-byte camera block, or null. A result longer than capacity
    // throws SDKException OSKO_ERROR_INTERNAL "system metadata size = size/capacity"; a failing
    // camera library "cameraMeta Render Error"; contents with no room left for a fill item before
    // byte 512 the filler's util::assertion_failure "achievable padded length". Nothing is written
    // to out on failure.
    virtual long long getData(const NS_TIMECODE::SMPTE331MTimecode& ltc, unsigned short continuityCount,
                              const UMID& umid, const std::vector<unsigned char>& klvMetadata,
                              const unsigned char* cameraMetadata, long long capacity, unsigned char* out) const;
    virtual void generateSystemMetadataPackData(MXFSDTICPSystemCoder& coder, unsigned short continuityCount,
                                                const SMPTE326MDateTime& userDateTime) const;
    virtual void generatePackageMetadataSet(MXFSDTICPSystemCoder& coder, const UMID& umid,
                                            const std::vector<unsigned char>& klvMetadata) const;
    // used: the bytes of the 512-byte system item in front of the picture metadata set.
    virtual void generatePictureMetadataSet(MXFSDTICPSystemCoder& coder, const unsigned char* cameraMetadata,
                                            unsigned long used) const;
    // Appends the system item to out.
    virtual void generate(std::vector<char>& out, unsigned short continuityCount,
                          const SMPTE326MDateTime& userDateTime, const UMID& umid,
                          const std::vector<unsigned char>& klvMetadata, const unsigned char* cameraMetadata) const;

    unsigned char getContentPackageRate() const { return m_contentPackageRate; }

protected:
    SystemMetadataGenerator(const KLVKey& label, unsigned char contentPackageRate, unsigned char fillKeyVersion,
                            bool dataItemPresent);

private:
    KLVKey m_label;
    unsigned char m_contentPackageRate;
    unsigned char m_fillKeyVersion;
    bool m_dataItemPresent;
};

// Reads the borrowed bytes once, front to back; used through boost::iostreams::stream.
class ReferenceMemorySource {
public:
    typedef char char_type;
    typedef boost::iostreams::source_tag category;

    ReferenceMemorySource(const unsigned char* data, unsigned long size);

    // min(n, bytes left) bytes; -1 when none is left.
    std::streamsize read(char* s, std::streamsize n);

private:
    const unsigned char* m_next;
    unsigned long m_left;
};

// Collects (tag, value) of the local items of the local sets it is given, in order; declines every
// other kind of item. An item without a value (length 0) is not collected.
class KlvGenericParser : public DullKLVHandler {
public:
    bool startLocalSet(const KLVKey& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(const unsigned char* bytes, unsigned long long size) override;

    const SystemMetadataGenerator::LocalItems& getItems() const { return m_items; }

private:
    SystemMetadataGenerator::LocalItems m_items;
    unsigned int m_tag = 0;
    bool m_itemHasValue = false;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE

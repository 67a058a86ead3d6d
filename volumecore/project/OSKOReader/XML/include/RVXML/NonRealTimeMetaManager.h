// NonRealTimeMetaManager: one clip's or edit list's non-real-time metadata (M01.XML) as elements,
// with typed access to its values, the LTC timecode of any frame, the KLV packet of any frame and
// the document of a frame range.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/GenericXMLManager.h>
#include <RVXML/NonRealTimeMetaElement.h>

namespace OSKOCORE {
namespace OSKOExtent {

// A run of frames: start and length, the end (start + length) exclusive.
template <typename T>
struct Extent {
    T start = 0;
    T length = 0;
};

} // namespace OSKOExtent

namespace RVXML {

class NonRealTimeMetaManager : public GenericXMLManager<NS_NRTMETA::NonRealTimeMetaElement> {
public:
    using KlvMetadataEntry = std::pair<OSKOExtent::Extent<unsigned int>, std::vector<unsigned char>>;

    NonRealTimeMetaManager();
    ~NonRealTimeMetaManager() override;

    // Installs the parsed root, then rebuilds the KLV metadata table. A failed parse keeps the
    // previous root and table.
    void parse(std::istream& in) override;
    void serialize(std::ostream& out, const wchar_t* prefix) override;
    void createRoot() override;
    void createChildElements() override;

    virtual const std::wstring& getXmlns() const;
    virtual const std::wstring& getXmlnsTamo() const;
    virtual const std::wstring& getXmlnsLib() const;
    virtual bool testMetadataLastUpdate() const;
    virtual _OSKO_TIMESTAMP getMetadataLastUpdate() const;
    virtual void setMetadataLastUpdate(const _OSKO_TIMESTAMP& stamp);
    virtual bool testUmidRef() const;
    virtual UMID getUmidRef() const;
    virtual std::wstring getUmidRefAsString() const;
    virtual void setUmidRef(const UMID& umid);
    virtual void setUmidRef(const std::wstring& text);
    virtual void clearTargetMaterialStatus();
    virtual bool testDuration() const;
    virtual unsigned int getDuration() const;
    virtual void setDuration(unsigned int frames);
    virtual void clearLtcChangeTable();
    virtual unsigned char getTcFps() const;
    virtual bool getHalfStep() const;
    virtual bool testStartTimecode() const;
    virtual unsigned int getStartTimecode() const;
    virtual bool isStartTimecodeDropFrame() const;
    virtual bool testTimecode(unsigned int frame) const;
    // The frame's LTC timecode as a count of frames from 00:00:00:00.
    virtual unsigned int getTimecode(unsigned int frame) const;
    virtual bool isTimecodeDropFrame(unsigned int frame) const;
    virtual bool testCreationDate() const;
    virtual _OSKO_TIMESTAMP getCreationDate() const;
    virtual bool testEssenceLastUpdate() const;
    // All fields 0 without a LastUpdate value.
    virtual _OSKO_TIMESTAMP getEssenceLastUpdate() const;
    virtual void setEssenceLastUpdate(const _OSKO_TIMESTAMP& stamp);
    virtual void clearKeyFrame();
    virtual void clearBodyUmidBasicChangeTable();
    virtual void clearBodyUmidWhenChangeTable();
    virtual void clearBodyUmidWhereChangeTable();
    virtual void clearBodyUmidWhoChangeTable();
    // Without a root nothing happens, the KLV metadata table included.
    virtual void clearKlvPacketTable();
    // The packet (key, length and value) that applies to the frame; empty when none.
    virtual const std::vector<unsigned char>& getKlvPacket(unsigned int frame) const;
    virtual std::uint64_t getSizeOfKlvMetadataTable() const;
    // The video format getters give 0 or the empty text for anything absent.
    virtual NS_VIDEOCODEC::VideoCodecTypeValue getVideoCodecAsValue() const;
    virtual std::wstring getVideoCodecAsString() const;
    virtual std::wstring getCaptureFpsAsString() const;
    virtual std::wstring getRecFpsAsString() const;
    virtual std::wstring getFormatFpsAsString() const;
    virtual unsigned short getPixel() const;
    virtual std::wstring getPixelAsString() const;
    virtual unsigned short getNumOfVerticalLine() const;
    virtual std::wstring getNumOfVerticalLineAsString() const;
    virtual std::wstring getAspectRatioAsString() const;
    virtual void clearVideoClipBegin();
    virtual void clearPullDownSetting();
    virtual void clearSubStreamClipBegin();
    virtual bool testTitle() const;
    virtual std::wstring getTitle() const;
    // The document of frames first to first + count - 1, renumbered from 0.
    virtual void partial(unsigned int first, unsigned int count);
    virtual void partial(unsigned int first, unsigned int count, const MXFRational& rate);

    // The KLV metadata table: rebuilt from the root's KlvPacketTable.
    void generateKlvMetadataTable();
    void setKlvMetadataPreviousSize(unsigned int frame);
    void addKlvMetadata(unsigned int start, unsigned int length, const std::vector<unsigned char>& key,
                        const std::vector<unsigned char>& lengthValue);

    // The cuts of partial.
    void cropLtcChangeTable(const OSKOExtent::Extent<unsigned int>& range, const MXFRational& rate);
    void cropBodyUmidBasicChangeTable(const OSKOExtent::Extent<unsigned int>& range, const MXFRational& rate);
    void cropBodyUmidWhenChangeTable(const OSKOExtent::Extent<unsigned int>& range, const MXFRational& rate);
    void cropBodyUmidWhereChangeTable(const OSKOExtent::Extent<unsigned int>& range, const MXFRational& rate);
    void cropBodyUmidWhoChangeTable(const OSKOExtent::Extent<unsigned int>& range, const MXFRational& rate);
    void cropKlvPacketTable(const OSKOExtent::Extent<unsigned int>& range, const MXFRational& rate);
    void updateAFramePhase(const OSKOExtent::Extent<unsigned int>& range);

private:
    std::vector<KlvMetadataEntry> m_klvMetadataTable;
    const std::vector<unsigned char> m_noKlvPacket;
};

} // namespace RVXML
} // namespace OSKOCORE

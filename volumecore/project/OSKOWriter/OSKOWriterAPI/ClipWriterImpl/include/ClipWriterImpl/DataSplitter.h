// DataSplitter: the handler that the clip writer's worker installs on the MXF reader. It builds the
// clip's master metadata from the header partition, sorts the elements of each edit unit into the
// DataSource2 and pumps the recording driver after the header metadata, after every complete edit
// unit and at the end of the stream. It also holds the copies of the header and footer partitions
// that the caller's thread cuts out of the stream.
//
// Failures inside the event handlers leave the reader as exceptions: the unsigned results
// kWaitFailed, kIncompleteUnit and kHeaderAnalysis thrown here and the source's 0x91000011 and
// 0x91000012, NALODriver2Exception from the driver, util::assertion_failure ("valid size") and
// std::out_of_range. init and close return their result instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <NALOKQE/Event.h>
#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOWriter/ClipParam.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <mehf/mxf_camera.h>
#include <nalo/NALOMetadataHandler.h>

class DataSource2;
class Locator;

// Separates MXFStructureHandler's startStream and endStream from ErrorHandler's.
class RenamedMXFStructureHandler : public MXFStructureHandler {
public:
    virtual void startStructureStream() = 0;
    virtual void endStructureStream() = 0;

    void startStream() override { startStructureStream(); }
    void endStream(bool) override { endStructureStream(); }
};

class RenamedErrorHandler : public ErrorHandler {
public:
    virtual void startErrorStream() = 0;
    virtual void endErrorStream() = 0;

    void startStream() override { startErrorStream(); }
    void endStream() override { endErrorStream(); }
};

class DataSplitter : public RenamedMXFStructureHandler,
                     public NALOMetadataHandler,
                     public MXFGCStructureHandler,
                     public MXFSDTICPSystemHandler,
                     public MXFGCEssenceHandler,
                     public RenamedErrorHandler {
public:
    typedef std::vector<std::pair<unsigned int, std::vector<unsigned char>>> Items;

    // WRITER_RESULT codes of the splitter.
    static constexpr unsigned kWaitFailed = 0x91000001;
    static constexpr unsigned kIncompleteUnit = 0x91000002;
    static constexpr unsigned kHeaderAnalysis = 0x91000005;
    static constexpr unsigned kNoFooter = 0x9100000B;
    static constexpr unsigned kFooterAnalysis = 0x9100000C;
    // The header and footer copies grow with the bytes that arrive, up to this many each; a
    // partition that claims more is refused (std::length_error).
    static constexpr std::size_t kMaxPartitionCopy = 64u << 20;

    static const std::uint8_t LENS_UNIT_METADATA_SET[16];
    static const std::uint8_t CAMERA_METADATA_SET[16];

    DataSplitter(std::shared_ptr<NALOClipTarget> clip, const _Clip_Param& param);
    ~DataSplitter() override;
    DataSplitter(const DataSplitter&) = delete;
    DataSplitter& operator=(const DataSplitter&) = delete;

    // MXFStructureHandler, ErrorHandler (renamed) and the shared operations, in this order.
    void runIn(unsigned long long length) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override;
    void startStructureStream() override;
    void endStructureStream() override;
    void startMetadata() override;
    void endMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;
    void startEssence(unsigned long long position) override;
    void endEssence() override;
    void startEditUnit() override;
    void endEditUnit() override;
    void startSlice() override;
    void endSlice() override;
    void startCBEDelta(unsigned long long length) override;
    void endCBEDelta() override;
    void startVBEDelta(unsigned long long length) override;
    void endVBEDelta() override;
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(Items const& items) override;
    void pictureMetadata(Items const& items) override;
    void soundMetadata(Items const& items) override;
    void dataMetadata(Items const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void changeBERLengthForm(unsigned char form) override;
    void setLocator(Locator const& locator) override;
    void startErrorStream() override;
    void endErrorStream() override;
    void warning(util::uuid const& code, std::string const& text) override;
    void error(util::uuid const& code, std::string const& text) override;
    void fatalError(util::uuid const& code, std::string const& text) override;

    // Worker: creates the source and the driver; a WRITER_RESULT (0 on success).
    unsigned init();
    // Worker, after the reader has consumed the stream: analyses the footer and pumps the driver
    // once more at the end of the stream; a WRITER_RESULT.
    unsigned close();
    // Caller or worker: ends the stream early and releases a waiting model().
    void kill();
    std::shared_ptr<NALODriver2> getNALODriver2() { return m_NALODriver2; }
    std::shared_ptr<DataSource2> getDataSource() { return m_source; }
    // True once the footer partition has ended: every later event is ignored.
    bool isStopped() const { return m_stopped; }

    // Caller's thread. The header partition of length bytes, of which the count bytes gathered so
    // far are at data; copyHeader adds the next bytes and reports true when the copy is complete.
    void setHeaderLen(std::size_t length, const void* data, std::size_t count);
    bool copyHeader(const void* data, std::size_t size);
    // The footer partition: its first size bytes, then bodySize bytes through setFooterBody.
    void setFooterHead(const void* data, std::size_t size, std::size_t bodySize);
    void setFooterBody(const void* data, std::size_t size);
    bool isFooterComplete() const { return m_footerComplete; }
    void setIsPHI(bool isPHI);
    void createProxy(unsigned size);
    void addDataProxy(const std::uint8_t* data, unsigned size);

private:
    void firstModel();
    void writeDriver();

    std::shared_ptr<DataSource2> m_source;
    std::shared_ptr<NALODriver2> m_NALODriver2;
    std::shared_ptr<NALOClipTarget> m_clip;
    // 0 DV, 1 D-10, 2 MPEG-2 HD, 3 AVC; -1 before the header analysis.
    std::int32_t m_videoFamily;
    std::uint32_t m_channelCount;
    std::uint64_t m_bytesPerSample;
    Util::Event m_headerEvent;
    // The header copy: its bytes so far and its declared length.
    std::vector<std::uint8_t> m_header;
    std::size_t m_headerLength;
    _Clip_Param m_param;
    bool m_stopped;
    std::int32_t m_umidMode;
    // The footer copy: its bytes so far and its total length.
    std::vector<std::uint8_t> m_footer;
    std::size_t m_footerLength;
    bool m_footerComplete;
    _RttcSiCamInfo m_cameraInfo;
    Locator const* m_locator;
    std::uint64_t m_dataItemStart;
    std::uint32_t m_dataSize;
    bool m_dataPending;
    bool m_firstModel;
};

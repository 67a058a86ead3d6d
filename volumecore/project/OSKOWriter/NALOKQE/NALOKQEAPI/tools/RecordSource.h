// A recording-format stream recorded through the recording driver without the clip writer: an
// edit-unit source filled by klvmxf's reader, the header and footer analysed from the file, the
// driver pumped after the set-up, after every complete edit unit and at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOWriter/ClipParam.h>

namespace NALOKQERecord {

// One element of an edit unit in memory of its own.
class OwnedBuffer : public NALOSourceBuffer {
public:
    explicit OwnedBuffer(std::size_t size);
    const void* get() const override { return m_data.get(); }
    std::uint64_t size() const override { return m_size; }
    unsigned char* data() { return m_data.get(); }

private:
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_size;
};

// The edit-unit source: one unit at a time, taken once by nextEditUnit. Element setters throw the
// unsigned codes of a repeated or unexpected element (0x91000011 picture or compound, 0x91000012
// sound channel).
class RecordSource : public NALOSource2 {
public:
    RecordSource();
    ~RecordSource() override;

    int nextEditUnit() override;
    const MasterMetadata::NALOKQEMasterMetadataEx& getMasterMetadata() override { return *m_master; }
    void initialize() override {}
    const unsigned char* getLtc() override { return m_ltc; }
    const UMID* getUmid() override { return &m_umid; }
    NALOSourceBufferPtr getCameraMetaBimForm() override { return m_camera; }
    NALOSourceBufferPtr getANCElement() override { return m_anc; }
    std::uint32_t getDataSize() override { return m_dataSize; }
    void setUmid(const UMID& umid) override;
    void setCameraMetaBimForm(const unsigned char* data, unsigned size) override;
    void setANCElement(const unsigned char* data, unsigned size) override;
    NALOSourceBufferPtr getSoundElement(unsigned channel) override;
    NALOSourceBufferPtr getD10PictureElement() override { return m_picture; }
    NALOSourceBufferPtr getMPEGHDPictureElement() override { return m_picture; }
    NALOSourceBufferPtr getDVCompoundElement() override { return m_compound; }
    const std::vector<std::vector<unsigned char>>& getKLVMetadata() override { return m_klv; }
    bool getIsPHI() override { return false; }
    std::vector<NALOSourceBufferPtr> getProxyData() override { return {}; }

    MasterMetadata::NALOKQEMasterMetadataEx& master() { return *m_master; }
    void setChannelCount(unsigned count);
    unsigned channelCount() const { return static_cast<unsigned>(m_sound.size()); }
    void setLtc(const unsigned char (&ltc)[8]);
    void setKLVMetadata(std::vector<std::vector<unsigned char>> packets) { m_klv = std::move(packets); }
    void setPicture(std::shared_ptr<OwnedBuffer> picture);
    void setCompound(std::shared_ptr<OwnedBuffer> compound);
    void setSound(unsigned channel, std::shared_ptr<OwnedBuffer> sound);
    // True when the unit has its time code, its picture (its compound for DV) and every channel.
    bool isComplete(VideoType family) const;
    void markReady() { m_ready = true; }
    void markEnd() { m_end = true; }

private:
    void notReady();

    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> m_master;
    unsigned char m_ltc[8] = {};
    UMID m_umid;
    NALOSourceBufferPtr m_picture, m_compound, m_anc, m_camera;
    std::vector<NALOSourceBufferPtr> m_sound;
    std::vector<bool> m_soundReady;
    std::uint32_t m_dataSize = 0;
    std::vector<std::vector<unsigned char>> m_klv;
    bool m_ready = false, m_end = false, m_hasLtc = false, m_hasPicture = false, m_hasCompound = false;
};

// How a recording ended.
struct RecordResult {
    int status = 0;          // 0 recorded, 1 failed
    unsigned code = 0;       // the failure's result code
    std::string text;        // the failure's text
};

// Clip parameters of the checker's ingest: alias naming, linear PCM, umid mode 1.
_Clip_Param ingestClipParam(bool recordZorv);

// Records the stream of the file through the engine with an empty volume path. Bounds: a header or
// footer partition above 64 MiB and an element above 32 MiB are refused.
RecordResult recordFile(const std::filesystem::path& input, const _Clip_Param& param);

} // namespace NALOKQERecord

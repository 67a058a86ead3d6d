// DataSource2: the clip writer's edit-unit source for the recording driver. The data splitter fills it
// on the worker thread (the clip's master metadata once, then the elements of each edit unit); the
// driver takes each complete unit through nextEditUnit and the getters. For a PHI stream it also
// collects the proxy chunks that the caller's thread cuts out of the stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQEAPI/NALODriver2.h>
#include <klvmxf/UMID.h>
#include <mehf/mehf_api.h>

class DataSource2 : public NALOSource2 {
public:
    // One element of a unit: a private copy of its bytes.
    class ArrayBuffer : public NALOSourceBuffer {
    public:
        // Byte storage whose growth leaves the new bytes unset.
        template <typename T>
        struct UnsetAllocator : std::allocator<T> {
            template <typename U>
            struct rebind {
                using other = UnsetAllocator<U>;
            };
            UnsetAllocator() = default;
            template <typename U>
            UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
            template <typename U>
            void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
            template <typename U, typename... Args>
            void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
        };
        using Bytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;
        struct Unset {};

        // size zero bytes.
        explicit ArrayBuffer(std::size_t size);
        // size bytes left unset, for a reader to fill.
        ArrayBuffer(std::size_t size, Unset);
        ArrayBuffer(const std::uint8_t* data, std::size_t size);
        explicit ArrayBuffer(Bytes&& bytes);
        ~ArrayBuffer() override;

        const void* get() const override;
        std::uint64_t size() const override;
        std::uint8_t* data() { return m_bytes.data(); }
        // size bytes, those beyond the old size left unset; the storage is kept when it is large enough.
        void resize(std::size_t size) { m_bytes.resize(size); }
        std::size_t capacity() const { return m_bytes.capacity(); }

    private:
        Bytes m_bytes;
    };

    // Results thrown as unsigned by the filling operations.
    static constexpr unsigned kSecondElement = 0x91000011;  // a second picture or compound element
    static constexpr unsigned kBadSoundChannel = 0x91000012;
    // Element keys name channels 1 to 256; a larger announced count keeps that many slots only (no
    // unit can then be complete).
    static constexpr unsigned kMaxChannelSlots = 256;
    // Channel-status records taken from the header: the master metadata holds 8.
    static constexpr unsigned kMaxChannelStatus = 8;
    // The longest picture element read straight into a buffer of its own (a length of the stream
    // sizes nothing larger); longer ones are copied from the reader's.
    static constexpr std::size_t kMaxPreparedPicture = 8u << 20;
    // Completed proxy chunks kept for a taker; older ones are dropped beyond this many bytes, and a
    // chunk longer than this is never kept.
    static constexpr std::size_t kMaxPendingProxyBytes = 32u << 20;

    DataSource2();
    ~DataSource2() override;
    DataSource2(const DataSource2&) = delete;
    DataSource2& operator=(const DataSource2&) = delete;

    // The driver's side.
    // 1 once per ready unit (its state is then cleared), 0 after the end of the stream, else 2.
    int nextEditUnit() override;
    const MasterMetadata::NALOKQEMasterMetadataEx& getMasterMetadata() override;
    void initialize() override;
    const unsigned char* getLtc() override;
    const UMID* getUmid() override;
    NALOSourceBufferPtr getCameraMetaBimForm() override;
    NALOSourceBufferPtr getANCElement() override;
    std::uint32_t getDataSize() override;
    void setUmid(const UMID& umid) override;
    void setCameraMetaBimForm(const unsigned char* data, unsigned size) override;
    void setANCElement(const unsigned char* data, unsigned size) override;
    // Null for a channel outside 1 to the channel count.
    NALOSourceBufferPtr getSoundElement(unsigned channel) override;
    NALOSourceBufferPtr getD10PictureElement() override;
    NALOSourceBufferPtr getMPEGHDPictureElement() override;
    NALOSourceBufferPtr getDVCompoundElement() override;
    const std::vector<std::vector<unsigned char>>& getKLVMetadata() override;
    bool getIsPHI() override;
    // The completed proxy chunks, oldest first; the list is emptied.
    std::vector<NALOSourceBufferPtr> getProxyData() override;

    // The splitter's side (worker thread).
    MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata() { return *m_masterMetadata; }
    void setMajor(const std::uint8_t (&major)[2]);
    void setMinor(const std::uint8_t (&minor)[2]);
    void setStartTimecode(const unsigned long long& timecode);
    void setDropFrame(bool dropFrame);
    // Eight bytes: the SMPTE 12M time code and its user bits.
    void setLtc(const std::uint8_t* timecode);
    void setKLVMetadata(const std::vector<std::vector<unsigned char>>& packets);
    // A buffer for the reader to read the next picture element into (null beyond
    // kMaxPreparedPicture); given back to setPictureElement, it is taken without a copy.
    std::uint8_t* preparePictureElement(std::size_t size);
    void setPictureElement(const std::uint8_t* data, std::size_t size);
    void setCompoundElement(const std::uint8_t* data, std::size_t size);
    // channel is 1-based.
    void setSoundElement(const std::uint8_t* data, std::size_t size, unsigned channel);
    void resizeSoundElement(std::size_t size, unsigned channel);
    // The caller keeps offset + size within the channel's buffer.
    void replaceSoundElement(std::size_t offset, const std::uint8_t* data, std::size_t size, unsigned channel);
    void setEndSoundElement(unsigned channel);
    // A D-10 sound element (SMPTE 331M): a 4-byte header, then samples of eight 4-byte AES3
    // subframes, channel 1 first; each channel gets the bytesPerSample most significant bytes of
    // its samples. More than 8 channels give kBadSoundChannel; more than 4 bytes per sample
    // std::length_error.
    void setD10SoundElement(const std::uint8_t* data, std::size_t size, std::uint64_t bytesPerSample);
    void setChannelCount(unsigned count);
    unsigned getChannelCount() const { return m_channelCount; }
    bool isSoundReady() const;
    void setXmlMetadata(const _MetaArea* areas, unsigned count, _MetaFps fps);
    void setMasterMetadata(const _MehfInfo& info);
    void setDataSize(std::uint32_t size) { m_dataSize = size; }
    void setEditUnitReady() { m_editUnitReady = true; }
    void setEndOfStream() { m_endOfStream = true; }
    bool hasLtc() const { return m_ltcReceived; }
    bool hasPicture() const { return m_pictureReceived; }
    bool hasCompound() const { return m_compoundReceived; }
    void notReady();

    // Set on the caller's thread before the worker reads the first edit unit.
    void setIsPHI(bool isPHI) { m_isPHI = isPHI; }
    // The caller's thread: a new proxy chunk of size bytes, filled by addDataProxy as its bytes
    // arrive; complete, it joins the list that getProxyData takes.
    void createProxy(unsigned size);
    void addDataProxy(const std::uint8_t* data, unsigned size);

private:
    // Keeps a picture buffer that nothing else holds as the spare (the larger of two); buffer is
    // emptied.
    void keepSparePicture(std::shared_ptr<ArrayBuffer>& buffer);
    // A buffer of size unset bytes: the spare when it is large enough.
    std::shared_ptr<ArrayBuffer> pictureBuffer(std::size_t size);

    std::mutex m_proxyMutex;
    std::vector<bool> m_soundReady;
    // Also set from the caller's thread when the writer is killed.
    std::atomic<bool> m_endOfStream;
    bool m_editUnitReady;
    bool m_ltcReceived;
    bool m_umidReceived;
    bool m_pictureReceived;
    bool m_compoundReceived;
    // Holds a whole _MehfInfo: kept on the heap.
    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> m_masterMetadata;
    unsigned char m_ltc[8];
    UMID m_umid;
    std::shared_ptr<ArrayBuffer> m_picture;
    std::shared_ptr<ArrayBuffer> m_preparedPicture;
    // A picture buffer that nothing holds any more, kept for the next picture: a picture of every
    // frame would otherwise be allocated and freed, each time on fresh pages.
    std::shared_ptr<ArrayBuffer> m_sparePicture;
    std::shared_ptr<ArrayBuffer> m_compound;
    std::shared_ptr<ArrayBuffer> m_anc;
    std::shared_ptr<ArrayBuffer> m_cameraMetaBimForm;
    std::vector<std::shared_ptr<ArrayBuffer>> m_sound;
    // The channel count of the header, which may exceed the slots kept.
    unsigned m_channelCount;
    std::uint32_t m_dataSize;
    std::vector<std::vector<unsigned char>> m_klvMetadata;
    std::vector<NALOSourceBufferPtr> m_proxyData;
    std::size_t m_proxyDataBytes;
    bool m_isPHI;
    // The proxy chunk being filled: its bytes so far (none kept for a chunk too long to keep), the
    // count of bytes handed in and its announced size.
    ArrayBuffer::Bytes m_proxy;
    std::size_t m_proxyFilled;
    std::size_t m_proxySize;
    bool m_proxyOpen;
};

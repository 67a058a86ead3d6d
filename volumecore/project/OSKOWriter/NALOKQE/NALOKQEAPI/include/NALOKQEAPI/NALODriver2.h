// The recording driver: it takes a clip edit unit by edit unit from an edit-unit source and records
// it through the annulus stream writers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <NALOKQE/EnumTypes.h>
#include <NALOKQE/KQEResult.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/OContents.h>
#include <OSKOWriter/ClipParam.h>
#include <VolumeManager/VolumeManagerStatus.h>
#include <klvmxf/UMID.h>

class NALODriver2Impl;

// Failure of the recording driver. The text is the message; the driver's own results begin with
// the byte 0x89.
class NALODriver2Exception : public std::logic_error {
public:
    NALODriver2Exception();
    NALODriver2Exception(const std::string& text, KQE_RESULT result, const wchar_t* file, const char* function,
                         int line);
    ~NALODriver2Exception() override;

    KQEREPAIR_STATUS m_repairStatus = 0;
    KQE_RESULT m_result = 0x89000000;
    const wchar_t* m_file = nullptr;  // static storage
    const char* m_function = nullptr; // static storage: the raising operation's signature
    std::int32_t m_line = 0;
};

// One element of an edit unit.
class NALOSourceBuffer {
public:
    virtual ~NALOSourceBuffer();
    virtual const void* get() const = 0;
    virtual std::uint64_t size() const = 0;
};

typedef std::shared_ptr<const NALOSourceBuffer> NALOSourceBufferPtr;

// Told by a video annulus stream writer when it starts a new annulus at a byte position.
class INotifyPictureDivideAllocation {
public:
    virtual ~INotifyPictureDivideAllocation();
    virtual void notifyPictureDivideAllocation(long long frameIndex) = 0;
};

// The edit-unit source the driver pulls from. The driver only reads, except for the three resets
// (setUmid, setCameraMetaBimForm, setANCElement) after taking a unit.
class NALOSource2 {
public:
    virtual ~NALOSource2();
    // 1 a unit is ready and now taken; 0 the stream has ended; 2 no unit yet; other values are errors.
    virtual int nextEditUnit() = 0;
    virtual const MasterMetadata::NALOKQEMasterMetadataEx& getMasterMetadata() = 0;
    virtual void initialize() = 0;
    // Eight bytes: frames, seconds, minutes, hours (BCD with the SMPTE 12M flags), then the four
    // bytes of binary groups.
    virtual const unsigned char* getLtc() = 0;
    virtual const UMID* getUmid() = 0;
    virtual NALOSourceBufferPtr getCameraMetaBimForm() = 0;
    virtual NALOSourceBufferPtr getANCElement() = 0;
    virtual std::uint32_t getDataSize() = 0;
    virtual void setUmid(const UMID& umid) = 0;
    virtual void setCameraMetaBimForm(const unsigned char* data, unsigned size) = 0;
    virtual void setANCElement(const unsigned char* data, unsigned size) = 0;
    // channel is 1-based.
    virtual NALOSourceBufferPtr getSoundElement(unsigned channel) = 0;
    virtual NALOSourceBufferPtr getD10PictureElement() = 0;
    virtual NALOSourceBufferPtr getMPEGHDPictureElement() = 0;
    virtual NALOSourceBufferPtr getDVCompoundElement() = 0;
    virtual const std::vector<std::vector<unsigned char>>& getKLVMetadata() = 0;
    virtual bool getIsPHI() = 0;
    virtual std::vector<NALOSourceBufferPtr> getProxyData() = 0;
};

typedef OContents<ClipTableInfo, 300, 1200, 15, 1> NALOClipTarget;

class NALODriver2 {
public:
    explicit NALODriver2(std::unique_ptr<NALODriver2Impl> impl);
    virtual ~NALODriver2();
    NALODriver2(const NALODriver2&) = delete;
    NALODriver2& operator=(const NALODriver2&) = delete;

    // One pumping pass; every failure leaves as NALODriver2Exception.
    void write();
    long getRgenStartFrame(FpsType fps, _OSKO_DFNDFMode mode, bool& dropFrame);
    KQEREPAIR_STATUS checkRepair();
    void kill();

private:
    std::unique_ptr<NALODriver2Impl> m_impl;
};

// Failures of the engine's construction leave as NALODriver2Exception.
std::shared_ptr<NALODriver2> createNALODriver2(std::shared_ptr<NALOSource2> source,
                                               std::shared_ptr<NALOClipTarget> clip);

// AnnulusFileIO::WriteManagerBase: what a file writer reports to the manager of its recording.
// Every file of a recording has a fixed index: 0 sub-stream, 1 real-time metadata, 2 to 9 audio
// channels 1 to 8 (index = channel + 1), 10 video.
#pragma once

#include <cstddef>
#include <string>

#include <NALOKQE/KQEResult.h>

#include "AnnulusFileIO/Buffers.h"

namespace AnnulusFileIO {

class AnnulusFileWriterImpl;

constexpr int kFileIndexSubStream = 0;
constexpr int kFileIndexRTMeta = 1;
constexpr int kFileIndexFirstAudio = 2;  // audio channel n: index n + 1
constexpr int kFileIndexVideo = 10;

class WriteManagerBase {
public:
    virtual ~WriteManagerBase() = default;

    virtual std::wstring getContentsFolderPath() const = 0;
    virtual std::wstring getContentsID() const = 0;
    virtual KQE_RESULT notifyAnnulusComplete(AnnulusFileWriterImpl* writer) = 0;
    virtual KQE_RESULT notifyHeaderComplete(const HeaderData& header, std::size_t fileIndex) = 0;
    virtual KQE_RESULT notifyFooterComplete(const FooterData& footer, std::size_t fileIndex) = 0;
    virtual void setLastError(unsigned code, const char* sourceFile, int line) = 0;
    virtual int getNumAudioChannel() const { return 0; }
};

} // namespace AnnulusFileIO

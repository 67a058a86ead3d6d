// The file side every stream writer shares: header reservation and production, body placement
// through the annulus file writer, annulus divisions, the 64 KiB close and the footer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "NALOKQE/KQEResult.h"

class AnnulusFileWriter;
class Mutex;

class AnnulusStreamBody {
public:
    // Produces a header or footer into buffer (size asked with a null buffer).
    using Producer = std::function<KQE_RESULT(std::uint8_t* buffer, unsigned long long& size)>;
    // Writes every byte of a mapped piece.
    using Filler = std::function<KQE_RESULT(std::uint8_t* out)>;

    explicit AnnulusStreamBody(AnnulusFileWriter* writer);
    ~AnnulusStreamBody();
    AnnulusStreamBody(const AnnulusStreamBody&) = delete;
    AnnulusStreamBody& operator=(const AnnulusStreamBody&) = delete;

    AnnulusFileWriter* fileWriter() const { return m_writer; }
    KQE_RESULT createFile();
    // Asks the size, then reserves the header memory (kept until writeHeader).
    KQE_RESULT reserveHeader(const Producer& produce);
    // Produces the header into the reserved memory and hands it on; size receives its size.
    KQE_RESULT writeHeader(const Producer& produce, unsigned long long& size);
    // Maps, produces and hands on the footer.
    KQE_RESULT writeFooter(const Producer& produce);
    KQE_RESULT closeFile();

    // Maps size bytes at the body's end, lets fill write them and commits them; the body offset
    // grows by size. After a failure nothing is counted.
    KQE_RESULT place(unsigned long long size, const Filler& fill);
    // Ends the current annulus at offset (holding lock when given); the previous division offset
    // becomes offset.
    KQE_RESULT divide(unsigned long long offset, int& annulusIndex, Mutex* lock = nullptr);
    // Pads the body to the next 64 KiB boundary (pad writes the P bytes; nothing when P is 0),
    // then divides there.
    KQE_RESULT closeBody(const std::function<KQE_RESULT(std::uint8_t* out, unsigned long long size)>& pad,
        int& annulusIndex);

    unsigned long long bodyOffset() const { return m_bodyOffset; }
    unsigned long long previousDivision() const { return m_previousDivision; }
    // Whether offset is the previous division offset (a repeated division).
    bool isRepeat(unsigned long long offset) const { return m_divided && offset == m_previousDivision; }

private:
    struct Mapping;
    AnnulusFileWriter* m_writer;
    std::unique_ptr<Mapping> m_header;
    unsigned long long m_bodyOffset = 0;
    unsigned long long m_previousDivision = 0;
    bool m_divided = false;
};

// The body of a video file: elements of one frame each (KLV items with a fill item at the end),
// annulus boundaries every two seconds of frames, the close that lengthens the last fill item.
class VideoAnnulusBody : public AnnulusStreamBody {
public:
    explicit VideoAnnulusBody(AnnulusFileWriter* writer);

    // Frames per annulus; -1 when the frame rate has none.
    void setFramesPerAnnulus(int frames) { m_framesPerAnnulus = frames; }
    int framesPerAnnulus() const { return m_framesPerAnnulus; }

    // Places one frame: klvLength bytes of KLV items and a fill item of fillLength bytes after
    // them, all written by write. Tells the picture manager and counts the frame.
    KQE_RESULT placeElement(unsigned long long klvLength, unsigned long long fillLength, const Filler& write);
    // After placeElement: true when the count is a multiple of the frames per annulus; then the
    // division offset is the body offset rounded down to 64 KiB and frameIndex the frames ending at
    // or before it.
    bool annulusBoundary(long long& frameIndex);
    // Frames whose end offset is at or before offset (offset not before the previous division).
    unsigned long long framesEndingBy(unsigned long long offset) const;
    unsigned long long elementCount() const { return m_elementCount; }

    unsigned long long divisionOffset() const { return m_divisionOffset; }
    void setDivisionOffset(unsigned long long offset) { m_divisionOffset = offset; }
    // Divides at the division offset under the lock and tells the picture manager. A repeated
    // offset logs "nAnnulusIndex:%d\n" with hdLog, else "m_nAnnulusOffsetPre:%d\n".
    KQE_RESULT divideAtDivisionOffset(Mutex& lock, bool hdLog);
    // Ends the body on 64 KiB by lengthening the last fill item, divides there and tells the
    // picture manager. bodyLength receives the body's length.
    KQE_RESULT closeVideo(unsigned long long& bodyLength);

private:
    int m_framesPerAnnulus = -1;
    unsigned long long m_elementCount = 0;
    unsigned long long m_divisionOffset = 0;
    // End offsets of the frames after the previous division; m_endsBefore frames ended earlier.
    std::deque<unsigned long long> m_ends;
    unsigned long long m_endsBefore = 0;
    unsigned long long m_lastKlvLength = 0;
    unsigned long long m_lastFillLength = 0;
};

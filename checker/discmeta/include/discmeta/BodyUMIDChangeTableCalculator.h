// The body UMID of every frame of a clip, rebuilt from the four body-UMID change tables.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include <boost/optional.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/UMID.h>

#include <discmeta/NonRealTimeMeta.h>

// Findings: status problems once per calculator (warnings E_XMLVALIDATOR_UNSUPPORTED, errors
// E_XMLVALIDATOR_NRT_INVALID_BODYUMID_CHANGE), "not basic UMID" every time.
class BodyUMIDChangeTableCalculator {
public:
    using Table = std::vector<merid::Located<merid::NonRealTimeMeta::BodyUmidChange>>;

    explicit BodyUMIDChangeTableCalculator(const MXFRational& editRate);
    virtual ~BodyUMIDChangeTableCalculator();
    // Not owned; nullptr for none. Set it before init to hear of a unit rate unlike the edit rate.
    virtual void setErrorHandler(ErrorHandler* handler);

    void init(const Table& basic, const Table& when, const Table& where, const Table& who);
    // Advances one frame; always true.
    bool nextFrame();
    // The current frame's UMID; empty when none can be calculated. Throws util::assertion_failure
    // for a frame before 0 and for when values that break the date arithmetic.
    boost::optional<UMID> currentUmid();
    std::int64_t currentFrame() const { return frame_; }
    bool rateMismatch() const { return rateMismatch_; }
    // Positions at a frame of -1 or more ("valid set frame").
    void setFrame(std::int64_t frame);
    // Equal, or under a rate mismatch two extended UMIDs whose when unit counts differ by at most 1.
    bool matches(const UMID& calculated, const UMID& essence) const;

private:
    struct Cursor {
        std::vector<merid::NonRealTimeMeta::BodyUmidChange> entries;
        std::size_t current = 0;
    };
    void report(bool warning, const std::string& text, bool once);

    MXFRational editRate_;
    Cursor basic_;
    Cursor when_;
    Cursor where_;
    Cursor who_;
    std::int64_t frame_ = -1;
    ErrorHandler* handler_ = nullptr;
    bool statusReported_ = false;
    bool stepReported_ = false;
    bool rateMismatch_ = false;
};

// Every byte as two uppercase hex digits joined by "." (32 bytes of a basic UMID, 64 of an
// extended one); the stream's format settings are restored.
void formatUmidText(std::ostream& out, const UMID& umid);

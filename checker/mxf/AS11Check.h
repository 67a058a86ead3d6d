// AS11Check: one metadata check of the AS-11 validator (private to its sources).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFUID.h>
#include <util/uuid.h>

#include "mxf/AS11Validator.h"

class AS11CoreFramework;
class AS11UKDPPFramework;
class ContentStorage;
class ErrorHandler;
class PictureDescriptor;
class Preface;
class SoundDescriptor;
class TextBasedDMFramework;
class TimecodeCalculator;

// A part of the programme as a segmentation framework places it on its DM track.
struct AS11SegmentRecord {
    std::uint16_t partNumber = 0;
    std::uint16_t partTotal = 0;
    std::int64_t position = 0;
    std::int64_t duration = 0;
};

// The state of one model() call; the steps run in order and each may end the check.
class AS11Check {
public:
    AS11Check(ErrorHandler* handler, int family, AS11Validator::Clock const& clock);
    ~AS11Check();
    AS11Check(AS11Check const&) = delete;
    AS11Check& operator=(AS11Check const&) = delete;

    void run(std::vector<std::shared_ptr<MetadataRoot>> const& models);

private:
    void error(util::uuid const& code, std::string const& text) const;
    void warning(util::uuid const& code, std::string const& text) const;
    bool isX1() const;

    void checkPreface();

    // Source package descriptors.
    void checkSourcePackage(ContentStorage const& storage);
    void checkAVCPicture(PictureDescriptor const& picture);
    void checkX1Picture(PictureDescriptor const& picture);
    void checkX1Sound(SoundDescriptor const& sound);

    // Material package, core framework and segmentation. Each returns false when the check ends.
    bool scanMaterialPackage(ContentStorage const& storage);
    void setUpTimecode();
    bool checkCoreFramework();
    void checkActiveFormatDescriptorValue();
    void checkSegmentation();
    // Whether the timecode at position (plus the start timecode, modulo 2^32) shows the time with
    // frame 0 and sub-frame 0; false without a calculator.
    bool showsTime(std::uint32_t position, unsigned hours, unsigned minutes, unsigned seconds) const;

    // UK DPP framework and text-based metadata.
    void checkUKDPPFramework();
    void checkCompletionDate(AS11UKDPPFramework const& dpp);
    void checkLineUpAndIdentClock(AS11UKDPPFramework const& dpp);
    void checkTextBasedMetadata();
    void validatePayload(std::string const& text);

    ErrorHandler* handler_;
    int family_;
    AS11Validator::Clock const& clock_;

    std::shared_ptr<Preface> preface_;
    std::shared_ptr<PictureDescriptor> picture_;
    // Identifiers of the MCA labels of every sound descriptor.
    std::set<MXFUID> referencedSoundfieldGroups_;
    std::set<MXFUID> soundfieldGroups_;
    std::set<MXFUID> referencedGroupsOfSoundfieldGroups_;
    std::set<MXFUID> groupsOfSoundfieldGroups_;

    MXFRational timecodeEditRate_;
    bool dropFrame_ = false;
    std::int64_t startTimecode_ = 0;
    std::uint64_t soundTrackCount_ = 0;
    std::shared_ptr<AS11CoreFramework> core_;
    std::shared_ptr<AS11UKDPPFramework> ukdpp_;
    std::shared_ptr<TextBasedDMFramework> textBased_;
    std::vector<AS11SegmentRecord> segments_;
    bool ukdppShim_ = false;
    std::unique_ptr<TimecodeCalculator> calculator_;
};

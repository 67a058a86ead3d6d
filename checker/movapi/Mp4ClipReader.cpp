/*
 * Builds the record of one MP4 or QuickTime clip from its stream. A ClipReading object opens the
 * library handles and runs its steps in a fixed order, passing results on through its members and
 * the master metadata. The track readers fill the frames and note whether time codes and UMIDs
 * were seen; the embedded XML, read early as text but applied late, then supplies what is still
 * lacking. The scan comes last because it may halve the height, the rate and the frame list that
 * earlier steps produced.
 */
#include <movapi/Mp4ClipReader.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

#include <discmeta/BodyUMIDChangeTableCalculator.h>
#include <discmeta/DocumentKindDetection.h>
#include <discmeta/LTCChangeTableCalculator.h>
#include <discmeta/MetadataFileKinds.h>
#include <discmeta/NonRealTimeMetaParser.h>
#include <messages/xml/XmlValidation.h>
#include <movapi/CodecDescriptors.h>
#include <movapi/RealtimeMetadataSampleParser.h>

#include "Mp4ClipAtoms.h"
#include "Mp4ClipFrameSets.h"
#include "QB4Access.h"

namespace {

// Packs the characters with the first in the top byte, so "qt  " becomes 0x71742020. The casts to
// uint8_t keep a character above 0x7F from spreading sign bits over the other bytes, and the array
// length of 5 admits just four characters and the terminator.
constexpr std::uint32_t fourCC(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t QUICKTIME_BRAND = fourCC("qt  ");
constexpr std::uint32_t ZORV_BRAND = fourCC("Zorv");
// Stands for an essence format that is not yet known: the ProRes table and the XML's codec are
// consulted only while the whole format equals this value.
constexpr std::uint32_t ESSENCE_NONE = 0x0000FFFF;
// The metadata validator's bound on audio channels.
constexpr std::size_t MAX_SAMPLING_RATE_CHANNELS = 1024;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::uint64_t EPOCH_1904_TO_1970 = 2082844800;

// For calls where nothing but QB4_OK will do. Calls that may also answer QB4_ERR_ABSENT are tested
// where they are made.
void check(qb4_retcode code, const char* condition)
{
    util::assertion_check(code == QB4_OK, condition);
}

// The frame's time code and UMID; its acquisition sets are those of `sets`.
void appendFrame(RealtimeMetadataFrames& frames, const RealtimeMetadataFrame& frame,
                 const RealtimeMetadataSetsArea& sets)
{
    // The frame must be appended first, as the setLast calls below act on the newest frame.
    frames.append();
    if (frame.timecode)
        frames.setLastTimecode(frame.timecode->value);
    if (frame.umid)
        frames.setLastUmid(frame.umid->bytes);
    frames.setLastSets(sets);
}

// Rebuilds the frames from those at every `step`-th position, each passed through `edit` in order;
// the acquisition sets stay as they were.
void rewriteFrames(RealtimeMetadataFrames& frames, const std::function<void(RealtimeMetadataFrame&)>& edit,
                   std::size_t step = 1)
{
    RealtimeMetadataFrames result;
    // An area is only a place in the stream; without the source the new frames could not turn it
    // into sets.
    result.setSetSource(frames.setSource());
    // With a step of 2, four frames leave those at 0 and 2, and the skipped ones are not passed to
    // the edit.
    for (std::size_t i = 0; i < frames.size(); i += step) {
        RealtimeMetadataFrame frame = frames.timecodeAndUmid(i);
        edit(frame);
        appendFrame(result, frame, frames.setsArea(i));
    }
    frames = std::move(result);
}

MXFRational reducedRatio(std::uint64_t numerator, std::uint64_t denominator)
{
    // 1920 and 1080 share the divisor 120 and become 16 and 9. A zero on either side skips the
    // reduction and is passed on as it is, so a zero denominator still marks an unusable ratio.
    if (numerator != 0 && denominator != 0) {
        const std::uint64_t divisor = std::gcd(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
    }
    return MXFRational{static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)};
}

class ClipReading {
public:
    ClipReading(RealtimeMetadataReportContext& context, std::shared_ptr<std::istream>& stream)
        : context_(context), stream_(stream), record_(std::make_shared<EssenceFileMetadata>()),
          master_(std::make_shared<NALODefaultMetadata>())
    {
        // The record and this object share the master metadata, so values set later through
        // master_ appear in the record without a copy back.
        record_->masterMetadata = master_;
        // Progressive is the starting assumption; applyScan replaces it only if some step has
        // filled progressive_.
        master_->setProgressive(true);
    }

    std::shared_ptr<EssenceFileMetadata> read()
    {
        util::assertion_check(stream_ != nullptr, "valid stream");
        std::uint32_t status = 0;
        {
            qb4_init table = movapi::streamCallbackTable();
            common_.initialise([&table](void** out) { return qb4_com_init(&table, out); }, {QB4_OK});
            qb4_play_init_opt options{};
            // The library is handed the bare pointer, so the stream has to stay alive for as long
            // as play_ is used.
            std::istream* file = stream_.get();
            const movapi::QBHandle_qb4_com_t common = common_;
            play_.initialise(
                [&](void** out) { return qb4_play_init(common.get(), file, &options, out, &status); }, {QB4_OK});
        }
        // The library has measured the stream already; should it not tell again, the bounds below
        // take nothing to be in the file.
        std::uint64_t size = 0;
        if (movapi::streamSizeCallback(stream_.get(), &size) == QB4_OK)
            fileSize_ = size;

        // Must come before the tracks, because readVideoTrack picks its codec branch by the
        // essence format set here.
        readFileType(status);
        if ((status & QB4_STATUS_MOOV) != 0) {
            readMovieHeader();
            readEmbeddedXml();
            readTracks();
        }
        // Must precede the two steps below: the QuickTime sets are added only if there are frames,
        // and the XML's change tables fill existing frames but append none.
        padFrames();
        if (quickTime_)
            applyQuickTimeAtoms();
        if (!nrtText().empty())
            applyEmbeddedNrt();
        // Must follow the change tables, which advance once for each unhalved frame; dropping
        // frames earlier would pair their values with the wrong ones.
        applyScan();
        return record_;
    }

private:
    const std::string& nrtText() const { return nrtText_; }

    // The source of the frames' acquisition sets, made when the first sets come.
    movapi::Mp4FrameSetSource& frameSets()
    {
        if (!frameSets_) {
            frameSets_ = std::make_shared<movapi::Mp4FrameSetSource>(stream_);
            // The frames refer to this same object, so movie sets added to it later also reach
            // frames appended before.
            record_->frames.setSetSource(frameSets_);
        }
        return *frameSets_;
    }

    void applyQuickTimeAtoms()
    {
        std::vector<movapi::MovieAcquisitionSets> movieSets;
        movapi::applyQuickTimeAtoms(stream_, *master_, progressive_, movieSets);
        // Without frames there is nothing to carry the movie's sets, so they are dropped and no
        // source is made for them.
        if (record_->frames.empty())
            return;
        for (const movapi::MovieAcquisitionSets& sets : movieSets)
            frameSets().addMovieSets(sets);
    }

    void readFileType(std::uint32_t status)
    {
        // Without a file type box the format stays as it was and the clip does not count as
        // QuickTime.
        if ((status & QB4_STATUS_FTYP) == 0)
            return;
        qb4_play_ftyp_info ftyp{};
        check(qb4_play_get_ftyp_info(play_.get(), &ftyp), "qb4_play_get_ftyp_info succeeded");
        if (ftyp.major_brand == ZORV_BRAND)
            master_->setEssenceFormat(static_cast<NALOEssenceFormat::Enum>(6));
        quickTime_ = ftyp.major_brand == QUICKTIME_BRAND;
    }

    void readMovieHeader()
    {
        std::uint64_t duration = 0;
        check(qb4_play_get_movie_duration(play_.get(), 1, &duration), "qb4_play_get_movie_media_duration succeeded");
        qb4_play_mvhd_info mvhd{};
        check(qb4_play_get_mvhd_info(play_.get(), &mvhd), "qb4_play_get_mvhd_info succeeded");
        MXFTimestamp date{};
        // A creation time of zero means no date: the conversion is skipped and the date stays all
        // zero.
        if (mvhd.creation_time != 0) {
            // One calendar for times before and after 1970 (seconds since 1904).
            qb4_date parts{};
            check(qb4_com_convert_time_to_date(common_.get(), mvhd.creation_time, &parts), "valid creation time");
            date.year = parts.year;
            date.month = static_cast<std::uint8_t>(parts.month);
            date.day = static_cast<std::uint8_t>(parts.day);
            date.hour = static_cast<std::uint8_t>(parts.hour);
            date.minute = static_cast<std::uint8_t>(parts.minute);
            date.second = static_cast<std::uint8_t>(parts.second);
        }
        master_->setCreationDate(date);
    }

    void readEmbeddedXml()
    {
        movapi::QBHandle_qb4_meta_t meta(play_);
        // Opens the meta box of one container. Absence is an accepted answer and is returned, so
        // that the caller can try another place. The library fills a typed pointer, which is why a
        // local handle stands between it and the void pointer.
        auto openMeta = [&](qb4_com_container_type type) {
            const movapi::QBHandle_qb4_play_t play = play_;
            return meta.initialise(
                [play, type](void** out) {
                    qb4_meta_hndl* handle = nullptr;
                    const qb4_retcode code = qb4_play_init_meta(play.get(), type, &handle);
                    *out = handle;
                    return code;
                },
                {QB4_OK, QB4_ERR_ABSENT});
        };
        // The movie's meta box is opened only if the file level has none. If both are absent,
        // nrtText_ stays empty and read() later skips applyEmbeddedNrt.
        if (openMeta(QB4_CONTAINER_FILE) == QB4_ERR_ABSENT && openMeta(QB4_CONTAINER_MOVIE) == QB4_ERR_ABSENT)
            return;
        qb4_box_loc xml{};
        const qb4_retcode code = qb4_play_get_meta_xml_info(play_.get(), meta.get(), &xml);
        if (code == QB4_ERR_ABSENT)
            return;
        check(code, "qb4_play_get_meta_xml_info succeeded");
        // The text is read as far as the file holds it, never sized beyond the file.
        const std::uint64_t available = xml.offset < fileSize_ ? fileSize_ - xml.offset : 0;
        // In a file of 1000 bytes, a text at offset 900 that claims 500 bytes is given 100. An
        // offset at or past the end gives an empty text, and the comparison before the subtraction
        // keeps the unsigned result from wrapping.
        std::string text(static_cast<std::size_t>(std::min(xml.size, available)), '\0');
        // Clears any end or fail state left by earlier reads, since the seek would fail with it.
        stream_->clear();
        stream_->seekg(static_cast<std::streamoff>(xml.offset));
        stream_->read(&text[0], static_cast<std::streamsize>(text.size()));
        // Kept for applyEmbeddedNrt, which can parse it only after the tracks have shown what is
        // missing.
        nrtText_ = text;
        master_->setNRTDescriptiveMetadata(text);
    }

    void readTracks()
    {
        std::uint32_t count = 0;
        check(qb4_play_get_track_num(play_.get(), &count), "qb4_play_get_track_num succeeded");
        // The library numbers tracks from 1, so the last one equals the count.
        for (std::uint32_t track = 1; track <= count; ++track)
            readTrack(track);
    }

    // Collects the headers that the kinds of track need and hands over by handler type; a track of
    // another type adds nothing to the record. The duration of the first sample stands for that of
    // all samples, so the readers get sample counts by dividing the media duration by it.
    void readTrack(std::uint32_t track)
    {
        void* const play = play_.get();
        qb4_play_tkhd_info tkhd{};
        qb4_play_mdhd_info mdhd{};
        qb4_play_hdlr_info hdlr{};
        std::uint64_t mediaDuration = 0;
        check(qb4_play_get_tkhd_info(play, track, &tkhd), "qb4_play_get_tkhd_info succeeded");
        check(qb4_play_get_mdhd_info(play, track, &mdhd), "qb4_play_get_mdhd_info succeeded");
        check(qb4_play_get_hdlr_info(play, track, &hdlr), "qb4_play_get_hdlr_info succeeded");
        check(qb4_play_use_track(play, track), "qb4_play_use_track succeeded");
        check(qb4_play_calc_track_media_duration(play, track, 1, &mediaDuration),
              "qb4_play_calc_track_media_duration succeeded");
        std::uint32_t sampleDuration = 0;
        // An empty track has no first sample to ask about. Its sample duration stays zero, which
        // the metadata and video readers test before they divide.
        if (mediaDuration != 0) {
            std::uint64_t time = 0;
            check(qb4_play_get_mediatime_by_sampleno(play, track, 1, &time, &sampleDuration),
                  "qb4_play_get_mediatime_by_sampleno succeeded");
        }
        if (hdlr.handler_type == fourCC("meta"))
            readRealtimeTrack(track, mediaDuration, sampleDuration);
        else if (hdlr.handler_type == fourCC("soun"))
            readSoundTrack(track, mdhd.timescale, sampleDuration);
        else if (hdlr.handler_type == fourCC("vide"))
            readVideoTrack(track, tkhd, mdhd.timescale, mediaDuration, sampleDuration);
    }

    // The most samples of the track the file can describe, at most `count`: a table of sizes takes
    // 4 bytes a sample, samples of one constant size take that size each (4 when the first sample's
    // size is not known). Where the samples' data ends does not matter.
    std::uint64_t describableSamples(std::uint32_t track, std::uint64_t count)
    {
        if (count == 0)
            return 0;
        qb4_play_sample_info info{};
        // This lookup may fail without ending the reading; the size then counts as 4, the cost of
        // one entry in a table of sizes.
        const std::uint32_t firstSize =
            qb4_play_get_sample_info_by_sampleno(play_.get(), track, 1, 1, &info) == QB4_OK ? info.sample_size : 4;
        // The clamp keeps the divisor from 1 to 4. With 1000 bytes and a first sample of 100 bytes
        // the limit is 250, so a count of 300 comes back as 250; a first size of zero divides by
        // 1.
        return std::min(count, fileSize_ / std::clamp<std::uint32_t>(firstSize, 1, 4));
    }

    void readRealtimeTrack(std::uint32_t track, std::uint64_t mediaDuration, std::uint32_t sampleDuration)
    {
        // Covers the empty track and guards the division below.
        if (sampleDuration == 0)
            return;
        const std::uint64_t count = mediaDuration / sampleDuration;
        // Every sample becomes a frame, and chunks may share their bytes: a count the file cannot
        // describe is refused before the frames grow with it.
        if (describableSamples(track, count) < count)
            throw std::runtime_error("implausible sample count");
        for (std::uint64_t sample = 1; sample <= count; ++sample) {
            qb4_play_sample_info info{};
            check(qb4_play_get_sample_info_by_sampleno(play_.get(), track, static_cast<std::uint32_t>(sample), 1, &info),
                  "qb4_play_get_sample_info_by_sampleno succeeded");
            // Kept from before the call, as reading the sample may set ltcSeen_; comparing the two
            // finds the first sample that brings a time code.
            const bool ltcBefore = ltcSeen_;
            RealtimeMetadataSampleSets sets;
            const RealtimeMetadataFrame frame = readRealtimeMetadataSample(context_, stream_, info.offset,
                                                                           info.sample_size, ltcSeen_, umidSeen_, &sets);
            // Copied out first, because sets may be moved into lastSets_ below.
            RealtimeMetadataSetsArea area = sets.area;
            if (area.size != 0) {
                // Called for its side effect: the source must exist once a frame has an area, even
                // if no movie sets ever follow.
                frameSets();
                // Frames whose sets read the same share one area, and so one run.
                if (sets.bytes == lastSets_.bytes)
                    area = lastSets_.area;
                else
                    lastSets_ = std::move(sets);
            }
            appendFrame(record_->frames, frame, area);
            // Set inside the loop, so a metadata track without samples does not mark the clip as
            // having ancillary data.
            master_->setANCData(true);
            // Only the first time code decides the drop-frame flag, by bit 0x40 of its first byte.
            // Later samples do not change it.
            if (!ltcBefore && ltcSeen_ && frame.timecode)
                master_->setDropFrame((frame.timecode->value[0] & 0x40) != 0);
        }
    }

    void readSoundTrack(std::uint32_t track, std::uint32_t timescale, std::uint32_t sampleDuration)
    {
        movapi::QBHandle_qb4_stsd_t stsd = openSampleDescriptions(track);
        std::uint32_t entries = 0;
        check(qb4_play_get_stsd_entry_num(play_.get(), stsd.get(), &entries), "qb4_play_get_stsd_entry_num succeeded");
        for (std::uint32_t entry = 1; entry <= entries; ++entry) {
            qb4_stsd_entry_type type{};
            check(qb4_play_get_stsd_entry_type(play_.get(), stsd.get(), entry, &type),
                  "qb4_play_get_stsd_entry_type succeeded");
            if (type != QB4_STSD_AUDIO)
                continue;
            qb4_play_audio_sample_entry_info audio{};
            check(qb4_play_get_stsd_audio_sample_entry_info(play_.get(), stsd.get(), entry, &audio),
                  "qb4_play_get_stsd_audio_sample_entry_info succeeded");
            const MXFRational rate{static_cast<std::int32_t>(timescale), static_cast<std::int32_t>(sampleDuration)};
            // The list is a member and grows across entries and tracks: two tracks of two channels
            // each leave four rates. The bound applies to the whole list, not to one track.
            for (std::uint32_t channel = 0;
                 channel < audio.channelcount && samplingRates_.size() < MAX_SAMPLING_RATE_CHANNELS; ++channel)
                samplingRates_.push_back(rate);
            master_->setAudioSamplingRates(samplingRates_);
            // Added to the count so far, since each audio entry brings further channels.
            master_->setChannelCount(master_->getChannelCount() + audio.channelcount);
            master_->setQuantizationBits(audio.samplesize);
            const std::uint32_t format = master_->getEssenceFormat();
            // The coding name overrides the entry's own sample size here: this kind is recorded
            // with 24 bits whatever samplesize says.
            if (audio.codingname == fourCC("in24")) {
                setAudioFormat(format, 2);
                master_->setQuantizationBits(24);
            } else if (audio.codingname == fourCC("twos")) {
                setAudioFormat(format, 2);
            } else if (audio.codingname == fourCC("mp4a")) {
                setAudioFormat(format, 5);
            }
        }
    }

    void setAudioFormat(std::uint32_t format, std::uint32_t audio)
    {
        // Replaces only the second byte: format 0x0006 with audio 2 becomes 0x0206. The low byte
        // survives, so readVideoTrack still finds its 6 there if a sound track came first.
        master_->setEssenceFormat(static_cast<NALOEssenceFormat::Enum>((format & ~0xFF00u) | (audio << 8)));
    }

    // Fills the picture values from the sample descriptions and the optional profile box, then the
    // edit rate and duration from the track's timing. Setters in the entry loop overwrite one
    // another, so the last visual entry decides. The sample count is kept only for padFrames.
    void readVideoTrack(std::uint32_t track, const qb4_play_tkhd_info& tkhd, std::uint32_t timescale,
                        std::uint64_t mediaDuration, std::uint32_t sampleDuration)
    {
        void* const play = play_.get();
        movapi::QBHandle_qb4_stsd_t stsd = openSampleDescriptions(track);
        std::uint32_t entries = 0;
        check(qb4_play_get_stsd_entry_num(play, stsd.get(), &entries), "qb4_play_get_stsd_entry_num succeeded");

        qb4_play_prof_entry_num_info profileCounts{};
        qb4_play_vprf_info profile{};
        const qb4_retcode profileCode = qb4_play_get_uuid_prof_entry_num(play, &profileCounts);
        // The profile box is optional, so absence is accepted along with success; any other answer
        // fails the check.
        util::assertion_check(profileCode == QB4_OK || profileCode == QB4_ERR_ABSENT,
                              "qb4_play_get_uuid_prof_entry_num succeeded");
        const bool hasProfile = profileCode == QB4_OK;
        if (hasProfile) {
            check(qb4_play_get_uuid_prof_vprf_info(play, profileCounts.vprf, &profile),
                  "qb4_play_get_uuid_prof_vprf_info succeeded");
            // Bit 0x8 set means interlaced. This fills progressive_, which keeps the XML from
            // deciding the scan later.
            progressive_ = (profile.value4 & 0x8) == 0;
        }

        for (std::uint32_t entry = 1; entry <= entries; ++entry) {
            qb4_stsd_entry_type type{};
            check(qb4_play_get_stsd_entry_type(play, stsd.get(), entry, &type), "qb4_play_get_stsd_entry_type succeeded");
            if (type != QB4_STSD_VISUAL)
                continue;
            qb4_play_visual_sample_entry_info visual{};
            check(qb4_play_get_stsd_visual_sample_entry_info(play, stsd.get(), entry, &visual),
                  "qb4_play_get_stsd_visual_sample_entry_info succeeded");
            if (hasProfile) {
                // The profile's pair corrects for pixels that are not square: 1440 by 1080 with 4
                // and 3 gives 5760 to 3240, which reduces to 16:9. The products are formed in 64
                // bits so that they are not cut before the reduction.
                master_->setAspectRatio(reducedRatio(std::uint64_t(visual.width) * profile.value10_high,
                                                     std::uint64_t(visual.height) * profile.value10_low));
                master_->setBitRate(profile.value6 * 1000u);
            } else {
                master_->setAspectRatio(reducedRatio(visual.width, visual.height));
            }
            const std::uint32_t format = master_->getEssenceFormat();
            // Only the low byte is compared, because a sound track read earlier may have written
            // the second one.
            if ((format & 0xFF) == 6) {
                qb4_play_avcc_info avcc{};
                const qb4_retcode code = qb4_play_get_stsd_avc1_avcc_info(play, stsd.get(), entry, &avcc);
                util::assertion_check(code == QB4_OK || code == QB4_ERR_ABSENT,
                                      "qb4_play_get_stsd_avc1_avcc_info succeeded");
                if (code == QB4_OK) {
                    // The profile goes in the high byte and the level in the low one: 122 and 41
                    // give 31273, or 0x7A29.
                    master_->setProfileAndLevel(
                        static_cast<std::uint16_t>(avcc.AVCProfileIndication * 256 + avcc.AVCLevelIndication));
                    master_->setProfileConstraint(avcc.profile_compatibility);
                    // Constraint bit 0x10 is taken as the sign of a GOP of one picture; without it
                    // the value 0 is stored.
                    master_->setMaxGOP((avcc.profile_compatibility & 0x10) != 0 ? 1 : 0);
                }
            } else if (format == ESSENCE_NONE) {
                static const std::pair<std::uint32_t, std::uint16_t> proRes[] = {
                    {fourCC("apco"), 1}, {fourCC("apcs"), 2}, {fourCC("apcn"), 3},
                    {fourCC("apch"), 4}, {fourCC("ap4h"), 5}, {fourCC("ap4x"), 6}};
                // The codes in the table differ, so at most one row matches, and an unknown coding
                // name leaves the format unset for the XML to supply.
                for (const auto& row : proRes) {
                    if (visual.codingname != row.first)
                        continue;
                    master_->setEssenceFormat(static_cast<NALOEssenceFormat::Enum>(8));
                    master_->setProfileAndLevel(row.second);
                }
            }
            master_->setComponentDepth(visual.depth);
            master_->setDisplaySize(PictureSize{visual.width, visual.height});
        }

        master_->setEditRate(
            MXFRational{static_cast<std::int32_t>(timescale), static_cast<std::int32_t>(sampleDuration)});
        // Guards the division for the duration: 100100 units at 1001 a sample make 100 frames. A
        // track without samples leaves the duration as it was.
        if (sampleDuration != 0) {
            // Video samples are never read: their count serves only as the padding's bound.
            std::int32_t samples = 0;
            videoSampleCount_ = 0;
            // A failed or non-positive count leaves the bound at zero, and padFrames then relies
            // on the file's size alone.
            if (qb4_play_get_sample_num(play, track, &samples) == QB4_OK && samples > 0)
                videoSampleCount_ = static_cast<std::uint32_t>(
                    describableSamples(track, static_cast<std::uint32_t>(samples)));
            master_->setDuration(static_cast<std::int64_t>(mediaDuration / sampleDuration));
        }
        // The track header's size is used only if no visual entry gave one.
        const PictureSize display = master_->getDisplaySize();
        if (display.width == 0 && display.height == 0)
            master_->setDisplaySize(PictureSize{tkhd.width_integer, tkhd.height_integer});
    }

    // Opens the track's sample descriptions for the sound and video readers. Unlike the meta box
    // they are required, so QB4_OK is the only accepted answer.
    movapi::QBHandle_qb4_stsd_t openSampleDescriptions(std::uint32_t track)
    {
        movapi::QBHandle_qb4_stsd_t stsd(play_);
        const movapi::QBHandle_qb4_play_t play = play_;
        stsd.initialise(
            [play, track](void** out) {
                qb4_stsd_hndl* handle = nullptr;
                const qb4_retcode code = qb4_play_init_stsd(play.get(), track, &handle);
                *out = handle;
                return code;
            },
            {QB4_OK});
        return stsd;
    }

    // Empty frames up to the duration. A fragmented file's duration counts samples that the movie box
    // does not list, so the bound is the larger of the video samples the movie box can describe and
    // the frames the file could hold at 4 bytes each.
    void padFrames()
    {
        const std::int64_t duration = master_->getDuration();
        // With a duration of 1000, no listed video samples and a file of 2000 bytes, the bound is
        // 500, so a clip that already has 120 frames gets 380 more. This keeps a false duration
        // from growing the list without limit.
        const std::uint64_t bound = std::max<std::uint64_t>(videoSampleCount_, fileSize_ / 4);
        // A negative duration is kept apart, since as an unsigned number it would be huge and the
        // bound would be taken instead. Kept negative, it adds no frames.
        const std::int64_t target =
            duration < 0 ? duration : static_cast<std::int64_t>(std::min<std::uint64_t>(duration, bound));
        RealtimeMetadataFrames& frames = record_->frames;
        while (target > 0 && static_cast<std::int64_t>(frames.size()) < target)
            frames.append();
    }

    void applyEmbeddedNrt()
    {
        // The shared pointer takes ownership, so the document is freed on each of the early
        // returns below.
        std::shared_ptr<xmlDoc> document(parseXmlMemory(nrtText_, nullptr, nullptr), &xmlFreeDoc);
        registerSchemaInputCallbacks();
        // Text that is another kind of document, or that fails the schema below, changes nothing
        // in the master metadata; the clip is still read.
        if (detectXmlDocumentType(document.get()).kind != XmlFileKind::NonRealTimeMeta)
            return;
        if (!validateXmlWithSchema(document.get(), "NonRealTimeMetaV220.xsd", nullptr, nullptr))
            return;
        const merid::NonRealTimeMeta meta = merid::NonRealTimeMetaParser().parse(document.get());
        // Replaces a material UMID set by an earlier step, unlike the values below, which only
        // fill gaps.
        master_->setMaterialPackageUID(meta.targetMaterial.value.umidRef.value);

        boost::optional<std::string> formatFps;
        const auto& videoFormat = meta.videoFormat;
        const bool hasVideoFrame = videoFormat && videoFormat->value.videoFrame;
        if (hasVideoFrame) {
            formatFps = videoFormat->value.videoFrame->value.formatFps;
            // A scan already told by a box or an atom takes precedence over the one implied by the
            // XML's frame rate.
            if (!progressive_)
                progressive_ = isProgressiveFps(*formatFps) != 0;
        }
        // The XML's ratio is used only if the video track left the denominator at zero.
        if (master_->getAspectRatio().denominator == 0 && videoFormat && videoFormat->value.videoLayout &&
            videoFormat->value.videoLayout->value.aspectRatio) {
            const std::string& ratio = *videoFormat->value.videoLayout->value.aspectRatio;
            // The text is split at its first colon, so "16:9" gives 16 and 9. A ratio without one
            // fails the check before any number is read.
            const std::size_t colon = ratio.find(':');
            util::assertion_check(colon != std::string::npos, "valid ratio");
            const std::uint32_t numerator = readUInt32Text(ratio.substr(0, colon));
            const std::uint32_t denominator = readUInt32Text(ratio.substr(colon + 1));
            master_->setAspectRatio(
                MXFRational{static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)});
        }
        if (master_->getEssenceFormat() == ESSENCE_NONE && hasVideoFrame) {
            bool first = false;
            bool proxy = false;
            dispatchVideoCodecProfile(videoFormat->value.videoFrame->value.videoCodec, master_, first, proxy);
        }
        // Time codes found in the samples outrank the change table. Once one was seen, neither
        // table is used, so the UMIDs are not completed from the XML either.
        if (!ltcSeen_ && formatFps)
            completeFromChangeTables(meta, *formatFps);
    }

    // Computes the time code, and if the samples gave none also the UMID, of each frame from the
    // XML's change tables. Both calculators are stepped once for each frame, so the frames must be
    // visited in order and without gaps.
    void completeFromChangeTables(const merid::NonRealTimeMeta& meta, const std::string& formatFps)
    {
        const auto& ltcEntries = meta.ltcChangeTable.value.entries;
        // The first entry is read straight after this and must exist.
        util::assertion_check(!ltcEntries.empty(), "has ltcchanges");
        master_->setDropFrame((ltcValueOf(ltcEntries.front().value.value)[0] & 0x40) != 0);
        LTCChangeTableCalculator timecodes;
        timecodes.init(meta.ltcChangeTable.value, fpsToEditRate(formatFps));
        fillFrames([&](RealtimeMetadataFrame& frame) {
            try {
                if (!timecodes.nextFrame())
                    return false;
                if (const boost::optional<LtcValue> value = timecodes.currentTimecode())
                    frame.timecode = RealtimeMetadataFrame::Timecode{*value, 0};
                // A frame without a value at this point keeps what it had, and the filling goes
                // on.
                return true;
            } catch (const LTCChangeTableCalculator::FatalError&) {
                // An error in the table ends the filling but keeps the time codes already given to
                // earlier frames.
                return false;
            }
        });
        // One UMID seen in the samples is enough to leave the UMID tables unused.
        if (umidSeen_)
            return;
        // Uses the video track's edit rate, which applyScan has not yet halved, whereas the time
        // codes above use the rate named in the XML.
        BodyUMIDChangeTableCalculator umids(master_->getEditRate());
        umids.init(meta.bodyUmidBasicChangeTable, meta.bodyUmidWhenChangeTable, meta.bodyUmidWhereChangeTable,
                   meta.bodyUmidWhoChangeTable);
        fillFrames([&](RealtimeMetadataFrame& frame) {
            if (!umids.nextFrame())
                return false;
            if (const boost::optional<UMID> umid = umids.currentUmid())
                frame.umid = RealtimeMetadataFrame::Umid{umid->kind == 1 ? 1u : 0u, umid->bytes, 0};
            return true;
        });
    }

    // Passes the frames in order to `fill` until it answers false; the frames after keep their values.
    void fillFrames(const std::function<bool(RealtimeMetadataFrame&)>& fill)
    {
        // Once fill has answered false it is not called again, but the remaining frames still pass
        // through the rewrite and so are not lost.
        bool running = true;
        rewriteFrames(record_->frames, [&](RealtimeMetadataFrame& frame) {
            if (running)
                running = fill(frame);
        });
    }

    // Settles the scan after all sources have spoken. Progressive clips are left alone; for
    // interlaced ones the height is halved, and the rate too if it counts fields.
    void applyScan()
    {
        if (progressive_)
            master_->setProgressive(*progressive_);
        if (master_->isProgressive())
            return;
        const MXFRational rate = master_->getEditRate();
        PictureSize display = master_->getDisplaySize();
        // The size is stored for one field: 1080 lines become 540.
        display.height >>= 1;
        master_->setDisplaySize(display);
        if (rate.denominator == 0)
            return;
        const std::int64_t n = rate.numerator;
        const std::int64_t d = rate.denominator;
        // Cross-multiplied to avoid fractions: 50/1 matches as 50000 on both sides, and 60000/1001
        // as 60060000. A rate of 25/1 already counts frames and is left as it is. The 64-bit
        // copies above keep the products from overflowing.
        if (n * 1000 == d * 50000 || n * 1001 == d * 60000)
            halveRate();
    }

    // Two fields a frame: the denominator doubles, the duration halves and every second frame goes.
    void halveRate()
    {
        MXFRational rate = master_->getEditRate();
        rate.denominator = static_cast<std::int32_t>(std::int64_t(rate.denominator) * 2);
        master_->setEditRate(rate);
        master_->setDuration(master_->getDuration() / 2);
        // The frames need no edit, only the step: of a hundred, those at 0, 2 and so on up to 98
        // remain, each with its own sets area.
        rewriteFrames(record_->frames, [](RealtimeMetadataFrame&) {}, 2);
    }

    // This and the stream are references to the caller's objects, so a ClipReading must not
    // outlive the call that made it.
    RealtimeMetadataReportContext& context_;
    std::shared_ptr<std::istream>& stream_;
    std::shared_ptr<EssenceFileMetadata> record_;
    std::shared_ptr<NALODefaultMetadata> master_;
    // Declared before play_, which is opened from it. Members are destroyed in reverse order, so
    // play_ goes first.
    movapi::QBHandle_qb4_com_t common_;
    movapi::QBHandle_qb4_play_t play_;
    std::uint64_t fileSize_ = 0;
    bool quickTime_ = false;
    // The scan once a box, atom or the XML has told it.
    std::optional<bool> progressive_;
    // This and umidSeen_ are handed to every sample read and later decide whether the XML's tables
    // are needed.
    bool ltcSeen_ = false;
    bool umidSeen_ = false;
    std::uint32_t videoSampleCount_ = 0;
    std::vector<MXFRational> samplingRates_;
    std::string nrtText_;
    std::shared_ptr<movapi::Mp4FrameSetSource> frameSets_;
    // The sets area of the latest sample that had one.
    RealtimeMetadataSampleSets lastSets_;
};

} // namespace

std::shared_ptr<EssenceFileMetadata> readMp4Clip(RealtimeMetadataReportContext& context,
                                                 std::shared_ptr<std::istream>& stream)
{
    // The reader is a temporary, but the record stays whole without it: the master metadata and
    // the source of the sets are held by shared pointers.
    return ClipReading(context, stream).read();
}

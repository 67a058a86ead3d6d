// readMp4Clip over files built box by box: the maker's brand with its profile box, AVC
// configuration, a real-time metadata track and an embedded non-real-time document; movie-header
// dates; files without file-type or movie box; the frames' acquisition sets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/NALOMasterMetadata.h>
#include <util/assertion.h>

#include "mp4_clip_test_support.h"
#include "qb4_test_support.h"

using namespace qb4_testing;
using namespace mp4clip_testing;

namespace {

Bytes zeros(size_t n) { return Bytes(n, '\0'); }

const char* const UMID_TEXT = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

// The document: LTC from 10:00:00:00 at 25 frames, counting up over 8 frames.
std::string nrtDocument()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" "
                       "lastUpdate=\"2024-01-01T00:00:00Z\">\n"
                       "  <TargetMaterial umidRef=\"") +
           UMID_TEXT +
           "\"/>\n"
           "  <Duration value=\"8\"/>\n"
           "  <LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
           "    <LtcChange frameCount=\"7\" value=\"07000010\" status=\"end\"/></LtcChangeTable>\n"
           "  <CreationDate value=\"2024-01-01T00:00:00Z\"/>\n"
           "  <VideoFormat><VideoFrame videoCodec=\"AVC100CBG_1920_1080_H422IP@L41\" formatFps=\"50i\"/>"
           "<VideoLayout pixel=\"1920\" numOfVerticalLine=\"1080\" aspectRatio=\"16:9\"/></VideoFormat>\n"
           "</NonRealTimeMeta>\n";
}

// A real-time metadata sample: header items, then the sets area.
Bytes realtimeSample(const Bytes& items, const Bytes& sets)
{
    return be16(uint16_t(8 + items.size())) + be16(0) + be16(uint16_t(sets.size())) + be16(0) + items + sets;
}

Bytes ltcItem(uint8_t flags, uint16_t frame, uint16_t rate)
{
    return be16(0xF001) + be16(16) + Bytes{char(flags), 10, 0, 0} + be16(frame) + be16(rate) + zeros(8);
}

Bytes umidItem()
{
    Bytes umid{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20, 0x13, 0x00, 0x00, 0x00};
    umid += Bytes(16, '\x42');
    return be16(0xF002) + be16(32) + umid;
}

Bytes keyBytes(const KLVKey& key) { return Bytes(reinterpret_cast<const char*>(key.data()), KLVKey::SIZE); }

// A set of one local item (three-byte long-form length).
Bytes acquisitionSet(const KLVKey& setKey, uint16_t tag, const Bytes& value)
{
    const Bytes item = be16(tag) + be16(uint16_t(value.size())) + value;
    return keyBytes(setKey) + Bytes{char(0x83), 0, 0, char(item.size())} + item;
}

// A camera unit set with its ISO sensitivity.
Bytes cameraSet(uint16_t iso = 800) { return acquisitionSet(CameraUnitMetadata::SET_KEY, 0x810B, be16(iso)); }

struct TrackSpec {
    const char* handler;
    uint32_t timescale;
    uint32_t delta;
    Bytes entry;                // the one sample entry
    std::vector<Bytes> samples; // placed one after the other in the media data
    // Non-zero: the tables claim this many samples of the first sample's size.
    uint32_t claimedCount = 0;
};

Bytes visualEntry(const char* coding, const Bytes& children)
{
    return box(coding, zeros(6) + be16(1) + zeros(16) + be16(64) + be16(48) + be32(0x480000) + be32(0x480000) +
                           zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xFFFF) + children);
}

Bytes avcC() { return box("avcC", Bytes{1, 122, 0x10, 41, char(0xFF), char(0xE1)} + be16(3) + "abc" + Bytes{1} + be16(2) + "de"); }

Bytes trak(uint32_t id, const TrackSpec& track, uint64_t dataOffset)
{
    const uint32_t n = track.claimedCount != 0 ? track.claimedCount : uint32_t(track.samples.size());
    Bytes sizes;
    for (const Bytes& sample : track.samples)
        sizes += be32(uint32_t(sample.size()));
    const Bytes stsz = track.claimedCount != 0 ? be32(uint32_t(track.samples.front().size())) + be32(n)
                                               : be32(0) + be32(n) + sizes;
    const Bytes stbl = full("stsd", 0, be32(1) + track.entry) + full("stts", 0, be32(1) + be32(n) + be32(track.delta)) +
                       full("stsc", 0, be32(1) + be32(1) + be32(n) + be32(1)) + full("stsz", 0, stsz) +
                       full("stco", 0, be32(1) + be32(uint32_t(dataOffset)));
    const Bytes tkhd = full("tkhd", 0, zeros(8) + be32(id) + zeros(68));
    const Bytes mdhd = full("mdhd", 0, zeros(8) + be32(track.timescale) + be32(n * track.delta) + be16(0x55C4) + be16(0));
    // A counted name, which QuickTime atom reading expects.
    const Bytes hdlr = full("hdlr", 0, be32(0) + track.handler + zeros(12) + Bytes{4} + "name");
    return box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", full("nmhd", 0, "") + box("stbl", stbl))));
}

// ftyp, the head boxes, one mdat with every track's samples, then the movie.
Bytes file(const char* brand, const Bytes& head, const std::vector<TrackSpec>& tracks, uint32_t creationTime = 0)
{
    const Bytes start = box("ftyp", Bytes(brand) + be32(0) + brand) + head;
    Bytes data;
    std::vector<uint64_t> offsets;
    for (const TrackSpec& track : tracks) {
        offsets.push_back(start.size() + 8 + data.size());
        for (const Bytes& sample : track.samples)
            data += sample;
    }
    Bytes traks;
    for (size_t i = 0; i < tracks.size(); ++i)
        traks += trak(uint32_t(i + 1), tracks[i], offsets[i]);
    const Bytes mvhd = full("mvhd", 0, be32(creationTime) + be32(0) + be32(1000) + be32(0) + zeros(80));
    return start + box("mdat", data) + box("moov", mvhd + traks);
}

// The maker's profile box with one interlaced video entry of 50,000 kbit/s and pixel aspect 4:3.
Bytes interlacedProfile()
{
    const Bytes vprf = full("VPRF", 0, be32(0) + be32(0) + be32(0) + be32(8) + be32(0) + be32(50000) + zeros(12) +
                                           be16(4) + be16(3));
    return makerUuid("PROF", be32(0) + be32(1) + vprf);
}

Bytes nrtMeta() { return full("meta", 0, full("hdlr", 0, be32(0) + "null" + zeros(12)) + full("xml ", 0, nrtDocument())); }

// Four frames at 50 a second; the samples carry LTC (frame 45, 10, 46, 12 of 60) and a UMID when asked.
Bytes zorvFile(bool samplesCarryLtc)
{
    std::vector<Bytes> samples;
    const uint16_t frames[] = {45, 10, 46, 12};
    for (uint16_t frame : frames)
        samples.push_back(realtimeSample((samplesCarryLtc ? ltcItem(1, frame, 60) : Bytes()) + umidItem(), cameraSet()));
    const TrackSpec video{"vide", 50, 1, visualEntry("avc1", avcC()), std::vector<Bytes>(4, Bytes(12, '\x01'))};
    const TrackSpec meta{"meta", 50, 1, box("mett", zeros(6) + be16(1)), samples};
    return file("Zorv", interlacedProfile() + nrtMeta(), {video, meta});
}

} // namespace

TEST(Mp4ClipBoxes, MakerBrandWithProfileAvcAndRealtimeTrack)
{
    const auto clip = readClip(zorvFile(true));
    const NALOMasterMetadata& m = *clip->masterMetadata;
    EXPECT_EQ(std::uint32_t(m.getEssenceFormat()), 6u);
    EXPECT_EQ(m.getProfileAndLevel(), 122 * 256 + 41);
    EXPECT_EQ(m.getProfileConstraint(), 0x10);
    EXPECT_EQ(m.getMaxGOP(), 1);
    EXPECT_EQ(m.getBitRate(), 50000000u);
    EXPECT_EQ(m.getAspectRatio().numerator, 16); // 64 x 4 : 48 x 3
    EXPECT_EQ(m.getAspectRatio().denominator, 9);
    EXPECT_FALSE(m.isProgressive());
    EXPECT_EQ(m.getDisplaySize().height, 24u);
    EXPECT_EQ(m.getEditRate().numerator, 50);
    EXPECT_EQ(m.getEditRate().denominator, 2);
    EXPECT_EQ(m.getDuration(), 2);
    EXPECT_TRUE(m.hasANCData());
    EXPECT_TRUE(m.isDropFrame());
    EXPECT_EQ(m.getMaterialPackageUID().bytes.size(), 32u);
    EXPECT_EQ(m.getMaterialPackageUID().bytes[16], 0xAA);
    EXPECT_NE(m.getNRTDescriptiveMetadata().find("NonRealTimeMeta"), std::string::npos);

    // The even frames are kept: frame 45 of 60 is frame 22 with the field phase set, 46 is 23 without.
    ASSERT_EQ(clip->frames.size(), 2u);
    const RealtimeMetadataFrame first = clip->frames[0];
    const RealtimeMetadataFrame second = clip->frames[1];
    ASSERT_TRUE(first.timecode && second.timecode);
    EXPECT_EQ(first.timecode->value[0] & 0x3F, 0x22);
    EXPECT_NE(first.timecode->value[1] & 0x80, 0);
    EXPECT_EQ(second.timecode->value[0] & 0x3F, 0x23);
    EXPECT_EQ(second.timecode->value[1] & 0x80, 0);
    ASSERT_TRUE(first.umid);
    EXPECT_EQ(first.umid->bytes.size(), 32u);
    // The kept frames keep their acquisition sets.
    ASSERT_TRUE(second.cameraUnit);
    EXPECT_EQ(second.cameraUnit->getISOSensitivity(), 800);
}

TEST(Mp4ClipBoxes, TimecodesFromTheDocumentWhenSamplesCarryNone)
{
    const auto clip = readClip(zorvFile(false));
    const NALOMasterMetadata& m = *clip->masterMetadata;
    EXPECT_FALSE(m.isDropFrame());
    // 50i is 25 frames a second for the change table; frames 0 and 2 remain after the halving.
    ASSERT_EQ(clip->frames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const RealtimeMetadataFrame frame = clip->frames[i];
        ASSERT_TRUE(frame.timecode) << i;
        EXPECT_EQ(frame.timecode->value[0], i == 0 ? 0x00 : 0x02) << i;
        EXPECT_EQ(frame.timecode->value[3], 0x10) << i;
        // The samples' UMIDs stand: no completion from the body-UMID tables.
        ASSERT_TRUE(frame.umid) << i;
        EXPECT_EQ(frame.umid->bytes[20], 0x42) << i;
        EXPECT_TRUE(frame.cameraUnit) << i;
    }
}

TEST(Mp4ClipBoxes, MovieHeaderDatesAndMissingBoxes)
{
    struct Row {
        uint32_t creationTime;
        uint16_t year;
        uint8_t month;
        uint8_t day;
        uint8_t hour;
    };
    // 0 stays 0; times before 1970 count from 1904 like the others.
    const Row rows[] = {{0, 0, 0, 0, 0},
                        {2082844800u, 1970, 1, 1, 0},
                        {2082844800u + 86400 + 3600, 1970, 1, 2, 1},
                        {86400 * 60, 1904, 3, 1, 0},
                        {3786912000u, 2024, 1, 1, 0}};
    for (const Row& row : rows) {
        const auto clip = readClip(file("isom", "", {}, row.creationTime));
        const MXFTimestamp date = clip->masterMetadata->getCreationDate();
        EXPECT_EQ(date.year, row.year) << row.creationTime;
        EXPECT_EQ(date.month, row.month) << row.creationTime;
        EXPECT_EQ(date.day, row.day) << row.creationTime;
        EXPECT_EQ(date.hour, row.hour) << row.creationTime;
    }

    // Without a movie box only the brand counts, even with an embedded document.
    const auto noMovie = readClip(box("ftyp", Bytes("Zorv") + be32(0) + "Zorv") + nrtMeta());
    EXPECT_EQ(std::uint32_t(noMovie->masterMetadata->getEssenceFormat()), 6u);
    EXPECT_TRUE(noMovie->masterMetadata->getNRTDescriptiveMetadata().empty());
    EXPECT_TRUE(noMovie->masterMetadata->isProgressive());
    EXPECT_EQ(noMovie->frames.size(), 0u);

    // Without a video track the duration stays unknown and nothing is padded.
    const TrackSpec audio{"soun", 48000, 1024, box("sowt", zeros(6) + be16(1) + zeros(8) + be16(2) + be16(16) + zeros(4) +
                                                        be32(48000u << 16)),
                      std::vector<Bytes>(3, Bytes(8, '\0'))};
    const auto soundOnly = readClip(file("isom", "", {audio}));
    EXPECT_EQ(soundOnly->masterMetadata->getDuration(), -1);
    EXPECT_EQ(soundOnly->frames.size(), 0u);
    EXPECT_EQ(soundOnly->masterMetadata->getChannelCount(), 2u);
    EXPECT_EQ(std::uint32_t(soundOnly->masterMetadata->getEssenceFormat()), 0xFFFFu);
}

TEST(Mp4ClipBoxes, RefusedFiles)
{
    struct Row {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    // A visual entry that is no AVC entry, in a file of the maker's brand.
    const TrackSpec mp4v{"vide", 50, 1, visualEntry("mp4v", ""), {Bytes(4, '\0')}};
    // A metadata track whose sample has a header of 4 bytes (and a sets area of 4).
    const TrackSpec badSamples{"meta", 50, 1, box("mett", zeros(6) + be16(1)), {be16(4) + be16(0) + be16(4) + be16(0)}};
    // A ratio that the schema lets through but that is no pair of whole numbers.
    std::string slashRatio = nrtDocument();
    slashRatio.replace(slashRatio.find("16:9"), 4, "16.5:9");
    const Bytes slashMeta = full("meta", 0, full("hdlr", 0, be32(0) + "null" + zeros(12)) + full("xml ", 0, slashRatio));
    const TrackSpec audioOnly{"soun", 48000, 1024, box("sowt", zeros(6) + be16(1) + zeros(8) + be16(2) + be16(16) + zeros(4) +
                                                            be32(48000u << 16)),
                          {Bytes(8, '\0')}};
    // Tables that claim 2^32-1 samples of a constant size in a file of a few hundred bytes.
    const TrackSpec hugeMeta{"meta", 50, 1, box("mett", zeros(6) + be16(1)), {realtimeSample(umidItem(), "")},
                             0xFFFFFFFFu};
    const Row rows[] = {
        {"metadata samples 2^32-1", file("isom", "", {hugeMeta}), "implausible sample count"},
        {"mp4v in Zorv", file("Zorv", "", {mp4v}), "assertion failure: qb4_play_get_stsd_avc1_avcc_info succeeded"},
        {"sample header 4", file("isom", "", {badSamples}), "invalid header size"},
        {"aspect ratio with a fraction", file("isom", slashMeta, {audioOnly}), "assertion failure: valid UInt32"},
    };
    for (const Row& row : rows) {
        std::string what = "no exception";
        try {
            readClip(row.bytes);
        } catch (const std::exception& e) {
            what = e.what();
        }
        EXPECT_EQ(what, row.text) << row.name;
    }
}

// Video samples are never read: a proxy cut short inside its last sample is read whole, and a
// video sample count the file cannot describe pads the frames only as far as the file could hold.
TEST(Mp4ClipBoxes, VideoSamplesOutsideTheFileAreNotRefused)
{
    const TrackSpec video{"vide", 50, 1, visualEntry("avc1", ""), std::vector<Bytes>(4, Bytes(12, '\x01'))};
    Bytes cut = file("isom", "", {video});
    // The last entry of the size table claims 1 MiB.
    qb4_testing::write32(cut, cut.find("stsz") + 16 + 4 * 3, 0x100000);
    const TrackSpec hugeVideo{"vide", 50, 1, visualEntry("avc1", ""), {Bytes(4, '\0')}, 0xFFFFFFFFu};
    struct Row {
        const char* name;
        Bytes bytes;
        std::int64_t duration;
        std::size_t frames;
    } const rows[] = {
        {"last sample past the end", cut, 4, 4},
        {"video samples 2^32-1", file("isom", "", {hugeVideo}), 0xFFFFFFFF, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<EssenceFileMetadata> clip;
        ASSERT_NO_THROW(clip = readClip(row.bytes));
        EXPECT_EQ(clip->masterMetadata->getDuration(), row.duration);
        EXPECT_EQ(clip->masterMetadata->getEditRate().numerator, 50);
        EXPECT_EQ(clip->masterMetadata->getEditRate().denominator, 1);
        if (row.frames != 0) {
            EXPECT_EQ(clip->frames.size(), row.frames);
        }
        EXPECT_LE(clip->frames.size(), row.bytes.size() / 4);
    }
}

struct MovieKey {
    const char* name;
    std::string value;
};

// The file with a QuickTime 'meta' atom of these keys at the end of its movie box.
Bytes withMovieMetadata(Bytes bytes, const std::vector<MovieKey>& keys)
{
    Bytes keyEntries;
    Bytes items;
    uint32_t index = 0;
    for (const MovieKey& key : keys) {
        keyEntries += be32(uint32_t(8 + std::strlen(key.name))) + "mdta" + key.name;
        items += be32(uint32_t(8 + 16 + key.value.size())) + be32(++index) + box("data", be32(1) + be32(0) + key.value);
    }
    const std::size_t moov = bytes.find("moov") - 4;
    bytes += box("meta", full("hdlr", 0, be32(0) + "mdta" + zeros(12)) + full("keys", 0, be32(index) + keyEntries) +
                             box("ilst", items));
    qb4_testing::write32(bytes, moov, uint32_t(bytes.size() - moov));
    return bytes;
}

TEST(Mp4ClipBoxes, QuickTimeMovieMetadata)
{
    const std::vector<MovieKey> keys = {{"com.tamo.tamopro.mxf.umid", UMID_TEXT},
                                        {"org.smpte.mxf.picturedescriptor.activewidth", "1920"},
                                        {"org.smpte.mxf.picturedescriptor.activeheight", "1080"}};
    // The movie metadata check runs on QuickTime files only.
    for (const char* brand : {"qt  ", "isom"}) {
        const auto clip = readClip(withMovieMetadata(file(brand, "", {}), keys));
        const NALOMasterMetadata& m = *clip->masterMetadata;
        const bool quickTime = std::string(brand) == "qt  ";
        SCOPED_TRACE(brand);
        EXPECT_EQ(m.getMaterialPackageUID().bytes[16], quickTime ? 0xAA : 0x00);
        EXPECT_EQ(m.getActiveSize().width, quickTime ? 1920u : 0u);
        EXPECT_EQ(m.getActiveSize().height, quickTime ? 1080u : 0u);
    }
}

namespace {

Bytes userDefinedSet(const KLVKey& identifier)
{
    return acquisitionSet(UserDefinedAcquisitionMetadata::SET_KEY, 0xE000, keyBytes(identifier));
}

// Five frames at 25 a second, four of them with real-time samples: frames 0 and 1 carry the same
// camera unit (ISO 800), lens unit and a user-defined set of another maker, frame 2 a camera unit of
// ISO 400 and a set of the maker's family, frame 3 no sets. The movie's metadata gives a camera unit
// of ISO 200 and a user-defined set with a description.
Bytes framesWithSets(const char* brand)
{
    const KLVKey otherMaker{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0E, 0x01, 0x02, 0x03, 0, 0, 0, 0};
    KLVKey makerMember = TAMO_UDAM_SET_2050_0000;
    makerMember[11] = 0x07; // another member of the family
    const Bytes first =
        cameraSet(800) + acquisitionSet(LensUnitMetadata::SET_KEY, 0x8000, be16(0x1234)) + userDefinedSet(otherMaker);
    const std::vector<Bytes> samples = {realtimeSample(ltcItem(0, 1, 25), first),
                                        realtimeSample(ltcItem(0, 2, 25), first),
                                        realtimeSample(ltcItem(0, 3, 25), cameraSet(400) + userDefinedSet(makerMember)),
                                        realtimeSample(ltcItem(0, 4, 25), "")};
    const TrackSpec video{"vide", 25, 1, visualEntry("avc1", ""), std::vector<Bytes>(5, Bytes(12, '\x01'))};
    const TrackSpec meta{"meta", 25, 1, box("mett", zeros(6) + be16(1)), samples};
    return withMovieMetadata(file(brand, "", {video, meta}), {{"org.smpte.rdd18.camera.isosensitivity", "200"},
                                                             {"org.smpte.rdd18.monitoring.description", "take"}});
}

bool hasMakersFamily(const std::list<std::shared_ptr<UserDefinedAcquisitionMetadata>>& sets)
{
    for (const auto& set : sets)
        if (set->getUDAMSetIdentifier() == KLVKeyMask(TAMO_UDAM_SET_2050_0000))
            return true;
    return false;
}

} // namespace

TEST(Mp4ClipBoxes, FrameAcquisitionSets)
{
    struct Expected {
        uint16_t iso;      // of the camera unit; 0: none
        bool lens;
        size_t userDefined; // sets in the frame's list
        bool movieSetLast;  // the last of them is the movie's
    };
    struct Row {
        const char* brand;
        Expected frames[5];
    };
    // The movie's sets count in QuickTime files only: a camera unit where the frame has none, the
    // user-defined set where the frame has none of the maker's family. The padded frame gets them too.
    const Row rows[] = {
        {"qt  ", {{800, true, 2, true}, {800, true, 2, true}, {400, false, 1, false}, {200, false, 1, true},
                  {200, false, 1, true}}},
        {"isom", {{800, true, 1, false}, {800, true, 1, false}, {400, false, 1, false}, {0, false, 0, false},
                  {0, false, 0, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.brand);
        std::shared_ptr<std::istream> stream = std::make_shared<std::istringstream>(framesWithSets(row.brand));
        RealtimeMetadataReportContext context;
        const auto clip = readMp4Clip(context, stream);
        ASSERT_EQ(clip->frames.size(), 5u);
        std::vector<RealtimeMetadataFrame> frames;
        for (size_t i = 0; i < 5; ++i)
            frames.push_back(clip->frames[i]);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const RealtimeMetadataFrame& frame = frames[i];
            const Expected& e = row.frames[i];
            EXPECT_EQ(frame.cameraUnit ? frame.cameraUnit->getISOSensitivity() : 0, e.iso);
            EXPECT_EQ(frame.lensUnit != nullptr, e.lens);
            ASSERT_EQ(frame.userDefined.size(), e.userDefined);
            if (e.movieSetLast) {
                EXPECT_TRUE(frame.userDefined.back()->hasDarkProperty(AcquisitionMetadataObject::darkItemKey(0xE109)));
            }
            if (i == 2) {
                EXPECT_TRUE(hasMakersFamily(frame.userDefined));
            }
        }
        // Frames of equal sets share them; the movie's sets are shared, not copied.
        EXPECT_EQ(frames[0].cameraUnit, frames[1].cameraUnit);
        EXPECT_EQ(frames[0].lensUnit, frames[1].lensUnit);
        if (row.brand[0] == 'q') {
            EXPECT_EQ(frames[3].cameraUnit, frames[4].cameraUnit);
            EXPECT_EQ(frames[0].userDefined.back(), frames[4].userDefined.back());
        }
        // The time codes alone, without the sets.
        const RealtimeMetadataFrame bare = clip->frames.timecodeAndUmid(2);
        ASSERT_TRUE(bare.timecode);
        EXPECT_EQ(bare.timecode->value[0], 0x03);
        EXPECT_FALSE(bare.cameraUnit);
        EXPECT_TRUE(bare.userDefined.empty());

        // A file that no longer reads gives the frames no sets of their own, and no exception.
        static_cast<std::istringstream&>(*stream).str("");
        const RealtimeMetadataFrame later = clip->frames[0];
        EXPECT_EQ(later.cameraUnit ? later.cameraUnit->getISOSensitivity() : 0, row.brand[0] == 'q' ? 200 : 0);
        EXPECT_FALSE(later.lensUnit);
    }
}

// The metadata preprocessor over clips recorded onto an emulated volume (vnt_record --writer
// --volume of vnt_rewrap streams of ffmpeg files): views, the synthesised header metadata, and
// counts of the volume that its files contradict.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFStructureCoder.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataModel.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/ClipReader.h>
#include <Reader/HeaderMetadataSynthesis.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/MXFHeaderMetadataParser.h>
#include <RVXML/IndexFileManager.h>
#include <Volume/VolumeMetadataCache.h>

#include "MetadataModelTestSupport.h"
#include "sdk_failure.h"
#include "vnt_volume_run.h"

namespace {

using clip_reader_test::sdkFailure;

namespace fs = std::filesystem;
using klvmxf_testing::TemporaryFolder;
using OSKOCORE::SDKException;
using OSKOCORE::VolumeMetadataCache;
using OSKOCORE::NS_ClipReader::InstanceUIDGenerator;
using OSKOCORE::NS_ClipReader::MetadataPreprocessor;
using OSKOCORE::NS_ClipReader::MetadataPreprocessor_impl;
using OSKOCORE::NS_ClipReader::MXFHeaderMetadataParser;

// The command's output, its errors included.
std::string runShell(const std::string& command)
{
    // Records two clips onto emulated volumes once for the whole suite, then opens those volumes,
    // or copies of them with changed files, and checks what the metadata preprocessor makes of
    // them. OpenedVolume loads the metadata cache and the index, and its whole and partial calls
    // create the views. Rendered header metadata is wrapped into a small MXF file and read back
    // into a model, whose instance UIDs are compared with numbers generated from the video file's
    // Preface UID. A test changes files in its own copy and opens the volume afterwards, because
    // the index is parsed while opening.
    return vnt_run::vntRun(command + " 2>&1");
}

std::string quoted(const fs::path& path)
{
    return vnt_run::vntQuote(path.string());
}

std::string bytesOf(const fs::path& path)
{
    return klvmxf_testing::readFile(path);
}

// Replaces the whole file, so a shorter text leaves no tail of the old one, and writes in binary
// so that no byte is translated.
void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 2 s of 1920x1080 50i with a 24-bit PCM sine on each of `tracks` tracks.
std::string testSources(int tracks)
{
    // Two seconds at 25 frames a second give the 50 frames that the index entry and the tests
    // count on.
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
                            " -filter_complex \"[1:a]asplit=" +
        std::to_string(tracks);
    // Splits the one sine into labelled outputs and maps each label to a track of its own: for two
    // tracks, asplit=2[a0][a1] and then -map "[a0]" -map "[a1]".
    for (int i = 0; i < tracks; ++i)
        arguments += "[a" + std::to_string(i) + "]";
    arguments += "\" -map 0:v";
    for (int i = 0; i < tracks; ++i)
        arguments += " -map \"[a" + std::to_string(i) + "]\"";
    return arguments + " -c:a pcm_s24le";
}

// MPEG-2 4:2:2 long GOP with eight channels.
std::string mpeg2HdSources()
{
    // The GOP length of 12 is what WholeHdClip expects from getMaxGop; changing -g here means
    // changing it there.
    return testSources(8) +
        " -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
        " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
}

// AVC-Intra 100 with four tracks, which the rewrap pads to eight channels.
std::string avcIntraSources()
{
    // Intra coding at a fixed class gives frames of one size, so the tests expect a constant edit
    // unit and no picture table for this clip.
    return testSources(4) +
        " -c:v libx264 -avcintra-class 100 -preset ultrafast -pix_fmt yuv422p10le"
        " -flags +ildct+ilme -x264opts tff=1";
}

// An emulated volume with one clip, C0001, recorded by the writer's tools from an ffmpeg file.
class RecordedVolume {
public:
    // Runs ffmpeg, the rewrap tool and the recorder in turn. The output of the two tools is
    // collected in the log and not examined here, so a test first asserts that a recorded file
    // exists and prints the log if it does not.
    explicit RecordedVolume(const std::string& ffmpegArguments)
    {
        const fs::path source = klvmxf_testing::writeFfmpegFile(m_folder, "source.mxf", ffmpegArguments);
        const fs::path stream = m_folder.path() / "source.rewrap.mxf";
        m_log = runShell(std::string(VNT_REWRAP_TOOL) + " " + quoted(source) + " " + quoted(stream));
        const fs::path root = this->root();
        fs::create_directories(root / ".rvudf");
        fs::create_directories(root / "KESTO" / "CLPR");
        fs::create_directories(root / "KESTO" / "EDTR");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the recorder starts.
        std::ofstream(root / ".rvudf" / "volume.conf") << "zone0_blocks=16384\nzone1_blocks=524288\n"
                                                          "zone2_blocks=524288\n";
        // The index begins with an empty clip table. The entry for C0001 that the tests edit later
        // comes from the recording.
        const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                                  "xmlns=\"urn:schemas-merid:index:ver.2.00\" "
                                  "kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/Clip/\">\n"
                                  "</clipTable>\n<editlistTable path=\"/Edit/\"></editlistTable></indexFile>\n";
        writeFile(root / "KESTO" / "INDEX.XML", index);
        writeFile(root / "KESTO" / "INDEX.BUP", index);
        // Runs last, when the folders, the volume configuration and both copies of the index are
        // in place.
        m_log += runShell(std::string(VNT_RECORD_TOOL) + " --writer --volume " + quoted(root) + " " + quoted(stream));
    }

    fs::path root() const { return m_folder.path() / "vol"; }
    fs::path clip() const { return root() / "KESTO" / "CLPR" / "C0001"; }
    const std::string& log() const { return m_log; }

private:
    TemporaryFolder m_folder;
    std::string m_log;
};

// A view of a (copied) recorded volume: its metadata cache and index.
struct OpenedVolume {
    // Takes a snapshot: the index is parsed from the cache's stream here, so a test that edits
    // INDEX.XML must open a new volume to see the change.
    explicit OpenedVolume(const fs::path& root)
        : root(root)
        , cache(VolumeMetadataCache::create(root.wstring()))
    {
        cache->addMaterial(L"C0001");
        index = std::make_shared<OSKOCORE::RVXML::IndexFileManager>();
        index->parse(*cache->getIndexCache()->getStream());
    }

    // With render false the header metadata bytes are not made, but its size and the clip's other
    // values can still be asked for. Mode 0 is the default data-item mode.
    std::shared_ptr<MetadataPreprocessor> whole(bool render = true, _OSKO_DATA_ITEM_MODE mode = 0) const
    {
        return MetadataPreprocessor_impl::create(cache, index, root.wstring(), L"C0001", mode, false, render);
    }
    // Offset and duration count frames in display order; the view may begin earlier than asked, at
    // the start of a GOP.
    std::shared_ptr<MetadataPreprocessor> partial(unsigned offset, unsigned duration, bool render = true) const
    {
        return MetadataPreprocessor_impl::create(
            cache, index, root.wstring(), L"C0001", 0, false, offset, duration, render);
    }

    fs::path root;
    std::shared_ptr<VolumeMetadataCache> cache;
    std::shared_ptr<OSKOCORE::RVXML::IndexFileManager> index;
};

// Replaces the first match and no other. Without a match the text comes back unchanged and nothing
// is reported, so the patterns have to follow the way the recorder writes the index.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The header metadata as klvmxf reads it in a file of one closed complete header partition: the
// model, the sets and what the reader reported.
struct ReparsedHeader {
    explicit ReparsedHeader(const std::vector<unsigned char>& header)
    {
        MXFPartitionValue value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
        // The reader learns from this count how many bytes after the partition pack are header
        // metadata, so it must be the exact size of the vector.
        value.headerByteCount = header.size();
        std::ostringstream file;
        GenericKLVWriter writer(file);
        writer.startStream(true);
        MXFStructureCoder::codePartitionPack(writer, CLOSED_COMPLETE_HEADER_PARTITION, value);
        writer.endStream(false);
        // The header bytes bypass the KLV writer and go straight into the same string stream,
        // between the writer's two streams.
        file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        MXFRandomIndex rip;
        // The random index names the single partition, which begins at byte 0.
        rip.entries.push_back({0, 0});
        writer.startStream(true);
        MXFStructureCoder::codeRandomIndexPack(writer, rip);
        writer.endStream(false);
        const auto factory = createNALODefaultMetadataFactory();
        // The handler is a member of this object, so the shared pointer gets a deleter that does
        // nothing; an ordinary one would delete memory it does not own.
        factory->setErrorHandler(std::shared_ptr<ErrorHandler>(&errors, [](ErrorHandler*) {}));
        modeltest::ModelCollector collector(*factory);
        std::istringstream in(file.str());
        modeltest::readModels(in, collector, errors);
        // The preface stays null if no model was read or its first object is of another type,
        // which is why the tests assert it before use.
        if (!collector.models.empty() && !collector.models.front().empty())
            preface = std::dynamic_pointer_cast<Preface>(collector.models.front().front());
        sets = collector.sets;
    }

    modeltest::RecordingErrorHandler errors;
    std::shared_ptr<Preface> preface;
    std::vector<MXFPrimedSet> sets;
};

class RecordedClip : public ::testing::Test {
protected:
    // Encoding and recording are slow, so both volumes are made once and shared. Tests must leave
    // them unchanged, or later tests would see the difference.
    static void SetUpTestSuite()
    {
        s_volume = new RecordedVolume(mpeg2HdSources());
        s_avcVolume = new RecordedVolume(avcIntraSources());
    }
    static void TearDownTestSuite()
    {
        delete s_volume;
        s_volume = nullptr;
        delete s_avcVolume;
        s_avcVolume = nullptr;
    }

    // A copy of the recorded volume that a test may change.
    fs::path copyOfVolume()
    {
        // Meant for one call in a test: the target folder has a fixed name, and fs::copy without
        // an overwrite option throws when the files are already there.
        const fs::path copy = m_folder.path() / "vol";
        fs::copy(s_volume->root(), copy, fs::copy_options::recursive);
        return copy;
    }

    static RecordedVolume* s_volume;
    static RecordedVolume* s_avcVolume;
    TemporaryFolder m_folder;
};

RecordedVolume* RecordedClip::s_volume = nullptr;
RecordedVolume* RecordedClip::s_avcVolume = nullptr;

// The primer pack that opens the header metadata: its entry count and its whole value's length.
std::pair<std::uint32_t, std::uint32_t> primerOf(const std::vector<unsigned char>& header)
{
    // 28 bytes are the 16-byte key, four length bytes and the eight-byte batch header. 0x83
    // announces three length bytes. With another layout the result is 0 and 0, which matches none
    // of the expected pairs.
    if (header.size() < 28 || header[16] != 0x83)
        return {0, 0};
    const std::uint32_t length = std::uint32_t(header[17]) << 16 | std::uint32_t(header[18]) << 8 | header[19];
    // The value starts at byte 20 with the four-byte entry count. Entries are 18 bytes, so the
    // length should be 8 + 18 times the count.
    const std::uint32_t count =
        std::uint32_t(header[20]) << 24 | std::uint32_t(header[21]) << 16 | std::uint32_t(header[22]) << 8 | header[23];
    return {count, length};
}

TEST_F(RecordedClip, WholeHdClip)
{
    // If the recording failed, the log of the tools is printed here in place of a row of puzzling
    // failures below.
    ASSERT_TRUE(fs::exists(s_volume->clip() / "C0001I01.PPN")) << s_volume->log();
    const OpenedVolume volume(s_volume->root());
    const auto preprocessor = volume.whole();
    EXPECT_EQ(preprocessor->getGopPrechargeBegin(false), 0u);
    EXPECT_EQ(preprocessor->getGopPrecharge(false), 0u);
    EXPECT_EQ(preprocessor->getEffectiveDuration(false), 50u);
    EXPECT_EQ(preprocessor->getNumberOfFrames(false), preprocessor->getPictureTableArray().size());
    EXPECT_FALSE(dynamic_cast<const MetadataPreprocessor_impl&>(*preprocessor).isPartial());
    EXPECT_EQ(preprocessor->getEditRate().numerator, 25);
    EXPECT_EQ(preprocessor->getReferenceAnnulusLength(), 50u);
    EXPECT_EQ(preprocessor->getRtmetaEditUnitSize(), 6144u);
    EXPECT_EQ(preprocessor->getNumberOfAudioChannels(), 8u);
    EXPECT_EQ(preprocessor->getAudioSampleSize(7), 3u);
    // Channels are indexed from 0 and destinations counted from 1, so index 7 goes to track 8.
    EXPECT_EQ(preprocessor->getAudioTrackDestination(7), 8u);
    EXPECT_TRUE(preprocessor->isHD422());
    EXPECT_EQ(preprocessor->getFillerVersion(), 2u);
    EXPECT_EQ(preprocessor->getMaxGop(), 12u);
    EXPECT_EQ(preprocessor->getVideoFileName(), (s_volume->clip() / "C0001V01.MXF").wstring());
    // The frame count itself is the first index past the table and must be refused.
    EXPECT_EQ(sdkFailure([&] { preprocessor->getPictureTable(preprocessor->getNumberOfFrames(true)); }).first,
        OSKO_ERROR_PICTUREPOINTER);

    // Instance UIDs follow the numbering from the video file's Preface UID.
    const auto video = MXFHeaderMetadataParser::create(
        std::make_shared<std::ifstream>(s_volume->clip() / "C0001V01.MXF", std::ios::binary));
    const InstanceUIDGenerator uids(video->getPrefaceInstanceUID());
    // In HD clips the index UIDs are numbered from 88, behind the header's objects: the last sound
    // descriptor is 85 and an ancillary descriptor would be 86.
    EXPECT_EQ(preprocessor->getIndexInstanceUID(0), uids.get(88));

    // The stored primer of MPEG HD.
    EXPECT_EQ(primerOf(preprocessor->getHeaderMetadata()), std::make_pair(99u, 1790u));
    const ReparsedHeader header(preprocessor->getHeaderMetadata());
    // A set that does not decode cleanly is reported through the error handler and not thrown, so
    // each report is turned into a test failure.
    for (const auto& report : header.errors.reports)
        ADD_FAILURE() << report.text;
    ASSERT_TRUE(header.preface);
    EXPECT_EQ(header.preface->getInstanceUID(), uids.get(0));
    EXPECT_EQ(header.preface->getIdentificationAt(0)->getThisGenerationUID(), uids.get(2));
    const auto storage = header.preface->getContentStorage();
    ASSERT_TRUE(storage);
    // The material package is stored first and the source package second; the tests rely on this
    // order.
    const auto material = storage->getPackageAt(0);
    const auto source = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(1));
    ASSERT_TRUE(material && source);
    EXPECT_EQ(material->getInstanceUID(), uids.get(5));
    // Each track takes three numbers. The first sound track sits at index 2 with number 12, so the
    // eighth, at index 9, has 12 + 21 = 33.
    EXPECT_EQ(material->getTrackAt(9)->getInstanceUID(), uids.get(12 + 3 * 7));
    // The source package comes at 39 and not at 36, because 36 to 38 are kept for an ancillary
    // track even when the clip has none.
    EXPECT_EQ(source->getInstanceUID(), uids.get(39));
    const auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
    ASSERT_TRUE(multiple);
    // The same spacing holds in the source package: 39, then eleven places of three numbers from
    // 40 to 72, then the multiple descriptor at 73.
    EXPECT_EQ(multiple->getInstanceUID(), uids.get(73));
    ASSERT_EQ(multiple->getSubDescriptorCount(), 9u);
    EXPECT_EQ(multiple->getSubDescriptorAt(1)->getInstanceUID(), uids.get(78));
    EXPECT_EQ(multiple->getSubDescriptorAt(8)->getInstanceUID(), uids.get(85));
    // A whole view keeps the clip's own UMID from the index; a partial view does not.
    EXPECT_EQ(material->getPackageUID().bytes, volume.index->getClipUmid(L"C0001").bytes);

    // The XML item holds the clip's M01.XML as it is.
    const std::string nrt = bytesOf(s_volume->clip() / "C0001M01.XML");
    const std::string bytes(preprocessor->getHeaderMetadata().begin(), preprocessor->getHeaderMetadata().end());
    // Asserted first because the subtraction below would wrap around if the header were shorter
    // than the XML.
    ASSERT_GT(bytes.size(), nrt.size());
    EXPECT_EQ(bytes.compare(bytes.size() - nrt.size(), nrt.size(), nrt), 0);

    // Another creation gives the same bytes.
    EXPECT_EQ(volume.whole()->getHeaderMetadata(), preprocessor->getHeaderMetadata());
}

// With SMPTE 436M data in the data-item mode of ancillary data: an ANC track and descriptor last,
// numbered after the eight sound tracks.
TEST_F(RecordedClip, AncillaryDataTrack)
{
    const fs::path root = copyOfVolume();
    const fs::path index = root / "KESTO" / "INDEX.XML";
    // Both are needed for the ancillary track: the clip's metadata type in the index and the
    // data-item mode passed to whole.
    writeFile(index, replaced(bytesOf(index), "type=\"basic\"", "type=\"s436m_anc512\""));
    const auto preprocessor = OpenedVolume(root).whole(true, 0x80000000u);
    EXPECT_EQ(preprocessor->getS436MDataSize(), 512);

    const auto video = MXFHeaderMetadataParser::create(
        std::make_shared<std::ifstream>(root / "KESTO" / "CLPR" / "C0001" / "C0001V01.MXF", std::ios::binary));
    const InstanceUIDGenerator uids(video->getPrefaceInstanceUID());
    const ReparsedHeader header(preprocessor->getHeaderMetadata());
    for (const auto& report : header.errors.reports)
        ADD_FAILURE() << report.text;
    ASSERT_TRUE(header.preface);
    const auto storage = header.preface->getContentStorage();
    const auto material = storage->getPackageAt(0);
    const auto source = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(1));
    ASSERT_TRUE(material && source);
    ASSERT_EQ(material->getTrackCount(), 11u);
    // The last sound track has the same number as without ancillary data, and the new track takes
    // the kept number 36.
    EXPECT_EQ(material->getTrackAt(9)->getInstanceUID(), uids.get(33));
    EXPECT_EQ(material->getTrackAt(10)->getInstanceUID(), uids.get(36));
    // 39 + 7 = 46 is the source package's first sound track; eight tracks of three numbers later
    // comes 70.
    EXPECT_EQ(source->getTrackAt(10)->getInstanceUID(), uids.get(39 + 7 + 3 * 8));
    const auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
    ASSERT_TRUE(multiple);
    ASSERT_EQ(multiple->getSubDescriptorCount(), 10u);
    // Follows the eighth sound descriptor, which has number 85.
    EXPECT_EQ(multiple->getSubDescriptorAt(9)->getInstanceUID(), uids.get(86));
}

TEST_F(RecordedClip, WholeAvcIntraClip)
{
    ASSERT_TRUE(fs::exists(s_avcVolume->clip() / "C0001V01.MXF")) << s_avcVolume->log();
    const OpenedVolume volume(s_avcVolume->root());
    const auto preprocessor = volume.whole();
    EXPECT_TRUE(preprocessor->isZorvIntra());
    EXPECT_EQ(preprocessor->getNumberOfFrames(false), 50u);
    EXPECT_EQ(preprocessor->getNumberOfAudioChannels(), 8u);
    // The edit unit is one 512-byte grid line larger than the picture data: 568832 + 512 = 569344.
    // It is the same for each frame, so index 7 stands for the rest.
    EXPECT_EQ(preprocessor->getPictureEditUnitSize(), 569344u);
    EXPECT_EQ(preprocessor->getPictureDataSize(7), 568832u);
    EXPECT_EQ(preprocessor->getFillerVersion(), 2u);
    // There is no picture pointer table for a constant-size codec, so no GOP length is known and
    // asking for the table throws. The message says SD although this clip is HD.
    EXPECT_EQ(preprocessor->getMaxGop(), 0u);
    EXPECT_EQ(sdkFailure([&] { preprocessor->getPictureTableArray(); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("picture table access in SD")));

    const auto video = MXFHeaderMetadataParser::create(
        std::make_shared<std::ifstream>(s_avcVolume->clip() / "C0001V01.MXF", std::ios::binary));
    const InstanceUIDGenerator uids(video->getPrefaceInstanceUID());
    // Index UID 2 is 88 + 2: the numbering starts where it does for the MPEG clip.
    EXPECT_EQ(preprocessor->getIndexInstanceUID(2), uids.get(90));
    // 8 + 91 * 18 = 1646.
    EXPECT_EQ(primerOf(preprocessor->getHeaderMetadata()), std::make_pair(91u, 1646u));
    const ReparsedHeader header(preprocessor->getHeaderMetadata());
    for (const auto& report : header.errors.reports)
        ADD_FAILURE() << report.text;
    ASSERT_TRUE(header.preface);
    EXPECT_EQ(header.preface->getVersion(), 0x0103);
    const auto source = std::dynamic_pointer_cast<SourcePackage>(header.preface->getContentStorage()->getPackageAt(1));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getInstanceUID(), uids.get(39));
    const auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
    ASSERT_TRUE(multiple);
    ASSERT_EQ(multiple->getSubDescriptorCount(), 9u);
    EXPECT_EQ(multiple->getSubDescriptorAt(0)->getInstanceUID(), uids.get(74));
    EXPECT_EQ(multiple->getSubDescriptorAt(8)->getInstanceUID(), uids.get(85));
    EXPECT_EQ(volume.whole()->getHeaderMetadata(), preprocessor->getHeaderMetadata());

    // Frames of a constant-size codec the video file cannot hold: a size is given, a read refused.
    TemporaryFolder folder;
    const fs::path root = folder.path() / "vol";
    fs::copy(s_avcVolume->root(), root, fs::copy_options::recursive);
    const fs::path index = root / "KESTO" / "INDEX.XML";
    // 4,000,000,000 still fits into an unsigned 32-bit count, so the index accepts it and the
    // contradiction appears when the files are compared.
    writeFile(index, replaced(bytesOf(index), "dur=\"50\"", "dur=\"4000000000\""));
    OpenedVolume beyond(root);
    // Creating the view without rendering succeeds; the separate check is what compares the frame
    // count with the video file.
    const auto listed = std::static_pointer_cast<MetadataPreprocessor_impl>(beyond.whole(false));
    EXPECT_EQ(sdkFailure([&] { listed->checkClipAgainstFiles(); }).first, OSKO_ERROR_DATA);
    // 4,000,000,000 frames of 569344 bytes are about 2.3e15 bytes, so the size has to be computed
    // in 64 bits.
    EXPECT_GT(
        OSKOCORE::ClipReader::GetFileSize_static(beyond.cache, beyond.index, root.wstring(), L"C0001", 0, false),
        4000000000LL);
}

TEST_F(RecordedClip, StoredKlvHeaderMetadata)
{
    const fs::path root = copyOfVolume();
    const fs::path clip = root / "KESTO" / "CLPR" / "C0001";
    // The stored file is a header rendered by the preprocessor itself, which lets the later
    // comparisons tell a header that was taken over from one that was coded anew.
    std::vector<unsigned char> stored = OpenedVolume(root).whole()->getHeaderMetadata();
    writeFile(clip / "C0001M02.KLV", std::string(stored.begin(), stored.end()));

    // Taken as it is for a basic clip, and in the data-item mode of ancillary data whatever the clip's
    // real-time metadata kind.
    OpenedVolume volume(root);
    // Brings the stored KLV file into the cache. Each volume in this test that should use the file
    // makes this call after opening.
    volume.cache->updateKlvMeta(L"C0001");
    const auto preprocessor = volume.whole(true, 0x80000000u);
    const std::vector<unsigned char>& header = preprocessor->getHeaderMetadata();
    const std::string nrt = bytesOf(clip / "C0001M01.XML");
    // The stored bytes come first and the clip's XML item is added behind them, although the
    // stored header already ends with one.
    ASSERT_GE(header.size(), stored.size() + nrt.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), header.begin()));
    // A header taken from the file reports filler version 1, while the coded header of the same
    // clip reports 2.
    EXPECT_EQ(preprocessor->getFillerVersion(), 1u);
    EXPECT_FALSE(preprocessor->essenceContainers.empty());
    // With a stored header, these values are available to the caller as public members of the
    // view; the bytes 01 03 are the version 0x0103.
    EXPECT_EQ(preprocessor->prefaceSetVersion, (std::vector<unsigned char> {0x01, 0x03}));
    EXPECT_EQ(volume.whole(true, 0)->getHeaderMetadata(), header);
    // Without rendering only the length counts.
    EXPECT_EQ(volume.whole(false, 0x80000000u)->getHeaderMetadataSize(), header.size());
    // A clip with camera metadata codes its model in the default mode.
    const fs::path index = root / "KESTO" / "INDEX.XML";
    writeFile(index, replaced(bytesOf(index), "type=\"basic\"", "type=\"cameraMeta\""));
    OpenedVolume camera(root);
    camera.cache->updateKlvMeta(L"C0001");
    // In the default mode the KLV file is passed over and the model is coded, which gives the very
    // bytes that were stored at the start.
    EXPECT_EQ(camera.whole(true, 0)->getHeaderMetadata(), stored);
    EXPECT_EQ(camera.whole(true, 0x80000000u)->getHeaderMetadata(), header);

    // A file cut inside an element, and one with a trailing set whose key and length claim a
    // megabyte the file does not hold: bad data of the clip, and a listing of no size.
    const unsigned char trailing[20] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x2F, 0x00, 0x83, 0x10, 0x00, 0x00};
    const std::string cut(stored.begin(), stored.begin() + stored.size() / 2);
    std::string trailed(stored.begin(), stored.end());
    trailed.append(reinterpret_cast<const char*>(trailing), sizeof trailing);
    for (const std::string& bytes : {cut, trailed}) {
        SCOPED_TRACE(bytes.size());
        writeFile(clip / "C0001M02.KLV", bytes);
        OpenedVolume hostile(root);
        hostile.cache->updateKlvMeta(L"C0001");
        const auto failure = sdkFailure([&] { hostile.whole(true, 0x80000000u); });
        EXPECT_EQ(failure.first, OSKO_ERROR_DATA);
        EXPECT_EQ(failure.second.rfind("klv metadata parse error - ", 0), 0u) << failure.second;
        // The same bad file that makes creation throw gives a plain 0 here, so listing a volume
        // can go on past a damaged clip.
        EXPECT_EQ(OSKOCORE::ClipReader::GetFileSize_static(
                      hostile.cache, hostile.index, root.wstring(), L"C0001", 0x80000000u, false),
            0);
    }

    // An empty file: its size is known, but there is nothing to take.
    writeFile(clip / "C0001M02.KLV", std::string());
    OpenedVolume empty(root);
    empty.cache->updateKlvMeta(L"C0001");
    EXPECT_EQ(sdkFailure([&] { empty.whole(true, 0x80000000u); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("klv metadata not cached")));
}

TEST_F(RecordedClip, RefusesAMissingIndexOrCache)
{
    const OpenedVolume volume(s_volume->root());
    const std::wstring root = s_volume->root().wstring();
    EXPECT_EQ(
        sdkFailure([&] { MetadataPreprocessor_impl::create(volume.cache, nullptr, root, L"C0001", 0, false, true); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("no index")));
    // The overload for partial views makes the same checks as the one for whole clips.
    EXPECT_EQ(sdkFailure([&] {
        MetadataPreprocessor_impl::create(nullptr, volume.index, root, L"C0001", 0, false, 0, 10, true);
    }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("no metadata cache")));

    // A cache that holds none of the clip's files, and one without the picture pointers of an HD clip.
    const auto bare = VolumeMetadataCache::create(root);
    EXPECT_EQ(
        sdkFailure([&] { MetadataPreprocessor_impl::create(bare, volume.index, root, L"C0001", 0, false, true); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("nrt metadata not cached")));
    const fs::path copy = copyOfVolume();
    fs::remove(copy / "KESTO" / "CLPR" / "C0001" / "C0001I01.PPN");
    // The picture pointers are needed even without rendering, since the frames of an HD long-GOP
    // clip are found through them.
    EXPECT_EQ(sdkFailure([&] { OpenedVolume(copy).whole(false); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("picture pointer not cached")));
}

// The recorded clip's index entry turned into one of a constant-size codec: codec, frame rate and a
// duration the video file holds.
TEST_F(RecordedClip, ConstantSizeCodecs)
{
    struct Row {
        const char* codec;
        const char* fps;
        std::uint64_t editUnitSize;
        std::uint32_t dataSize; // 0: no fixed size
        std::uint32_t annulus, rtmetaSize;
        bool progressive;
    };
    // In these rows the annulus is two seconds of frames at the rounded rate: 50i has 25 frames a
    // second and gives 50, 23.98p gives 48, 59.94p gives 120. At 50p and 59.94p the metadata edit
    // unit is half as large, 3072 against 6144.
    const Row rows[] = {
        {"QDT50", "50i", 251904, 250000, 50, 6144, false},
        {"QDT50", "59.94i", 208896, 208541, 60, 6144, false},
        {"QDT30", "59.94i", 126976, 125125, 60, 6144, false},
        {"DV25DATA_411", "59.94i", 108544, 0, 60, 6144, false},
        {"AVC50CBG_1440_1080_H10IP@L4", "23.98p", 233472, 232960, 48, 6144, true},
        {"AVC100CBG_1920_1080_H422IP@L42", "50p", 569344, 568832, 100, 3072, true},
        {"AVC100CBG_1920_1080_H422IP@L41", "29.97p", 473088, 472576, 60, 6144, true},
        {"QDT30", "59.94p", 126976, 125125, 120, 3072, true},
    };
    const fs::path root = copyOfVolume();
    const fs::path index = root / "KESTO" / "INDEX.XML";
    // Four channels: the room of DV's numbering.
    const std::string recorded = replaced(bytesOf(index), "ch=\"8\"", "ch=\"4\"");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.codec) + " " + row.fps);
        // Each row starts again from the recorded index, so the changes of one row do not reach
        // the next.
        std::string xml = replaced(recorded, "MPEG2HD50CBR_1920_1080_422P@HL", row.codec);
        xml = replaced(xml, "fps=\"50i\"", std::string("fps=\"") + row.fps + "\"");
        // Ten frames of the largest edit unit here are about 5.7 MB, less than two seconds of
        // video at 50 Mbit/s, roughly 12.5 MB.
        writeFile(index, replaced(replaced(xml, "dur=\"50\"", "dur=\"10\""), "type=\"LPCM24\"", "type=\"LPCM16\""));
        const auto sd = OpenedVolume(root).whole(false);
        EXPECT_EQ(sd->getPictureEditUnitSize(), row.editUnitSize);
        if (row.dataSize != 0) {
            EXPECT_EQ(sd->getPictureDataSize(0), row.dataSize);
        } else {
            EXPECT_EQ(sdkFailure([&] { sd->getPictureDataSize(0); }),
                std::make_pair(OSKO_ERROR_INTERNAL, std::string("unexpected video codec = 1")));
        }
        EXPECT_EQ(sd->getReferenceAnnulusLength(), row.annulus);
        EXPECT_EQ(sd->getRtmetaEditUnitSize(), row.rtmetaSize);
        EXPECT_EQ(sd->isProgressive(), row.progressive);
        EXPECT_EQ(sd->getNumberOfFrames(false), 10u);
        // The replacement changed the first audio entry alone, so channel 0 is the one that now
        // has two-byte samples.
        EXPECT_EQ(sd->getAudioSampleSize(0), 2u);
        EXPECT_EQ(sd->getMaxGop(), 0u);
    }

    // Every frame of an SD view stands alone.
    std::string xml =
        replaced(replaced(recorded, "MPEG2HD50CBR_1920_1080_422P@HL", "QDT30"), "fps=\"50i\"", "fps=\"59.94i\"");
    xml = replaced(xml, "dur=\"50\"", "dur=\"40\"");
    // Channel 8 in A-law.
    const std::string lpcm24 = "type=\"LPCM24\"";
    // rfind picks the last audio entry, which is channel index 7. Creation still succeeds, and the
    // error comes when that channel's sample size is asked for.
    xml.replace(xml.rfind(lpcm24), lpcm24.size(), "type=\"A-Law\"");
    writeFile(index, xml);
    const OpenedVolume volume(root);
    const auto view = volume.partial(10, 20, false);
    // The view begins exactly at the frame asked for and holds just the 20 frames: with no GOPs
    // there is nothing to widen to.
    EXPECT_EQ(view->getGopPrechargeBegin(false), 10u);
    EXPECT_EQ(view->getGopPrecharge(false), 0u);
    EXPECT_EQ(view->getEffectiveDuration(false), 20u);
    EXPECT_EQ(view->getNumberOfFrames(false), 20u);
    EXPECT_EQ(sdkFailure([&] { view->getAudioSampleSize(7); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("audio codec @ ch 7 = 5")));
    EXPECT_EQ(sdkFailure([&] { view->getPictureTable(0); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("picture table access in SD")));

    // Ancillary data is refused for SD clips.
    writeFile(index, replaced(xml, "type=\"basic\"", "type=\"s436m_anc512\""));
    EXPECT_EQ(sdkFailure([&] { OpenedVolume(root).whole(false, 0x80000000u); }),
        std::make_pair(OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("S436M data is specified for SD clip")));

    // Channel 0 in A-law: the sound descriptors have no quantization to take.
    std::string alaw = xml;
    // Here find picks the first entry. Channel 0 supplies the quantization of the sound
    // descriptors, so this time creating the view fails, even without rendering.
    alaw.replace(alaw.find(lpcm24), lpcm24.size(), "type=\"A-Law\"");
    writeFile(index, alaw);
    EXPECT_EQ(sdkFailure([&] { OpenedVolume(root).whole(false); }),
        std::make_pair(OSKO_ERROR_INTERNAL, std::string("audio codec = 5")));
}

// D-10 and DV clips as the writer lays out their index entries, rendered over the recorded video
// file's header: the stored primer, every set decodes, the numbering of SD clips, the XML item.
TEST_F(RecordedClip, SdHeaderMetadata)
{
    struct Row {
        const char* codec;
        const char* fps;
        std::uint32_t entries, primerLength;
        std::size_t soundDescriptors;
        unsigned long firstSoundDescriptor;
    };
    // The primer lengths are 8 + 85 * 18 = 1538 and 8 + 89 * 18 = 1610. The first clip has one
    // sound descriptor for its four channels, the second has one for each.
    const Row rows[] = {
        {"QDT50", "50i", 85, 1538, 1, 53},
        {"DV25DATA_411", "59.94i", 89, 1610, 4, 54},
    };
    const fs::path root = copyOfVolume();
    const fs::path clip = root / "KESTO" / "CLPR" / "C0001";
    const fs::path index = root / "KESTO" / "INDEX.XML";
    const std::string recorded = replaced(bytesOf(index), "ch=\"8\"", "ch=\"4\"");
    const auto video =
        MXFHeaderMetadataParser::create(std::make_shared<std::ifstream>(clip / "C0001V01.MXF", std::ios::binary));
    // One generator serves both rows, because they change INDEX.XML and leave the video file with
    // its Preface UID alone.
    const InstanceUIDGenerator uids(video->getPrefaceInstanceUID());
    const std::string nrt = bytesOf(clip / "C0001M01.XML");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codec);
        std::string xml = replaced(recorded, "MPEG2HD50CBR_1920_1080_422P@HL", row.codec);
        xml = replaced(xml, "fps=\"50i\"", std::string("fps=\"") + row.fps + "\"");
        writeFile(index, replaced(replaced(xml, "dur=\"50\"", "dur=\"10\""), "type=\"LPCM24\"", "type=\"LPCM16\""));
        const OpenedVolume volume(root);
        const auto preprocessor = volume.whole();
        EXPECT_EQ(preprocessor->getFillerVersion(), 1u);
        // SD clips number their index UIDs from 59, against 88 for HD.
        EXPECT_EQ(preprocessor->getIndexInstanceUID(0), uids.get(59));
        EXPECT_EQ(primerOf(preprocessor->getHeaderMetadata()), std::make_pair(row.entries, row.primerLength));

        const ReparsedHeader header(preprocessor->getHeaderMetadata());
        for (const auto& report : header.errors.reports)
            ADD_FAILURE() << report.text;
        ASSERT_TRUE(header.preface);
        EXPECT_EQ(header.preface->getInstanceUID(), uids.get(0));
        const auto source =
            std::dynamic_pointer_cast<SourcePackage>(header.preface->getContentStorage()->getPackageAt(1));
        ASSERT_TRUE(source);
        // SD numbering has room for seven tracks in a package: 5 + 1 + 7 * 3 = 27 for the source
        // package, and 27 + 1 + 21 = 49 for the multiple descriptor below.
        EXPECT_EQ(source->getInstanceUID(), uids.get(27));
        const auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
        ASSERT_TRUE(multiple);
        EXPECT_EQ(multiple->getInstanceUID(), uids.get(49));
        // The one extra entry is the picture descriptor at index 0, so the sound descriptors start
        // at index 1.
        ASSERT_EQ(multiple->getSubDescriptorCount(), 1 + row.soundDescriptors);
        EXPECT_EQ(multiple->getSubDescriptorAt(1)->getInstanceUID(), uids.get(row.firstSoundDescriptor));

        const std::string bytes(preprocessor->getHeaderMetadata().begin(), preprocessor->getHeaderMetadata().end());
        ASSERT_GT(bytes.size(), nrt.size());
        EXPECT_EQ(bytes.compare(bytes.size() - nrt.size(), nrt.size(), nrt), 0);
        EXPECT_EQ(volume.whole()->getHeaderMetadata(), preprocessor->getHeaderMetadata());
    }
}

// Picture pointers of GOPs of 15 in display order I B B P B B P B B P B B P P P, closed.
std::string gopOf15PicturePointers(int gops)
{
    const unsigned types[15] = {0, 3, 3, 2, 3, 3, 2, 3, 3, 2, 3, 3, 2, 2, 2};
    // The file opens with eight bytes before the first entry.
    std::string bytes(8, '\0');
    // Positions must not be below 20, the room of the element's own key and length.
    std::uint64_t position = 20;
    for (int g = 0; g < gops; ++g)
        for (int k = 0; k < 15; ++k) {
            // An entry is one 64-bit word: the position in the low bits, the coding type from bit
            // 38, the data size from bit 40 and the GOP start in bit 63.
            const std::uint64_t word = position | std::uint64_t(types[k]) << 38 | std::uint64_t(1000) << 40 |
                (k == 0 ? std::uint64_t(1) << 63 : 0);
            // The words are stored with the low byte first, whatever the byte order of the
            // machine.
            for (int i = 0; i < 8; ++i)
                bytes.push_back(static_cast<char>(word >> (8 * i)));
            position += 2048;
        }
    return bytes;
}

// The table is given 60 entries while the index still says 50 frames, so widening to a GOP can
// reach past the clip's duration.
TEST_F(RecordedClip, PartialViewsWidenToWholeGops)
{
    const fs::path root = copyOfVolume();
    writeFile(root / "KESTO" / "CLPR" / "C0001" / "C0001I01.PPN", gopOf15PicturePointers(4));
    const OpenedVolume volume(root);
    struct Row {
        unsigned offset, duration;
        std::uint32_t begin, precharge, frames;
        bool partial;
    };
    // GOPs start at 0, 15, 30 and 45. Frames 20 to 29 lie in the second one: the view begins at
    // 15, has 5 frames of precharge and 15 in all. Frames 44 to 49 touch the third and fourth: the
    // view begins at 30, with 14 of precharge and 30 frames.
    const Row rows[] = {
        {20, 10, 15, 5, 15, true}, // frame 20 is a B picture of the second GOP
        {15, 15, 15, 0, 15, true}, // exactly one GOP
        {44, 6, 30, 14, 30, true}, // to the end of the table
        {0, 50, 0, 0, 60, false}, // all of it: no partial view
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.offset) + "+" + std::to_string(row.duration));
        const auto view = volume.partial(row.offset, row.duration, false);
        EXPECT_EQ(view->getGopPrechargeBegin(false), row.begin);
        EXPECT_EQ(view->getGopPrecharge(false), row.precharge);
        EXPECT_EQ(view->getEffectiveDuration(false), row.duration);
        EXPECT_EQ(view->getNumberOfFrames(false), row.frames);
        EXPECT_EQ(dynamic_cast<const MetadataPreprocessor_impl&>(*view).isPartial(), row.partial);
    }

    using Failure = std::pair<long, std::string>;
    // Refused are an empty range, an offset at the clip's end, a range one frame too long (41 + 10
    // = 51) and a duration that would wrap to 0 if added to the offset in 32 bits.
    const Failure refused[] = {
        sdkFailure([&] { volume.partial(0, 0); }),
        sdkFailure([&] { volume.partial(50, 1); }),
        sdkFailure([&] { volume.partial(41, 10); }),
        sdkFailure([&] { volume.partial(1, 0xFFFFFFFFu); }),
    };
    EXPECT_EQ(
        refused[0], Failure(OSKO_ERROR_INVALID_PARAMETER, "invalid partial parameters (offset = 0, duration = 0)"));
    EXPECT_EQ(refused[1].first, OSKO_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        refused[2], Failure(OSKO_ERROR_INVALID_PARAMETER, "invalid partial parameters (offset = 41, duration = 10)"));
    EXPECT_EQ(refused[3].first, OSKO_ERROR_INVALID_PARAMETER);
}

// A run of 129 B pictures: the last one's temporal offset, -129 in 8 bits, points past the table.
TEST_F(RecordedClip, PartialViewOfAPictureTheTableDoesNotHold)
{
    std::string bytes(8, '\0');
    std::uint64_t position = 20;
    // Appends one entry and moves the shared position on, so the calls below have to be made in
    // display order.
    const auto entry = [&](unsigned type, bool gopStart) {
        const std::uint64_t word = position | std::uint64_t(type) << 38 | std::uint64_t(1000) << 40 |
            (gopStart ? std::uint64_t(1) << 63 : 0);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<char>(word >> (8 * i)));
        position += 2048;
    };
    // I, 254 P (the B pictures' key frame 256 to 384 entries back), 129 B, P: 385 table entries.
    entry(0, true);
    // The number of P pictures matters: key frame offsets of -256 to -384 fold to 0 to -128 in 8
    // bits, none of them positive, so the table loads. With fewer, loading it could already fail.
    for (int k = 0; k < 254; ++k)
        entry(2, false);
    for (int k = 0; k < 129; ++k)
        entry(3, false);
    entry(2, false);
    const fs::path root = copyOfVolume();
    writeFile(root / "KESTO" / "CLPR" / "C0001" / "C0001I01.PPN", bytes);
    const fs::path index = root / "KESTO" / "INDEX.XML";
    // The index must list 385 frames too, or frame 384 would be refused as an invalid parameter
    // before its table entry is looked at.
    writeFile(index, replaced(bytesOf(index), "dur=\"50\"", "dur=\"385\""));
    const OpenedVolume volume(root);
    ASSERT_EQ(volume.whole(false)->getNumberOfFrames(true), 385u);
    // Frame 384 is the closing P picture, coded ahead of the 129 B pictures. Its offset of -129
    // reads as 127 in 8 bits, and 384 + 127 = 511 lies past the last entry, 384.
    EXPECT_EQ(sdkFailure([&] { volume.partial(384, 1, false); }),
        std::make_pair(OSKO_ERROR_INTERNAL,
            std::string("no picture pointer entry for frame #384in display order (#511 in coded order)")));
}

TEST_F(RecordedClip, PartialViewCarriesTheCroppedMetadata)
{
    const OpenedVolume volume(s_volume->root());
    const auto view = volume.partial(10, 20);
    const std::string bytes(view->getHeaderMetadata().begin(), view->getHeaderMetadata().end());
    // The XML item of a partial view is rewritten to the part's own length of 20 frames, not
    // copied from the clip.
    EXPECT_NE(bytes.find("<Duration value=\"20\"/>"), std::string::npos);
    const ReparsedHeader header(view->getHeaderMetadata());
    ASSERT_TRUE(header.preface);
    const auto material = header.preface->getContentStorage()->getPackageAt(0);
    // A part is different material from the whole clip, so its package must not carry the clip's
    // UMID.
    EXPECT_NE(material->getPackageUID().bytes, volume.index->getClipUmid(L"C0001").bytes);
}

TEST_F(RecordedClip, CountsTheFilesContradict)
{
    struct Case {
        const char* name;
        // Gets the clip's folder and the index file of a fresh copy, and runs before that copy is
        // opened.
        std::function<void(const fs::path& clip, const fs::path& index)> change;
        long code;
        _OSKO_DATA_ITEM_MODE mode;
    };
    const Case cases[] = {
        {"an HD clip of no pictures",
            [](const fs::path& clip, const fs::path&) {
                // Keeps the eight opening bytes and drops each entry: a well-formed table of no
                // pictures, which is reported as bad data and not as a picture pointer error.
                writeFile(clip / "C0001I01.PPN", bytesOf(clip / "C0001I01.PPN").substr(0, 8));
            },
            OSKO_ERROR_DATA, 0},
        {"five picture pointers for 50 frames",
            [](const fs::path& clip, const fs::path&) {
                // 8 + 5 * 8 = 48 bytes leave five whole entries.
                writeFile(clip / "C0001I01.PPN", bytesOf(clip / "C0001I01.PPN").substr(0, 8 + 5 * 8));
            },
            OSKO_ERROR_PICTUREPOINTER, 0},
        {"4,000,000,000 frames",
            [](const fs::path&, const fs::path& index) {
                writeFile(index, replaced(bytesOf(index), "dur=\"50\"", "dur=\"4000000000\""));
            },
            OSKO_ERROR_PICTUREPOINTER, 0},
        {"16 channels in 16 audio files",
            [](const fs::path& clip, const fs::path& index) {
                std::string xml = bytesOf(index);
                const std::size_t first = xml.find("<audio ");
                const std::size_t end = xml.find("<subStream");
                // Copies the run of audio elements, renames the files in the copy from A01 to A08
                // into A09 to A16, and inserts it behind the first run, so that the index names
                // sixteen files that do exist.
                std::string audio = xml.substr(first, end - first);
                for (int n = 1; n <= 8; ++n) {
                    const std::string from = "A0" + std::to_string(n) + ".MXF";
                    // Builds the two digits by hand: 1 becomes 09, 2 becomes 10 and 8 becomes 16.
                    const std::string to =
                        "A" + std::to_string(n + 8 < 10 ? 0 : 1) + std::to_string((n + 8) % 10) + ".MXF";
                    audio = replaced(audio, from, to);
                    fs::copy_file(clip / ("C0001" + from), clip / ("C0001" + to));
                }
                xml.insert(end, audio);
                writeFile(index, replaced(xml, "ch=\"8\"", "ch=\"16\""));
            },
            OSKO_ERROR_DISC_CORRUPTED, 0}, // the index refuses more than 8 audio files
        {"16 channels in 8 audio files",
            [](const fs::path&, const fs::path& index) {
                writeFile(index, replaced(bytesOf(index), "ch=\"8\"", "ch=\"16\""));
            },
            OSKO_ERROR_DISC_CORRUPTED, 0}, // the index refuses a channel count above 8
        {"8 channels of a 4:2:0 clip",
            [](const fs::path&, const fs::path& index) {
                writeFile(
                    index, replaced(bytesOf(index), "MPEG2HD50CBR_1920_1080_422P@HL", "MPEG2HD35_1920_1080_MP@HL"));
            },
            OSKO_ERROR_DATA, 0},
        {"video file cut inside its header metadata",
            [](const fs::path& clip, const fs::path&) { fs::resize_file(clip / "C0001V01.MXF", 3000); },
            OSKO_ERROR_DATA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so its damage ends with it.
        TemporaryFolder folder;
        const fs::path root = folder.path() / "vol";
        fs::copy(s_volume->root(), root, fs::copy_options::recursive);
        c.change(root / "KESTO" / "CLPR" / "C0001", root / "KESTO" / "INDEX.XML");
        // The volume is opened inside the lambda as well, so an index that is refused during
        // parsing counts as the case's failure.
        const auto result = sdkFailure([&] { OpenedVolume(root).whole(true, c.mode); });
        EXPECT_EQ(result.first, c.code) << result.second;
    }
}

} // namespace

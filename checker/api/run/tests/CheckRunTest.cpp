// The check run end to end: the exports, the option and failure exits, cancellation, and ffmpeg's
// D-10 and MPEG-2 HD files through every phase.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf_testing/MXFFixture.h>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

#include "HeaderMetadataFixture.h"

#include "messages/ApiErrorCodes.h"
#include "run/CheckRun.h"
#include "run/VantrelImpl.h"
#include "run_test_support.h"

using namespace tamo::vantrel;
using run_testing::EnglishLanguage;
using run_testing::RecordingCallback;
using run_testing::StoppingCallback;

namespace {

// Runs one check on a checker made for this call, so no callback or instance state carries over
// from one check to the next. The checker holds a plain pointer to the recorder and is gone when
// the function returns; the findings stay in the recorder for the test to read.
CheckResult::Enum check(RecordingCallback& caller, const std::string& path, CheckOptions options = {})
{
    VantrelImpl checker("");
    checker.setCallback(&caller);
    return checker.checkFile(path.c_str(), options);
}

// Renders what the recorder collected as text for the failure output. Of the progress reports it
// shows just the count and the last pair, since a whole check makes too many to list usefully.
std::string dump(const RecordingCallback& caller)
{
    std::ostringstream out;
    for (const auto& m : caller.messages)
        out << "message " << m.level << " " << util::to_string(m.code) << " " << m.text << "\n";
    for (const auto& line : caller.lines)
        out << "line " << line << "\n";
    if (!caller.progressCalls.empty())
        out << "progress " << caller.progressCalls.size() << " calls, last " << caller.progressCalls.back().first
            << " of " << caller.progressCalls.back().second << "\n";
    return out.str();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares as unequal and does not throw, because position 0 is
    // valid even in an empty string.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Counting by prefix lets a test pin how often a line appears without fixing its variable tail,
// such as a position or a reason. An expected count of 0 states that the line is absent.
std::size_t countLines(const RecordingCallback& caller, const std::string& prefix)
{
    return static_cast<std::size_t>(std::count_if(caller.lines.begin(), caller.lines.end(),
                                                  [&](const std::string& line) { return startsWith(line, prefix); }));
}

bool isTimerLine(const std::string& line)
{
    // The prefix has 13 characters and the suffix 3, so a length above 16 demands at least one
    // character between them. The elapsed time itself is not examined, as it differs from run to
    // run.
    return startsWith(line, "Completed in ") && line.size() > 16 && line.compare(line.size() - 3, 3, " ms") == 0;
}

// Owns one dlopen handle for its lifetime. Copying is deleted because two owners would close the
// same handle twice. Function pointers taken through symbol() must not be called after the object
// is gone.
class Library {
public:
    // RTLD_NOW resolves the library's undefined functions during the load, so a missing dependency
    // shows up here as a null handle and not at some later call. RTLD_LOCAL keeps its symbols from
    // satisfying lookups of libraries loaded afterwards.
    Library() : handle_(dlopen(VNT_LIBVANTREL, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle_)
            dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* handle() const { return handle_; }
    // Gives null for a name that the library does not export, which the test uses both to require
    // the factories and to rule out a C++ constructor.
    void* symbol(const char* name) const { return dlsym(handle_, name); }

private:
    void* handle_;
};

} // namespace

TEST(CheckRunTest, TheLibraryExportsTheTwoFactoriesByTheirCNames)
{
    const Library library;
    ASSERT_NE(library.handle(), nullptr) << dlerror();
    // dlsym knows nothing of signatures, so the cast has to repeat the parameter and return types
    // of the factories by hand. A change of signature in the library must be made here too.
    const auto create = reinterpret_cast<Vantrel* (*)(const char*)>(library.symbol("createTamoVantrel"));
    const auto destroy = reinterpret_cast<void (*)(Vantrel*)>(library.symbol("destroyTamoVantrel"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    // Only the factories leave the library.
    EXPECT_EQ(library.symbol("_ZN4tamo7vantrel11VantrelImplC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);

    // Destroying null has to be a no-op, as with delete.
    destroy(nullptr);
    // The argument of the factory does not decide whether a checker comes back: null, an empty
    // string and an arbitrary word each give one that works.
    for (const char* argument : {static_cast<const char*>(nullptr), "", "anything"}) {
        Vantrel* checker = create(argument);
        ASSERT_NE(checker, nullptr);
        EnglishLanguage english;
        RecordingCallback caller;
        checker->setCallback(&caller);
        // Options without system and resolutions are rejected before the path is opened, so this
        // exercises the whole route through the library and the callback without needing a media
        // file.
        EXPECT_EQ(checker->checkFile("/nonexistent/clip.mxf", CheckOptions{0, 0, 0}), CheckResult::Aborted);
        ASSERT_EQ(caller.messages.size(), 1u);
        // The object goes back to the library that made it, while the recorder it points to and
        // the library are both still alive.
        destroy(checker);
    }
}

TEST(CheckRunTest, TheRuleEntriesOfTheCheckerReportThroughItsCallback)
{
    EnglishLanguage english;
    RecordingCallback caller;
    VantrelImpl checker("");
    checker.setCallback(&caller);
    // A nil UUID is the answer for an accepted name; a refused one returns its finding code. Both
    // calls together leave a single log line and no message, so the findings of these entries go
    // to the log alone.
    EXPECT_EQ(checker.checkFileName("/media/C0001.MXF", false), util::uuid());
    EXPECT_EQ(checker.checkFileName("/media/C0001?.MXF", false), E_API_FILENAME_CHARACTERS);
    EXPECT_EQ(caller.lines.size(), 1u);
    // Without header facts the format is not looked at; without segments nothing is examined.
    EXPECT_FALSE(checker.checkFormat("/media/C0001.MXF"));
    checker.checkIndexStartPositions();
    // Still the one line from the name checks: neither the format check nor the index check added
    // anything.
    EXPECT_EQ(caller.lines.size(), 1u);
    EXPECT_TRUE(caller.messages.empty());
}

TEST(CheckRunTest, RejectedOptionsGiveOneFindingAndTheTimerLineOnly)
{
    EnglishLanguage english;
    // The texts show how the three values divide: the first selects systems, the other two
    // resolutions. With {0, 3, 1} the resolutions are there and the system is missing; with {7, 0,
    // 0} it is the other way round.
    const struct {
        CheckOptions options;
        const char* text;
    } rows[] = {
        {{0, 0, 0}, "Invalid User Options: No system or resolutions specified"},
        {{7, 0, 0}, "Invalid User Options: No resolutions specified"},
        {{0, 3, 1}, "Invalid User Options: No system specified"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        RecordingCallback caller;
        // The file does not exist, yet no read error appears, which shows that the options are
        // judged before the file is touched.
        EXPECT_EQ(check(caller, "/nonexistent/clip.mxf", row.options), CheckResult::Aborted);
        ASSERT_EQ(caller.messages.size(), 1u);
        EXPECT_EQ(caller.messages[0].level, CheckResult::Aborted);
        EXPECT_EQ(caller.messages[0].code, E_API_INVALID_OPTIONS);
        EXPECT_EQ(caller.messages[0].text, row.text);
        ASSERT_EQ(caller.lines.size(), 1u);
        EXPECT_TRUE(isTimerLine(caller.lines[0])) << caller.lines[0];
        // Not even the initial progress report is made for rejected options.
        EXPECT_TRUE(caller.progressCalls.empty());
    }
}

// A missing file, and anything that is not a regular file, is refused when the header pass opens it:
// at once, also a FIFO that nobody writes.
TEST(CheckRunTest, AMissingFileOrOneThatIsNotRegularIsRefusedAsAbortedWithoutACompletionLine)
{
    EnglishLanguage english;
    klvmxf_testing::TemporaryFolder folder;
    const std::string fifo = (folder.path() / "C0001.MXF").string();
    // The FIFO has no writer, so a plain blocking open for reading would hang on it. That is the
    // case the timed wait below guards against.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } rows[] = {
        {"/nonexistent/clip.mxf", "No such file or directory"},
        {fifo, "not a regular file"},
        {folder.path().string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // Declared before the future, whose destructor waits for the task, so the recorder
        // outlives the thread that writes into it even when an assertion leaves the loop early.
        RecordingCallback caller;
        // The wait ends only a check that blocks on the FIFO: far above any run of the check.
        auto checking = std::async(std::launch::async, [&] { return check(caller, row.path); });
        // With O_NONBLOCK the rescuing open cannot hang in its turn: if nobody is reading the FIFO
        // it fails at once, and close merely returns an error for the -1.
        if (checking.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
            // A writer lets a waiting open return, so that the test ends.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            // ADD_FAILURE records the failure and carries on, so that get() below still collects
            // the task.
            ADD_FAILURE() << "the check waits";
        }
        // The result is Refused although the message code speaks of an aborted check. In these
        // tests CheckResult::Aborted goes with rejected options and cancellation, not with files
        // that cannot be read.
        EXPECT_EQ(checking.get(), CheckResult::Refused);
        ASSERT_EQ(caller.messages.size(), 1u) << dump(caller);
        EXPECT_EQ(caller.messages[0].level, CheckResult::Refused);
        EXPECT_EQ(caller.messages[0].code, E_API_CHECK_ABORTED);
        EXPECT_EQ(caller.messages[0].text, "Evaluation aborted due to an unexpected problem");
        // Version, reason and timer are the whole log. A "Check Complete" line would make a
        // fourth.
        ASSERT_EQ(caller.lines.size(), 3u) << dump(caller);
        EXPECT_EQ(caller.lines[0], "Version 1.1.2.51, Opening " + row.path);
        EXPECT_EQ(caller.lines[1], "Error reading file - cannot open '" + row.path + "': " + row.reason);
        EXPECT_TRUE(isTimerLine(caller.lines[2]));
        // The single report is the one made before the header pass opens the file.
        EXPECT_EQ(caller.progressCalls.size(), 1u);
    }
}

TEST(CheckRunTest, AFileThatIsNotMXFFailsTheFormatDetermination)
{
    EnglishLanguage english;
    klvmxf_testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "noise.mxf").string();
    {
        std::ofstream out(path, std::ios::binary);
        // Gives a fixed sequence that repeats every 251 bytes: i = 1 yields 138, i = 2 yields 25.
        // The largest product, 99999 * 7919, is about 792 million and fits an int.
        for (int i = 0; i < 100000; ++i)
            out.put(static_cast<char>(i * 7919 % 251));
    }
    RecordingCallback caller;
    EXPECT_EQ(check(caller, path), CheckResult::Refused);
    // Only the start of the line is compared, since what follows the dash depends on how the
    // parsing failed.
    EXPECT_EQ(countLines(caller, "Failed to determine file format - "), 1u) << dump(caller);
    ASSERT_EQ(caller.messages.size(), 1u) << dump(caller);
    EXPECT_EQ(caller.messages[0].code, E_API_CHECK_ABORTED);
}

TEST(CheckRunTest, AHeaderPartitionWithoutMetadataLeavesTheFormatUnknown)
{
    klvmxf_testing::MXFFixture fixture;
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    klvmxf_testing::MXFFixturePartition footer;
    footer.key = COMPLETE_FOOTER_PARTITION;
    footer.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    // Both partitions are proper packs, but neither is given metadata. Parsing therefore succeeds
    // and the format stays undetermined, in contrast to the noise file, which has no structure to
    // parse.
    fixture.partitions = {header, footer};

    EnglishLanguage english;
    klvmxf_testing::TemporaryFolder folder;
    const std::string path = (folder.path() / "C0001.MXF").string();
    std::ofstream(path, std::ios::binary) << klvmxf_testing::buildMXFFixture(fixture);
    RecordingCallback caller;
    EXPECT_EQ(check(caller, path), CheckResult::Refused);
    EXPECT_EQ(countLines(caller, "Failed to determine file format - unknown error"), 1u) << dump(caller);
    ASSERT_EQ(caller.messages.size(), 1u) << dump(caller);
    EXPECT_EQ(caller.messages[0].code, E_API_CHECK_ABORTED);
}

// What a GStreamer muxer writes for MPEG-2 pictures with one MPEG-1 layer II track: MPEG elementary
// stream containers for both (stream IDs 0xE0 and 0xC0), a plain sound descriptor naming its coding
// (unless namesCoding is false, so that only the container label tells) and a picture descriptor
// without subsampling.
std::string mpegAudioFile(bool namesCoding)
{
    // The same list goes to every makeFixtureObject call below and is then coded as the header's
    // metadata, so an object made without it would be referenced but not written.
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    KLVKey soundContainer = MPEG_ES_FRAME_WRAP;
    // The stream ID 0xC0 without its top bit is 0x40. The index counts from zero, so this is the
    // 15th byte of the label.
    soundContainer[14] = 0x40;
    KLVKey layer2 = ALAW_COMPRESSION; // 04.02.02.02.03.02.05: MPEG-1 layers II and III
    // The seven bytes named above sit at indices 8 to 14, which puts the 02 at index 13 and the 05
    // at index 14. The other bytes are taken over from the A-law label.
    layer2[13] = 0x02;
    layer2[14] = 0x05;

    auto preface = makeFixtureObject<Preface>(objects, 0x47);
    preface->setOperationalPattern(OP1A_INTERNAL_STREAMABLE_MULTITRACK);
    preface->setEssenceContainers({MPEG_ES_FRAME_WRAP, soundContainer, MULTIPLE_ESSENCE});
    auto storage = makeFixtureObject<ContentStorage>(objects, 0x47);
    preface->setContentStorage(storage);
    auto material = makeFixtureObject<MaterialPackage>(objects, 0x47);
    storage->addPackage(material);
    // The sound track counts MPEG audio frames of 1152 samples, so its rate is 48000/1152, about
    // 41.67 edit units a second, against 25 for the picture.
    const std::pair<KLVKey, MXFRational> tracks[] = {{PICTURE_DATA_DEFINITION, {25, 1}},
                                                     {SOUND_DATA_DEFINITION, {48000, 1152}}};
    for (const auto& [definition, rate] : tracks) {
        auto track = makeFixtureObject<TimelineTrack>(objects, 0x47);
        auto sequence = makeFixtureObject<Sequence>(objects, 0x47);
        sequence->setDataDefinition(definition);
        // Both tracks get 25 edit units, which is 1 second of picture but only 25 * 1152 / 48000 =
        // 0.6 seconds of sound.
        sequence->setDuration(25);
        track->setEditRate(rate);
        track->setSegment(sequence);
        material->addTrack(track);
    }
    // The source package gets no tracks, only the descriptor tree: a multiple descriptor with one
    // entry for the picture and one for the sound. That tree is where the sound coding and
    // container are found.
    auto source = makeFixtureObject<SourcePackage>(objects, 0x47);
    storage->addPackage(source);
    auto multiple = makeFixtureObject<MultipleDescriptor>(objects, 0x47);
    multiple->setEssenceContainer(MULTIPLE_ESSENCE);
    source->setDescriptor(multiple);
    auto picture = makeFixtureObject<MPEGVideoDescriptor>(objects, 0x47);
    picture->setEssenceContainer(MPEG_ES_FRAME_WRAP);
    picture->setPictureEssenceCoding(MPEG2_MP_HL_LONG_GOP);
    picture->setSampleRate({25, 1});
    picture->setFrameLayout(0);
    picture->setStoredWidth(1920);
    picture->setStoredHeight(1080);
    multiple->addSubDescriptor(picture);
    auto sound = makeFixtureObject<SoundDescriptor>(objects, 0x47);
    sound->setEssenceContainer(soundContainer);
    if (namesCoding)
        sound->setSoundEssenceCoding(layer2);
    sound->setAudioSamplingRate({48000, 1});
    sound->setChannelCount(2);
    multiple->addSubDescriptor(sound);

    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    header.metadata = codeFixtureHeaderMetadata(objects);
    klvmxf_testing::MXFFixturePartition body;
    body.key = CLOSED_COMPLETE_BODY_PARTITION;
    // No essence is set for the body, so the verdict on the sound has to come from the header
    // metadata.
    body.value = klvmxf_testing::fixturePartitionValue(1, 1, 0);
    klvmxf_testing::MXFFixturePartition footer;
    footer.key = COMPLETE_FOOTER_PARTITION;
    footer.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    klvmxf_testing::MXFFixture fixture;
    fixture.partitions = {header, body, footer};
    return klvmxf_testing::buildMXFFixture(fixture);
}

// MPEG sound is no linear PCM: the description would name a sound the file does not have, so there
// is none, and the file is refused for its sound.
TEST(CheckRunTest, MPEGSoundIsNeitherDescribedAsLPCMNorAccepted)
{
    EnglishLanguage english;
    // The sound container label alone is enough to tell MPEG sound.
    for (const bool namesCoding : {true, false}) {
        SCOPED_TRACE(namesCoding ? "coding named" : "container label only");
        klvmxf_testing::TemporaryFolder folder;
        const std::string path = (folder.path() / "C0001.MXF").string();
        std::ofstream(path, std::ios::binary) << mpegAudioFile(namesCoding);
        RecordingCallback caller;
        EXPECT_EQ(check(caller, path), CheckResult::Refused);
        // The dump is built when this line runs, so it must come after the check; placed earlier
        // it would show an empty recorder.
        SCOPED_TRACE(dump(caller));
        for (const auto& message : caller.messages) {
            EXPECT_EQ(message.text.find("LPCM"), std::string::npos);
            // Two spaces in a row would betray a description put together with an empty part where
            // the sound should be.
            EXPECT_EQ(message.text.find("  "), std::string::npos);
        }
        EXPECT_EQ(countLines(caller, "Unsupported file format, non AES3 audio"), 1u);
        // One message means that the refusal stands alone, with no format description before it.
        ASSERT_EQ(caller.messages.size(), 1u);
        EXPECT_EQ(caller.messages[0].code, E_API_UNSUPPORTED_AUDIO_FORMAT);
    }
}

TEST(CheckRunTest, StoppingAtTheFirstProgressReportCancelsBeforeTheHeaderPass)
{
    EnglishLanguage english;
    StoppingCallback caller(1);
    // The file does not exist, so a header pass would have given Refused. Aborted shows that the
    // stop took effect first.
    EXPECT_EQ(check(caller, "/nonexistent/clip.mxf"), CheckResult::Aborted);
    ASSERT_EQ(caller.messages.size(), 1u) << dump(caller);
    EXPECT_EQ(caller.messages[0].code, E_API_CHECK_CANCELLED);
    EXPECT_EQ(caller.messages[0].text, "Check Cancelled");
    EXPECT_EQ(countLines(caller, "Check Cancelled"), 1u);
    EXPECT_EQ(countLines(caller, "Check Complete"), 0u);
    // The version line belongs to the opening of the file and so must not appear.
    EXPECT_EQ(countLines(caller, "Version"), 0u);
}

TEST(CheckRunTest, WithoutACallbackTheCheckStillReturnsItsResult)
{
    VantrelImpl checker("");
    // No callback is set, so the return value is the sole outcome. The second call also shows that
    // the same checker can be used again after a failed check.
    EXPECT_EQ(checker.checkFile("/nonexistent/clip.mxf", CheckOptions{}), CheckResult::Refused);
    EXPECT_EQ(checker.checkFile("/nonexistent/clip.mxf", CheckOptions{0, 0, 0}), CheckResult::Aborted);
}

TEST(CheckRunTest, TheLanguageIsProcessWideAndChosenByTheLocaleName)
{
    // The language is a process-wide variable, so the test keeps the value it found and puts it
    // back at the end; otherwise later tests would run in the language of the last row.
    const int saved = messageLanguage;
    // The match is case-sensitive and needs the full "en": "EN_us" and the lone "e" do not select
    // English. Any other locale in the table gives a text that is not English.
    const struct {
        const char* locale;
        bool english;
    } rows[] = {{"en_US", true}, {"en", true}, {"ja_JP", false}, {"de_DE", false}, {"EN_us", false}, {"e", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        {
            // The setter is destroyed before the check, and check() makes another checker, so the
            // choice can reach it only through process-wide state.
            VantrelImpl setter("");
            setter.setLanguage(row.locale);
        }
        RecordingCallback caller;
        check(caller, "/nonexistent/clip.mxf", CheckOptions{0, 0, 0});
        ASSERT_EQ(caller.messages.size(), 1u);
        // Comparing the outcome with the row's flag covers both directions. For the other locales
        // it proves only that the text is not the English one, not which language it is.
        EXPECT_EQ(caller.messages[0].text == "Invalid User Options: No system or resolutions specified", row.english)
            << caller.messages[0].text;
    }
    messageLanguage = saved;
}

// A writer that records Close and answers with a given truncation status.
struct ClosingWriter {
    // Has the shape closeWriter needs of a writer: a Close that hands back its status through a
    // reference.
    void Close(OSKO_TRUNCATE_STATUS& out)
    {
        // Counted so that the test can require exactly one Close, also when the status is an error
        // or nobody listens.
        ++closes;
        out = status;
    }
    OSKO_TRUNCATE_STATUS status = OSKO_TRUNCATE_NONE;
    int closes = 0;
};

TEST(CheckRunTest, ClosingTheWriterReportsATruncatedRecording)
{
    EnglishLanguage english;
    // A null code marks a status that must stay silent. That holds for 0 and also for 4, which
    // lies beyond the three truncation kinds with a finding of their own.
    const struct {
        int status;
        const util::uuid* code;
        const char* line;
    } rows[] = {
        {0, nullptr, nullptr},
        {1, &E_OSKO_TRUNCATE_ANNULUS, "OSKO Close Failed OSKO_TRUNCATE_ANNULUS"},
        {2, &E_OSKO_TRUNCATE_DURATION, "OSKO Close Failed OSKO_TRUNCATE_DURATION"},
        {3, &E_OSKO_TRUNCATE_AUDIO, "OSKO Close Failed OSKO_TRUNCATE_AUDIO"},
        {4, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        RecordingCallback caller;
        // The wrapper holds a plain pointer to the recorder, so it must not be used after the
        // recorder's scope ends.
        auto wrapper = std::make_shared<VantrelCallBack>();
        wrapper->callback = &caller;
        ClosingWriter writer;
        writer.status = static_cast<OSKO_TRUNCATE_STATUS>(row.status);
        closeWriter(&writer, wrapper);
        EXPECT_EQ(writer.closes, 1);
        if (!row.code) {
            EXPECT_TRUE(caller.messages.empty());
            EXPECT_TRUE(caller.lines.empty());
            continue;
        }
        ASSERT_EQ(caller.messages.size(), 1u);
        EXPECT_EQ(caller.messages[0].level, CheckResult::Refused);
        EXPECT_EQ(caller.messages[0].code, *row.code);
        // The text is the same for the three kinds of truncation; the code and the log line tell
        // them apart.
        EXPECT_EQ(caller.messages[0].text, "Problem not specified");
        EXPECT_EQ(caller.lines, std::vector<std::string>{row.line});

        // Without a callback the close is silent.
        ClosingWriter silent;
        silent.status = writer.status;
        closeWriter(&silent, std::shared_ptr<VantrelCallBack>());
        EXPECT_EQ(silent.closes, 1);
    }
    // A null writer must be passed over without a call to Close. The cast supplies the writer
    // type, which a bare nullptr does not carry. There is nothing to compare: returning is the
    // pass.
    closeWriter(static_cast<ClosingWriter*>(nullptr), std::make_shared<VantrelCallBack>());
}

TEST(CheckRunTest, TheClipWriterParametersOfTheSimulatedIngest)
{
    // The argument reaches RecordZorv alone; the other parameters checked here must be equal for
    // both values.
    for (const bool zorv : {false, true}) {
        const _Clip_Param p = makeClipParam(zorv);
        EXPECT_EQ(p.namingMode, 2);
        // Comparing whole vectors checks the length too: the array must have exactly four entries,
        // each of them 1.
        EXPECT_EQ(std::vector<int>(std::begin(p.audioMode), std::end(p.audioMode)), std::vector<int>(4, 1));
        EXPECT_EQ(p.tcMode, 1);
        EXPECT_EQ(p.dfndfMode, 1);
        EXPECT_EQ(p.dataItemMode, 0x80000000u);
        EXPECT_EQ(p.alignMode, 1);
        EXPECT_EQ(p.recInhMode, 0);
        EXPECT_EQ(p.mixedRecMode, 1);
        EXPECT_EQ(p.reserved2, 4u);
        EXPECT_EQ(p.maxWriteRetry, 1u);
        EXPECT_FALSE(p.osko23Mode);
        EXPECT_EQ(p.RecordZorv, zorv);
        EXPECT_EQ(p.refOP, 0u);
        EXPECT_FALSE(p.SECDeleteMode);
        EXPECT_EQ(p.umidMode, 1);
        // The full buffer is compared, not the C string, so stray bytes behind the first
        // terminator would be noticed.
        EXPECT_EQ(std::string(p.modelName, sizeof p.modelName), std::string(sizeof p.modelName, '\0'));
        EXPECT_EQ(std::string(p.serialNo, sizeof p.serialNo), std::string(sizeof p.serialNo, '\0'));
    }
}

// Files that ffmpeg writes, through every phase of the check.
class FfmpegCheckTest : public ::testing::Test {
protected:
    // One temporary folder serves all tests of the suite, from before the first to after the last.
    // The tests therefore write under names of their own, so that none meets another's file or
    // checksum file.
    static void SetUpTestSuite() { folder = new klvmxf_testing::TemporaryFolder(); }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static std::string write(const std::string& name, const std::string& arguments)
    {
        return klvmxf_testing::writeFfmpegFile(*folder, name, arguments).string();
    }

    // What every whole check shows: the version line first, progress up to the file's size, the
    // validators' progress texts, the completion line and the timer's line last.
    static void expectWholeCheck(const RecordingCallback& caller, const std::string& path, const char* resultWord)
    {
        // Taken from the file on disk, because the last progress report must give exactly this
        // number as both position and total.
        const long long size = static_cast<long long>(std::filesystem::file_size(path));
        // Guards the access to the first, last and last but one lines below. A failed assertion
        // leaves only this helper, not the calling test.
        ASSERT_GE(caller.lines.size(), 4u);
        EXPECT_EQ(caller.lines.front(), "Version 1.1.2.51, Opening " + path);
        ASSERT_FALSE(caller.progressCalls.empty());
        // The first report is a fixed 0 of 100, made before the header pass; the final one counts
        // in bytes.
        EXPECT_EQ(caller.progressCalls.front(), std::make_pair(0LL, 100LL));
        EXPECT_EQ(caller.progressCalls.back(), std::make_pair(size, size));
        EXPECT_EQ(countLines(caller, "INFO: Validating sequential read"), 1u);
        EXPECT_EQ(countLines(caller, "INFO: Validation complete"), 1u);
        EXPECT_EQ(caller.lines[caller.lines.size() - 2], std::string("Check Complete - result ") + resultWord);
        EXPECT_TRUE(isTimerLine(caller.lines.back()));
    }

    static klvmxf_testing::TemporaryFolder* folder;
};

klvmxf_testing::TemporaryFolder* FfmpegCheckTest::folder = nullptr;

// ffmpeg codes the lengths of its header metadata in 1 or 2 bytes where the media take only 4-byte
// lengths: the one summary finding of the validators for both files ("MXF Syntax error", refused);
// the simulated ingest refuses the same in the body ("Syntax error MXF File Body"). It also declares
// a KAG of 512 bytes but leaves the preface unaligned, an error without a summary row (detail only).
const std::string D10_ARGUMENTS = klvmxf_testing::d10Arguments("1");
// Kept as text and compared with the printed form of the message code.
const char INGEST_BODY_LENGTH_CODE[] = "8e550304-929a-11e5-801b-00237d535bd8";

TEST_F(FfmpegCheckTest, D10IsCheckedWholeAndRefusedForItsShortLengthFields)
{
    const std::string path = write("C0001.MXF", D10_ARGUMENTS);
    EnglishLanguage english;
    RecordingCallback caller;
    EXPECT_EQ(check(caller, path), CheckResult::Refused);
    SCOPED_TRACE(dump(caller));
    // The order is fixed: the format description from the header pass, the validators' summary,
    // then the finding of the simulated ingest. The KAG error adds no fourth message and is
    // visible only in the log.
    ASSERT_EQ(caller.messages.size(), 3u);
    // The format description (ffmpeg writes the 608-line D-10 raster and one sound channel).
    EXPECT_EQ(caller.messages[0].level, CheckResult::OK);
    EXPECT_EQ(caller.messages[0].text, "720x608 4:2:2 QDT 50i LPCM 1ch");
    EXPECT_EQ(caller.messages[1].level, CheckResult::Refused);
    EXPECT_EQ(caller.messages[1].code, E_TAMO_MXF_LENGTH_FORM);
    EXPECT_EQ(caller.messages[1].text, "MXF Syntax error");
    EXPECT_EQ(util::to_string(caller.messages[2].code), INGEST_BODY_LENGTH_CODE);
    EXPECT_EQ(countLines(caller, "ERROR: E_MXFVALIDATOR_KAG_PREFACE"), 1u);
    // Its system items carry the 25/1 rate code and the D-10 50 Mbit/s 625/50 label.
    EXPECT_EQ(countLines(caller, "Invalid Content Package Rate"), 0u);
    EXPECT_EQ(countLines(caller, "Invalid System essence container"), 0u);
    expectWholeCheck(caller, path, "Refused");
}

TEST_F(FfmpegCheckTest, Mpeg2Hd422WithPcmSoundIsCheckedWhole)
{
    // The arguments show up again in the expected description: yuv422p as 4:2:2, 25 interlaced
    // frames as 50i, and the eight maps of the one sine input as 8ch. The single second set by -t
    // 1 is what brings the duration warning.
    const std::string path =
        write("C0002.MXF", "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
                           "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 "
                           "-g 12 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v "
                           "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a "
                           "-signal_standard smpte274m -f mxf");
    EnglishLanguage english;
    RecordingCallback caller;
    EXPECT_EQ(check(caller, path), CheckResult::Refused);
    SCOPED_TRACE(dump(caller));
    ASSERT_EQ(caller.messages.size(), 3u);
    EXPECT_EQ(caller.messages[0].text, "1920x1080 4:2:2 MPEG2HD 50i LPCM 8ch SegmentedBody");
    EXPECT_EQ(caller.messages[1].code, E_TAMO_MXF_LENGTH_FORM);
    EXPECT_EQ(util::to_string(caller.messages[2].code), INGEST_BODY_LENGTH_CODE);
    EXPECT_EQ(countLines(caller, "ERROR: E_MXFVALIDATOR_KAG_PREFACE"), 1u);
    // A one-second clip is shorter than the media take without a warning.
    EXPECT_EQ(countLines(caller, "WARN: E_MXFVALIDATOR_INVALID_DURATION"), 1u);
    expectWholeCheck(caller, path, "Refused");
}

// A sparse checksum file of 64 GiB, far above any real one, beside the file.
std::filesystem::path writeOversizedChecksumFile(const std::string& path)
{
    // Replaces the extension, so C0003.MXF gets C0003.sum in the same folder, which is where the
    // check looks for checksums.
    const std::filesystem::path sum = std::filesystem::path(path).replace_extension(".sum");
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // file is resized.
    std::ofstream(sum) << "video " << std::string(32, '0') << "\n";
    // Growing the file leaves a hole that takes up next to no disk space where the file system
    // supports it. The ULL is needed: 64 << 30 is 68,719,476,736 and does not fit a 32-bit int.
    std::filesystem::resize_file(sum, 64ULL << 30);
    return sum;
}

TEST_F(FfmpegCheckTest, StoppingDuringTheReadEndsWithAnUnknownResult)
{
    const std::string path = write("C0003.MXF", D10_ARGUMENTS);
    EnglishLanguage english;
    // Also beside an oversized checksum file, whose read ends at once.
    for (const bool oversizedChecksumFile : {false, true}) {
        SCOPED_TRACE(oversizedChecksumFile ? "oversized checksum file" : "no checksum file");
        if (oversizedChecksumFile)
            writeOversizedChecksumFile(path);
        // The first report comes before the header pass, so stopping at the third lets the check
        // get past the header and into the read.
        StoppingCallback caller(3);
        EXPECT_EQ(check(caller, path), CheckResult::Aborted);
        SCOPED_TRACE(dump(caller));
        // No report may follow the one that asked for the stop.
        EXPECT_EQ(caller.progressCalls.size(), 3u);
        ASSERT_FALSE(caller.messages.empty());
        // The last message is examined because findings made before the stop, such as the format
        // description, may precede it.
        EXPECT_EQ(caller.messages.back().code, E_API_CHECK_CANCELLED);
        EXPECT_EQ(countLines(caller, "Check Cancelled"), 1u);
        ASSERT_GE(caller.lines.size(), 2u);
        // Unlike a stop before the header pass, a stop during the read still writes the completion
        // line, with an unknown result in place of a verdict.
        EXPECT_EQ(caller.lines[caller.lines.size() - 2], "Check Complete - result unknown result");
    }
    // Left in the shared folder, the file would be taken for the checksums of C0003.MXF by any
    // further check of it.
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".sum"));
}

TEST_F(FfmpegCheckTest, AFileWithoutSignalStandardIsRefusedBeforeTheRead)
{
    // Differs from the accepted command for C0002 above all in leaving out -signal_standard, the
    // property the refusal names.
    const std::string path = write("C0004.MXF", "-f lavfi -i testsrc=size=1920x1080:rate=25 "
                                                "-f lavfi -i sine=sample_rate=48000 -t 1 -c:v mpeg2video -pix_fmt yuv422p "
                                                "-c:a pcm_s24le -map 0:v -map 1:a -map 1:a -f mxf");
    EnglishLanguage english;
    RecordingCallback caller;
    EXPECT_EQ(check(caller, path), CheckResult::Refused);
    SCOPED_TRACE(dump(caller));
    EXPECT_EQ(countLines(caller, "signal standard is missing"), 1u);
    // The refusal comes from the header alone: the sequential read does not start, no completion
    // line is written and progress stays at its first report.
    EXPECT_EQ(countLines(caller, "INFO: Validating sequential read"), 0u);
    EXPECT_EQ(countLines(caller, "Check Complete"), 0u);
    EXPECT_EQ(caller.progressCalls.size(), 1u);
}

// A read that throws part-way: the first package metadata set's 32-byte UMID item is recoded as a
// 28-byte one followed by a one-byte item, so the set keeps its length and the UMID is refused.
TEST_F(FfmpegCheckTest, AReadThatFailsPartWayIsRefusedAsAborted)
{
    const std::string original = write("C0005.MXF", D10_ARGUMENTS);
    std::string bytes = klvmxf_testing::readFile(original);
    const std::string key("\x06\x0e\x2b\x34\x02\x43\x01\x01\x0d\x01\x03\x01\x04\x01\x02\x01", 16);
    // Finds the first occurrence in the file, so the damage sits in the earliest such set and
    // later ones stay intact.
    const std::size_t set = bytes.find(key);
    ASSERT_NE(set, std::string::npos);
    // 4-byte length, then the UMID item: tag 0x83, length 0x0020.
    const std::size_t item = set + 16 + 4;
    // Pins the layout before anything is patched: if ffmpeg wrote the set differently, the offsets
    // below would damage other bytes. The explicit length 3 keeps the zero byte inside the string.
    ASSERT_EQ(bytes.substr(item, 3), std::string("\x83\x00\x20", 3));
    // The item starts with a tag byte and two length bytes, so this is the low length byte,
    // changed from 0x20 (32) to 0x1c (28).
    bytes[item + 2] = 0x1c;
    // The last 4 of the old 32 value bytes become a new item: tag 0x00, length 0x0001, value 0x00.
    // The sum stays the same, 3 + 28 + 3 + 1 = 3 + 32 = 35, so the set's own length still holds
    // and only the UMID is wrong.
    bytes.replace(item + 3 + 28, 4, std::string("\x00\x00\x01\x00", 4));
    const std::string path = (std::filesystem::path(original).parent_path() / "C0006.MXF").string();
    std::ofstream(path, std::ios::binary) << bytes;

    EnglishLanguage english;
    RecordingCallback caller;
    EXPECT_EQ(check(caller, path), CheckResult::Refused);
    SCOPED_TRACE(dump(caller));
    // Searched for instead of taken by index, because findings from before the failure may stand
    // ahead of it.
    const auto aborted = std::find_if(caller.messages.begin(), caller.messages.end(),
                                      [](const auto& m) { return m.code == E_API_CHECK_ABORTED; });
    ASSERT_NE(aborted, caller.messages.end());
    EXPECT_EQ(aborted->level, CheckResult::Refused);
    EXPECT_EQ(aborted->text, "Evaluation aborted due to an unexpected problem");
    EXPECT_EQ(countLines(caller, "Error reading file - "), 1u);
    // The read broke off, so the validators must not claim to have finished.
    EXPECT_EQ(countLines(caller, "INFO: Validation complete"), 0u);
}

// A checksum file far above any real one is reported without being read; a FIFO or a folder in its
// place is no checksum file either, and is not waited on. An empty one expects zero checksums.
TEST_F(FfmpegCheckTest, ChecksumFilesThatAreNoneAreReportedWithoutBeingRead)
{
    const std::string path = write("C0010.MXF", D10_ARGUMENTS);
    const std::filesystem::path sum = std::filesystem::path(path).replace_extension(".sum");
    // Findings without their positions.
    const std::string parseError = "ERROR: E_MXFVALIDATOR_CHECKSUM_INVALID error parsing checksum file";
    // Each row puts something different under the same checksum name. The entries of make return
    // void, which the fatal assertion in the FIFO row requires; it would leave only the lambda.
    const struct {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> findings;
    } rows[] = {
        {"oversized", [&] { writeOversizedChecksumFile(path); }, {parseError}},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(sum.c_str(), 0600), 0); }, {parseError}},
        {"folder", [&] { std::filesystem::create_directory(sum); }, {parseError}},
        {"empty", [&] { std::ofstream{sum}; },
         {"ERROR: E_MXFVALIDATOR_CHECKSUM_INCORRECT video checksum is incorrect",
          "ERROR: E_MXFVALIDATOR_CHECKSUM_INCORRECT audio checksum is incorrect"}},
    };
    EnglishLanguage english;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.make();
        RecordingCallback caller;
        // The return value is not looked at here; the verdict is checked through the completion
        // line further down.
        check(caller, path);
        SCOPED_TRACE(dump(caller));
        std::vector<std::string> findings;
        // The file also has the usual D-10 findings, so only lines about checksums are kept, in
        // the order they were logged.
        for (const std::string& line : caller.lines)
            if (line.find("_CHECKSUM_") != std::string::npos)
                findings.push_back(std::regex_replace(line, std::regex("  @ [0-9]+,"), ""));
        // With the position cut out, a line such as "INVALID  @ 123, error parsing" reads "INVALID
        // error parsing", so the comparison does not depend on where in the file the finding was
        // made.
        EXPECT_EQ(findings, row.findings);
        // A bad checksum file is a finding and no reason to stop: the read still runs to the end
        // of the media file.
        expectWholeCheck(caller, path, "Refused");
        // Clears the name for the next row, where mkfifo would fail on an existing entry. The call
        // removes a file, a FIFO and an empty folder alike.
        std::filesystem::remove(sum);
    }
}

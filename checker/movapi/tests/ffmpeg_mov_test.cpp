// The atom tree of QuickTime files written by Debian's ffmpeg, and mutants of them: every read ends
// in a tree or an assertion failure, never another error, a crash or a huge allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <klvmxf_testing/Ffmpeg.h>
#include <movapi/AtomReading.h>
#include <movapi/MediaAtoms.h>
#include <movapi/MovieAtoms.h>
#include <movapi/QTRootAtomFactory.h>
#include <movapi/SoundSampleDescriptionAtoms.h>
#include <movapi/VideoSampleDescriptionAtoms.h>
#include <util/assertion.h>

#include "AtomBytes.h"

using namespace movapi;
using namespace movapi_testing;

namespace {

// Every atom of the tree, depth first, with the atoms held by 'dref', 'stsd' and the descriptions.
void collect(const std::shared_ptr<QTAtom>& atom, std::vector<std::shared_ptr<QTAtom>>& out)
{
    // The time code branch below passes on its source reference without testing it, so a null can
    // arrive here. It must stop before the push, because callers dereference what they find in the
    // list.
    if (!atom)
        return;
    // The parent goes in before its descendants, so the list keeps file order. The tests that take
    // element 0 of a filtered list rely on that.
    out.push_back(atom);
    if (const auto container = std::dynamic_pointer_cast<QTContainerAtom>(atom))
        for (const auto& child : container->getChildren())
            collect(child, out);
    if (const auto dref = std::dynamic_pointer_cast<DataReferenceAtom>(atom))
        for (const auto& entry : dref->getDataReferences())
            collect(entry, out);
    if (const auto stsd = std::dynamic_pointer_cast<SampleDescriptionAtom>(atom))
        for (const auto& entry : stsd->getSampleDescriptions())
            collect(entry, out);
    if (const auto video = std::dynamic_pointer_cast<VideoSampleDescriptionAtom>(atom))
        for (const auto& extension : video->getExtensionAtoms())
            collect(extension, out);
    if (const auto sound = std::dynamic_pointer_cast<SoundSampleDescriptionAtom>(atom))
        for (const auto& extension : sound->getExtensionAtoms())
            collect(extension, out);
    if (const auto timecode = std::dynamic_pointer_cast<TimecodeSampleDescriptionAtom>(atom))
        collect(timecode->getSourceReferenceAtom(), out);
}

// Flattens the trees of all top-level atoms into one list. An assertion failure raised while
// reading is not caught here, which lets the mutant test count it.
std::vector<std::shared_ptr<QTAtom>> readTree(const std::string& bytes)
{
    QTRootAtomFactory root;
    std::vector<std::shared_ptr<QTAtom>> all;
    for (const auto& top : readAll(root, bytes))
        collect(top, all);
    return all;
}

// Filters by dynamic cast, so classes derived from `Atom` match too. Order is kept, and the result
// shares ownership with the input, so it stays valid after a temporary input list is gone.
template <class Atom>
std::vector<std::shared_ptr<Atom>> atomsOf(const std::vector<std::shared_ptr<QTAtom>>& all)
{
    std::vector<std::shared_ptr<Atom>> found;
    for (const auto& atom : all)
        if (auto typed = std::dynamic_pointer_cast<Atom>(atom))
            found.push_back(typed);
    return found;
}

// One file serves the whole suite, so ffmpeg runs once. The tests share its bytes and must leave
// them as they are: a mutant is made in a copy.
class FfmpegMovTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the file is written into it.
        folder = new klvmxf_testing::TemporaryFolder();
        // ProRes 422 HQ interlaced, 24-bit PCM and a drop-frame time code at 30000/1001.
        const auto path = klvmxf_testing::writeFfmpegFile(
            *folder, "prores.mov",
            "-f lavfi -i testsrc=size=64x64:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 -t 0.1 "
            "-c:v prores_ks -profile:v 3 -vf setfield=tff -flags +ildct -field_order tt -c:a pcm_s24le "
            "-timecode 10:00:00\\;00");
        mov = new std::string(klvmxf_testing::readFile(path));
    }
    static void TearDownTestSuite()
    {
        delete mov;
        delete folder;
    }

    static klvmxf_testing::TemporaryFolder* folder;
    static std::string* mov;
};

// Both pointers are null until SetUpTestSuite assigns them. Deleting a null pointer does nothing,
// so tear-down also copes with a set-up that stopped early.
klvmxf_testing::TemporaryFolder* FfmpegMovTest::folder = nullptr;
std::string* FfmpegMovTest::mov = nullptr;

} // namespace

// The expected numbers follow from the ffmpeg arguments in the fixture, so a change there has to
// be carried over here.
TEST_F(FfmpegMovTest, TreeHoldsTheDescriptionsTheClipReaderUses)
{
    ASSERT_FALSE(mov->empty());
    const auto all = readTree(*mov);

    const auto ftyp = atomsOf<FileTypeCompatibilityAtom>(all);
    ASSERT_EQ(ftyp.size(), 1u);
    EXPECT_EQ(ftyp[0]->getMajorBrand(), 0x71742020u); // "qt  "
    // Video, sound, and the time code track that `-timecode` adds.
    EXPECT_EQ(atomsOf<TrackAtom>(all).size(), 3u);
    EXPECT_EQ(atomsOf<MovieHeaderAtom>(all).size(), 1u);

    const auto video = atomsOf<VideoSampleDescriptionAtom>(all);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->getType(), 0x61706368u); // "apch"
    EXPECT_EQ(video[0]->getWidth(), 64u);
    const auto fields = atomsOf<FieldVideoSampleDescriptionExtensionAtom>(video[0]->getExtensionAtoms());
    ASSERT_FALSE(fields.empty());
    // Two fields, because the picture is encoded interlaced. A progressive file would give 1.
    EXPECT_EQ(fields[0]->getFieldCount(), 2u);

    const auto sound = atomsOf<SoundSampleDescriptionAtom>(all);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0]->getBytesPerFrame(), 3u); // 24 bits, one channel; the version-1 sample size says 16
    EXPECT_EQ(sound[0]->getNumberOfChannels(), 1u);

    const auto timecode = atomsOf<TimecodeSampleDescriptionAtom>(all);
    ASSERT_EQ(timecode.size(), 1u);
    // The semicolon before the frame number in the `-timecode` argument asks for drop frame.
    EXPECT_EQ(timecode[0]->getFlags() & 1, 1u); // drop frame
    // 30000/1001 is about 29.97 frames a second, counted as 30 in the time code.
    EXPECT_EQ(timecode[0]->getNumberOfFrames(), 30u);

    // The media handlers have counted names.
    const auto handlers = atomsOf<HandlerReferenceAtom>(all);
    // Three tracks with two handlers each: one for the media and one for the data. The video track
    // comes first, so its media handler is element 0.
    ASSERT_EQ(handlers.size(), 6u);
    EXPECT_EQ(handlers[0]->getComponentSubtype(), 0x76696465u); // "vide"
}

// The intact file is read once to learn where the headers are. Each mutant is then a fresh copy
// with one place damaged, or cut short. Only assertion failures are caught, so another exception
// fails the test.
TEST_F(FfmpegMovTest, MutantsEndInATreeOrAnAssertionFailure)
{
    const auto all = readTree(*mov);
    // Header positions of every atom (the payload start minus the header).
    std::vector<std::pair<std::size_t, const QTAtom*>> headers;
    // An atom whose payload starts at 40 has its header at 32, or at 24 with the extended size.
    // The raw pointers stay valid because `all` owns the atoms until the test ends.
    for (const auto& atom : all)
        headers.emplace_back(static_cast<std::size_t>(atom->getOffset()) - (atom->hasExtendedSize() ? 16 : 8), atom.get());

    // Overwrites in place, so the positions of later atoms do not shift. A write that would cross
    // the end of the file is dropped, and that mutant then equals its source.
    const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        if (at + 4 <= bytes.size())
            bytes.replace(at, 4, u32(value));
    };
    const auto put64 = [](std::string& bytes, std::size_t at, std::uint64_t value) {
        if (at + 8 <= bytes.size())
            bytes.replace(at, 8, u64(value));
    };
    int mutants = 0;
    int failures = 0;
    const auto read = [&](const std::string& bytes) {
        // The trace shows the mutant's number, counted from 0 because the increment comes after
        // it.
        SCOPED_TRACE(mutants);
        ++mutants;
        try {
            readTree(bytes);
        } catch (const util::assertion_failure&) {
            ++failures;
        }
    };
    for (const auto& [at, atom] : headers) {
        const std::uint32_t size = atom->getSize();
        // 0 means "to the end of the file", 1 announces a 64-bit size, and 4 and 7 are less than
        // the header. The neighbours of the true size shift where the next atom is looked for. For
        // an atom of 8 bytes, size - 7 is 1, the 64-bit form again.
        for (std::uint32_t changed : {0u, 1u, 4u, 7u, size + 1, size + 4, size + 7, size - 1, size - 7, 0xFFFFFFFFu}) {
            std::string bytes = *mov;
            put32(bytes, at, changed);
            read(bytes);
        }
        // A 64-bit size past the file, or below the header.
        for (std::uint64_t wide : {std::uint64_t(1) << 40, std::uint64_t(8), ~std::uint64_t(0)}) {
            std::string bytes = *mov;
            // Size 1 makes the reader take the eight bytes after the type as the size, hence the
            // write at +8. In an atom with a short header these bytes were payload, or the next
            // atom's header.
            put32(bytes, at, 1);
            put64(bytes, at + 8, wide);
            read(bytes);
        }
        // Counts and lengths right after the header, version and flags: 2^32-1.
        for (std::size_t field : {8u, 12u, 16u, 20u, 24u}) {
            std::string bytes = *mov;
            // Offset 8 is the version and flags, and 12 is the entry count in 'dref' and 'stsd'.
            // In a short atom the write lands in whatever follows it.
            put32(bytes, at + field, 0xFFFFFFFF);
            read(bytes);
        }
    }
    // The file cut inside its last bytes.
    for (std::size_t cut : {1u, 7u, 100u})
        read(mov->substr(0, mov->size() - cut));
    // Without this the test would also pass if no mutant ever reached a size check.
    EXPECT_GT(failures, 0);
}

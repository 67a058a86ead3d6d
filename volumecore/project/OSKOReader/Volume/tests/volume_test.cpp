// The opened volume and the volume manager: opening, label, capacity, closing, refused operations,
// opening files of every kind, attributes and real paths, hostile paths.
#include <Volume/FileStructureManager.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <RVXML/ConvArrayToString.h>
#include <VFS/Finder.h>
#include <VFS/VFSPath.h>
#include <Volume/VolumeCapacity.h>
#include <Volume/VolumeManager.h>

#include "opened_volume_fixture.h"

namespace opened_volume_test {

using OSKOCORE::FileStructureManager;
using OSKOCORE::GenericReaderWriter;

// The access value for reading. Its counterpart 0x40000000 is tried on its own further down, and
// the two combined, 0xC0000000, are refused as unknown.
constexpr std::uint32_t kRead = 0x80000000u;

// Reads until a call delivers 0 bytes, which is the end of the file. The buffer holds 7 bytes, so
// longer content has to be put together from several reads and the reader must keep its position
// between them.
std::string readAll(GenericReaderWriter& reader)
{
    std::string out;
    char buffer[7];
    for (;;) {
        std::uint32_t got = 0;
        reader.Read(buffer, sizeof buffer, &got);
        if (got == 0)
            return out;
        out.append(buffer, got);
    }
}

// Fixes the arguments that the tests do not vary. A null templateFile is the default, which
// matters for the case that asks for partial retrieval without a template.
std::shared_ptr<GenericReaderWriter> openFile(FileStructureManager& volume, const std::wstring& path,
                                              std::uint32_t access = kRead, std::uint32_t flags = 0,
                                              void* templateFile = nullptr)
{
    return volume.CreateFile(path, access, 0, nullptr, 3, flags, templateFile);
}

TEST_F(OpenedVolumeTest, OpensInBothNamingModesWithLabelCapacityAndRealPaths)
{
    for (std::int32_t mode : {1, 2}) {
        auto volume = open(mode);
        std::wstring label;
        volume->GetVolumeLabel(label);
        EXPECT_EQ(label, L"Disc Label");
        // Both start at 1, so an expected 0 proves that the call wrote the value.
        unsigned long long total = 1, free = 1;
        volume->GetVolumeCapacity(total, free);
        EXPECT_EQ(total, 264437760u);
        EXPECT_EQ(free, 0u);
        EXPECT_TRUE(volume->getOsko23modeCheckOK());
        EXPECT_GT(volume->getMediaProfileSize(), 0u);
        EXPECT_GT(volume->getSystemProfileSize(), 0u);
        EXPECT_EQ(volume->getDataItemMode(), 1u);
        EXPECT_FALSE(volume->isRealAlias());
        EXPECT_EQ(volume->getParent(), m_manager);
        std::wstring real;
        // Three mappings are checked: a clip file leads to its folder under KESTO/CLPR, General
        // lies directly below the root, and UserData lies in KESTO/USERDATA.
        volume->GetRLAPath(L"/Clip/C0001.MXF", real);
        EXPECT_EQ(real, m_rootW + L"/KESTO/CLPR/C0001");
        volume->GetRLAPath(L"/General/notes.txt", real);
        EXPECT_EQ(real, m_rootW + L"/General/notes.txt");
        volume->GetRLAPath(L"/UserData/user.txt", real);
        EXPECT_EQ(real, m_rootW + L"/KESTO/USERDATA/user.txt");
        m_manager->CloseVolume(volume);
    }
}

// The index is cut off in its first tag, so the clip can be known only from INDEX.BUP. With both
// files gone, opening must fail as a corrupted disc and name the root path.
TEST_F(OpenedVolumeTest, CreationFallsBackToTheBackupAndFailsWithTheRootPath)
{
    write("KESTO/INDEX.XML", "<indexFile");
    write("KESTO/INDEX.BUP", indexXml(clipXml("C0001")));
    auto volume = open();
    std::wstring real;
    volume->GetRLAPath(L"/Clip/C0001.MXF", real);
    EXPECT_EQ(real, m_rootW + L"/KESTO/CLPR/C0001");

    run("rm '" + m_root + "/KESTO/INDEX.XML' '" + m_root + "/KESTO/INDEX.BUP'");
    const Failure failure = openFailure();
    EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
    EXPECT_TRUE(carries(failure, m_root)) << failure.text;
}

TEST_F(OpenedVolumeTest, LabelIsEmptyWithoutAUserDiscId)
{
    // Three ways to have no label: metadata without a user disc id, metadata that is not
    // well-formed, and no metadata file. None of them may keep the volume from opening.
    for (const char* discMeta : {"", "<DiscMeta", "none"}) {
        if (std::string(discMeta) == "none")
            run("rm -f '" + m_root + "/KESTO/DISCMETA.XML'");
        else
            write("KESTO/DISCMETA.XML", std::string(discMeta).empty() ? discMetaXml("") : discMeta);
        auto volume = open();
        // The old text must be replaced by an empty one, not left standing.
        std::wstring label = L"old";
        volume->GetVolumeLabel(label);
        EXPECT_EQ(label, L"") << discMeta;
        m_manager->CloseVolume(volume);
    }
}

// Only the first clip of the index decides. In the last case the first clip has 6 channels and
// gives 0, although C0002 with the default format would give 264437760 by itself.
TEST_F(OpenedVolumeTest, CapacityOfTheFirstClip)
{
    struct Case {
        std::string clips;
        unsigned long long total;
    } cases[] = {
        {"", 0},
        {clipXml("C0001"), 264437760},
        {clipXml("C0001", "59.94i", "MPEG2HD35_1440_1080_MP@HL", 6), 0},
        {clipXml("C0001", "25p", "MPEG2HD50_1920_1080_422P@HL", 8, "LPCM24"), 264437760},
        {clipXml("C0001", "24p", "MPEG2HD50_1920_1080_422P@HL"), 0},
        {clipXml("C0001", "59.94i", "AVC100CBG_1920_1080_H422IP@L41"), 0},
        {clipXml("C0001", "59.94i", "MPEG2HD35_1440_1080_MP@HL", 6) + clipXml("C0002"), 0},
    };
    for (const Case& c : cases) {
        // The index must be rewritten before the opening, because that is when the volume loads
        // its clips.
        write("KESTO/INDEX.XML", indexXml(c.clips));
        auto volume = open();
        unsigned long long total = 1, free = 1;
        volume->GetVolumeCapacity(total, free);
        EXPECT_EQ(total, c.total) << c.clips;
        EXPECT_EQ(free, 0u);
        m_manager->CloseVolume(volume);
    }
}

// The video format is matched by its beginning: MPEG2HD35_1440_1080_MP@HL counts, while the
// shorter MPEG2HD3 does not. The zero rows vary one thing at a time: 6 or 16 channels, 20 bits, a
// rate without its i or p, 24p, another codec, and a null rate, which must give 0 instead of
// failing.
TEST(VolumeCapacity, FormatTable)
{
    struct Case {
        const wchar_t* fps;
        const wchar_t* video;
        std::uint16_t channels;
        std::uint16_t bits;
        std::uint64_t total;
    } cases[] = {
        {L"59.94i", L"MPEG2HD35_1440_1080_MP@HL", 2, 16, 264437760},
        {L"50p", L"DV25_411", 4, 24, 264437760},
        {L"23.98p", L"MPEG2HD8.75", 8, 16, 264437760},
        {L"59.94i", L"MPEG2HD35", 6, 16, 0},
        {L"59.94i", L"MPEG2HD35", 16, 16, 0},
        {L"59.94i", L"MPEG2HD35", 2, 20, 0},
        {L"59.94", L"MPEG2HD35", 2, 16, 0},
        {L"24p", L"MPEG2HD35", 2, 16, 0},
        {L"59.94i", L"MPEG2HD3", 2, 16, 0},
        {L"59.94i", L"AVC100", 2, 16, 0},
        {nullptr, L"MPEG2HD35", 2, 16, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t total = 1, free = 1;
        CalcVolumeSize(c.fps, c.video, c.channels, c.bits, &total, &free);
        EXPECT_EQ(total, c.total) << (c.fps ? c.fps : L"null") << L" " << c.video << L" " << c.channels;
        EXPECT_EQ(free, 0u);
    }
    std::uint64_t free = 1;
    // The total may be left out with a null pointer, and the free size is still written.
    CalcVolumeSize(L"59.94i", L"MPEG2HD35", 2, 16, nullptr, &free);
    EXPECT_EQ(free, 0u);
    // The full capacity in the tables is 2048 of these clusters: 2048 * 129120 = 264437760. A
    // change to one number has to keep this relation.
    EXPECT_EQ(CalcClusterSize(), 129120u);
}

TEST_F(OpenedVolumeTest, CloseClosesOpenReadersAndSearchesThenTheVolumeClosesOnce)
{
    auto volume = open();
    auto index = openFile(*volume, L"/INDEX.XML");
    auto notes = openFile(*volume, L"/General/notes.txt");
    _OSKO_FIND_DATA fd{};
    auto search = volume->FindFirstFile(L"/*", &fd);
    auto other = volume->FindFirstFile(L"/Clip/*", &fd);
    // Given back before the volume closes, so Close() has to cope with one search already released
    // and one still open.
    volume->FindClose(other);

    volume->Close();
    // The reader object outlives Close() because the test holds it, but it is closed and a read
    // must throw.
    EXPECT_EQ(sdkFailure([&] { readAll(*notes); }).code, OSKO_ERROR_INTERNAL);
    // Giving back a search or a reader after the volume has closed them is allowed and must not
    // throw, as callers may release their handles late.
    EXPECT_NO_THROW(volume->FindClose(search));
    EXPECT_NO_THROW(volume->CloseHandle(index));
    // A second Close() has nothing left to close and must pass quietly.
    volume->Close();

    m_manager->CloseVolume(volume);
    // The first CloseVolume removed the volume from the manager, so the second finds no such
    // volume and reports it.
    const Failure again = sdkFailure([&] { m_manager->CloseVolume(volume); });
    EXPECT_EQ(again.code, OSKO_ERROR_GENERAL);
    EXPECT_TRUE(carries(again, "volume not found"));
}

// Checks locking rather than results: the worker searches and reads while the main thread closes
// the same volume 50 times. A deadlock would show as a test that does not end.
TEST_F(OpenedVolumeTest, ClosingWhileAnotherThreadSearchesAndReadsFinishes)
{
    auto volume = open();
    auto index = openFile(*volume, L"/INDEX.XML");
    _OSKO_FIND_DATA fd{};
    auto search = volume->FindFirstFile(L"/*", &fd);
    // Atomic because one thread writes it while the other reads it; a plain bool would be a data
    // race.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        _OSKO_FIND_DATA data{};
        char buffer[16];
        while (!stop) {
            try {
                search->Find(&data);
            } catch (const OSKOCORE::VFS::VFSNotFound&) {
            }
            std::uint32_t got = 0;
            index->Read(buffer, sizeof buffer, &got);
            // Rewinds at the end of the file, so that the loop goes on making reads that deliver
            // data.
            if (got == 0)
                index->Seek(0, nullptr, OSKOCORE::OSKO_WHENCE_BEGIN);
            volume->FindClose(volume->FindFirstFile(L"/Clip/*", &data));
        }
    });
    for (int i = 0; i < 50; ++i) {
        volume->Close();
        // Starts a new search after each Close(), so the next round has something to close again.
        volume->FindFirstFile(L"/*", &fd);
    }
    // Must be set before join(), or the worker would loop on and join() would wait forever. The
    // join in turn must come before the locals that the lambda holds by reference go away.
    stop = true;
    worker.join();
    volume->Close();
    m_manager->CloseVolume(volume);
}

// The volume is read-only towards these calls: each must throw the unsupported-operation code with
// its own name and paths in the text. ReplaceFile names the replaced file and the replacement, but
// not the third path.
TEST_F(OpenedVolumeTest, RefusedOperationsNameThemselves)
{
    auto volume = open();
    struct Case {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { volume->CreateDirectory(L"/Clip/D", nullptr); }, "CreateDirectory /Clip/D"},
        {[&] { volume->RemoveDirectory(L"/Clip"); }, "RemoveDirectory /Clip"},
        {[&] { volume->DeleteFile(L"/Clip/X.MXF"); }, "DeleteFile /Clip/X.MXF"},
        {[&] { volume->MoveFile(L"/Clip/A.MXF", L"/Clip/B.MXF"); }, "MoveFile /Clip/A.MXF -> /Clip/B.MXF"},
        {[&] { volume->ReplaceFile(L"/a", L"/b", L"/c", 0, nullptr, nullptr); }, "ReplaceFile /a <- /b"},
        {[&] { volume->SetFileAttributes(L"/INDEX.XML", 1); }, "SetFileAttributes /INDEX.XML"},
    };
    for (const Case& c : cases) {
        const Failure failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, OSKO_ERROR_UNSUPPORTED_OPERATION) << c.message;
        EXPECT_TRUE(carries(failure, c.message)) << failure.text;
    }
    // A refused call must leave the volume usable, so a path is still resolved afterwards.
    std::wstring real;
    volume->GetRLAPath(L"/Clip/C0001.MXF", real);
    EXPECT_EQ(real, m_rootW + L"/KESTO/CLPR/C0001");
}

TEST_F(OpenedVolumeTest, OpensEachKindOfFile)
{
    auto volume = open();
    // The lower-case /general row shows that the folder is found regardless of case. It also
    // passes 0x40000000, which is accepted for a General file but refused for a clip in
    // RefusedOpenings. /INDEX.XML and /KESTO/INDEX.XML are two names for the same content.
    struct Case {
        std::wstring path;
        std::uint32_t access;
        std::string content;
    } readable[] = {
        {L"/INDEX.XML", kRead, indexXml(clipXml("C0001"))},
        {L"/DISCMETA.XML", kRead, discMetaXml("<UserDiscId value=\"Disc Label\"/>")},
        {L"/KESTO/INDEX.XML", kRead, indexXml(clipXml("C0001"))},
        {L"/Sub/C0001S01.MXF", kRead, "proxy"},
        {L"/General/notes.txt", kRead, "notes"},
        {L"/general/notes.txt", 0x40000000u, "notes"},
        {L"/UserData/user.txt", kRead, "user"},
    };
    for (const Case& c : readable) {
        auto reader = openFile(*volume, c.path, c.access);
        EXPECT_EQ(readAll(*reader), c.content);
        reader->Close();
        // The reader is closed first and then given back, so CloseHandle must accept a reader that
        // is already closed.
        volume->CloseHandle(reader);
    }

    auto mediaProfile = openFile(*volume, L"/MEDIAPRO.XML");
    // The size announced by the volume must equal the size of the file it serves, since callers
    // may rely on either.
    EXPECT_EQ(static_cast<std::uint64_t>(mediaProfile->GetFileSize()), volume->getMediaProfileSize());
    EXPECT_EQ(readAll(*mediaProfile).compare(0, 5, "<?xml"), 0);

    // A folder such as /Clip can be opened, but the handle is empty: a seek of 100 from the end
    // lands on 0, the size is 0, and reading is refused. The position starts at 5 so that the 0
    // must have been written.
    auto folder = openFile(*volume, L"/Clip");
    std::int64_t position = 5;
    folder->Seek(100, &position, OSKOCORE::OSKO_WHENCE_END);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(folder->GetFileSize(), 0);
    EXPECT_EQ(sdkFailure([&] { readAll(*folder); }).code, OSKO_ERROR_UNSUPPORTED_OPERATION);

    // The clip reader needs the clip's metadata, which this volume does not hold.
    const Failure clip = sdkFailure([&] { openFile(*volume, L"/Clip/C0001.MXF"); });
    EXPECT_EQ(clip.code, OSKO_ERROR_INTERNAL);
    EXPECT_NE(clip.text.find("nrt metadata not cached"), std::string::npos) << clip.text;
}

// The order of the checks shows in the codes. An unknown clip name fails in the look-up as not
// found, while a missing General file passes it and fails in open() as an I/O error. Dot
// components are refused as such, even in /General/./notes.txt, which would stay inside its
// folder.
TEST_F(OpenedVolumeTest, RefusedOpenings)
{
    auto volume = open();
    struct Case {
        std::wstring path;
        std::uint32_t access;
        std::uint32_t flags;
        long code;
        std::string message;
    } cases[] = {
        {L"/Clip/C*.MXF", kRead, 0, OSKO_ERROR_INVALID_PARAMETER,
         "file name \"/Clip/C*.MXF\" includes wild card character"},
        {L"/Clip/C000?.MXF", kRead, 0, OSKO_ERROR_INVALID_PARAMETER,
         "file name \"/Clip/C000?.MXF\" includes wild card character"},
        {L"/Clip/X.MXF", kRead, 0, OSKO_ERROR_NOT_FOUND, "/Clip/X.MXF"},
        {L"/Clip/C0001.MXF", 0xC0000000u, 0, OSKO_ERROR_INVALID_PARAMETER, "unknown desired access (0xC0000000)"},
        {L"/INDEX.XML", 0, 0, OSKO_ERROR_INVALID_PARAMETER, "unknown desired access (0x0)"},
        {L"/Clip/C0001.MXF", 0x40000000u, 0, OSKO_ERROR_UNSUPPORTED_OPERATION, "/Clip/C0001.MXF"},
        {L"/", kRead, 0, OSKO_ERROR_INVALID_PARAMETER, "root directory \"/\" cannot be opened"},
        {L"/UserData", kRead, 0, OSKO_ERROR_INVALID_PARAMETER, "unexpected file type (0x12) for \"/UserData\""},
        {L"/KESTO", kRead, 0, OSKO_ERROR_INVALID_PARAMETER, "unexpected file type (0x18) for \"/KESTO\""},
        {L"/Clip/C0001.MXF", kRead, 0x40000, OSKO_ERROR_INVALID_PARAMETER,
         "template file should be specified in partial retrieval mode"},
        {L"/General/missing.txt", kRead, 0, OSKO_ERROR_IO, "open() failed"},
        {L"/General/../../etc/passwd", kRead, 0, OSKO_ERROR_INVALID_PARAMETER, "dot component in path"},
        {L"/UserData/../KESTO/INDEX.XML", kRead, 0, OSKO_ERROR_INVALID_PARAMETER, "dot component in path"},
        {L"/General/./notes.txt", kRead, 0, OSKO_ERROR_INVALID_PARAMETER, "dot component in path"},
    };
    for (const Case& c : cases) {
        // No template file is passed, which is what the row with flag 0x40000 depends on.
        const Failure failure = sdkFailure([&] { openFile(*volume, c.path, c.access, c.flags); });
        EXPECT_EQ(failure.code, c.code) << failure.text;
        EXPECT_TRUE(carries(failure, c.message)) << failure.text;
    }
}

// A link is judged by where it ends. alias.txt points to a neighbour and opens, while host.txt and
// kesto.txt lead to files inside the volume but outside General and fail like the link to
// /etc/passwd. The fifo and the folder are refused for not being regular files.
TEST_F(OpenedVolumeTest, RealFilesOpenOnlyInsideTheirFolder)
{
    write("host.txt", "host");
    write("KESTO/CLPR/C0001/inside.txt", "inside");
    run("ln -s /etc/passwd '" + m_root + "/General/passwd'");
    run("ln -s ../host.txt '" + m_root + "/General/host.txt'");
    run("ln -s ../KESTO/CLPR/C0001/inside.txt '" + m_root + "/General/kesto.txt'");
    run("ln -s notes.txt '" + m_root + "/General/alias.txt'");
    // Opening a fifo for reading normally blocks until a writer appears, so a faulty check here
    // would show as a hanging test, not as a failed one.
    run("mkfifo '" + m_root + "/General/fifo'");
    run("mkdir '" + m_root + "/General/folder'");
    // Here the link is a folder in the middle of the path, so checking the last component alone
    // would not be enough.
    run("ln -s /etc '" + m_root + "/KESTO/USERDATA/etc'");
    auto volume = open();
    for (const wchar_t* path : {L"/General/passwd", L"/General/host.txt", L"/General/kesto.txt", L"/General/fifo",
                                L"/General/folder", L"/UserData/etc/passwd"}) {
        const Failure failure = sdkFailure([&] { openFile(*volume, path); });
        EXPECT_EQ(failure.code, OSKO_ERROR_IO) << failure.text;
        EXPECT_TRUE(carries(failure, "open() failed")) << failure.text;
    }
    auto alias = openFile(*volume, L"/General/alias.txt");
    EXPECT_EQ(readAll(*alias), "notes");

    // The proxy of the clip turned into a link out of the volume.
    run("ln -sf /etc/passwd '" + m_root + "/KESTO/CLPR/C0001/C0001S01.MXF'");
    // The link was put in place after the volume had been opened, so the check has to happen at
    // each opening of a file and cannot rest on what was found when the volume was loaded.
    EXPECT_EQ(sdkFailure([&] { openFile(*volume, L"/Sub/C0001S01.MXF"); }).code, OSKO_ERROR_IO);
}

// With isRMedia set, the content comes from Dummies/notes.txt, although General holds a file of
// the same name. The real path still names the General file, so the two calls differ on purpose of
// this test.
TEST_F(OpenedVolumeTest, DummiesFolderStandsBehindGeneral)
{
    write("Dummies/notes.txt", "dummy");
    _SystemProf_Param params = volumeParams();
    params.media.isRMedia = true;
    auto volume = m_manager->CreateVolume(m_rootW, &params);
    EXPECT_EQ(readAll(*openFile(*volume, L"/General/notes.txt")), "dummy");
    std::wstring real;
    volume->GetRLAPath(L"/General/notes.txt", real);
    EXPECT_EQ(real, m_rootW + L"/General/notes.txt");
}

TEST_F(OpenedVolumeTest, AttributesAndRealPaths)
{
    auto volume = open();
    std::uint32_t attributes = 0;
    volume->GetFileAttributes(L"/Clip/C0001.MXF", &attributes);
    // The attributes are a set of bits, so one bit is tested and others may be set as well.
    EXPECT_TRUE(attributes & OSKO_FILE_ATTRIBUTE_VIRTUAL);
    volume->GetFileAttributes(L"/Clip", &attributes);
    EXPECT_TRUE(attributes & OSKO_FILE_ATTRIBUTE_DIRECTORY);

    // The same unknown name gives different codes: invalid parameter from GetFileAttributes, not
    // found from GetRLAPath.
    const Failure missing = sdkFailure([&] { volume->GetFileAttributes(L"/Clip/X.MXF", &attributes); });
    EXPECT_EQ(missing.code, OSKO_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(carries(missing, "/Clip/X.MXF not found"));
    EXPECT_EQ(sdkFailure([&] { volume->GetFileAttributes(L"/Clip", nullptr); }).code, OSKO_ERROR_INTERNAL);

    // The text must survive all three failing calls, so a caller never sees a half-made path.
    std::wstring real = L"unchanged";
    const Failure noNode = sdkFailure([&] { volume->GetRLAPath(L"/Clip/X.MXF", real); });
    EXPECT_EQ(noNode.code, OSKO_ERROR_NOT_FOUND);
    EXPECT_TRUE(carries(noNode, "/Clip/X.MXF"));
    for (const wchar_t* hostile : {L"/General/../../etc/passwd", L"/UserData/../KESTO/INDEX.XML"})
        EXPECT_EQ(sdkFailure([&] { volume->GetRLAPath(hostile, real); }).code, OSKO_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(real, L"unchanged");
    volume->GetRLAPath(L"/INDEX.XML", real);
    EXPECT_EQ(real, m_rootW + L"/KESTO/INDEX.XML");
}

TEST(OpenedVolumeParams, FixedArraysBecomeTrimmedText)
{
    char version[32] = {};
    // Copies 12 bytes: two spaces, the five of V1.00, the terminator and the four of "more". The
    // result must end at the first terminator and lose its leading spaces.
    std::memcpy(version, "  V1.00\0more", 12);
    EXPECT_EQ(OSKOCORE::RVXML::convArrayToString(version), "V1.00");
    char full[32];
    // No terminator anywhere in the array, so the length has to come from its size. Of 32
    // characters the space in front and the tab at the end are trimmed, which leaves 30.
    std::memset(full, 'x', sizeof full);
    full[0] = ' ';
    full[31] = '\t';
    EXPECT_EQ(OSKOCORE::RVXML::convArrayToString(full), std::string(30, 'x'));
    char empty[32] = {};
    EXPECT_EQ(OSKOCORE::RVXML::convArrayToString(empty), "");
}

// The mode needs both the flag and a fitting medium: S and W with the flag are targets, S without
// the flag and X with it are not.
TEST(OpenedVolumeParams, EachVolumeKeepsTheCompatibilityModeItWasOpenedWith)
{
    xercesc_x::keepXercesInitialised();
    struct Case {
        char medium;
        bool flag;
        bool target;
    } cases[] = {{'S', true, true}, {'W', true, true}, {'S', false, false}, {'X', true, false}};
    // All constructed before any is asked: a later volume changes no earlier one's mode.
    std::vector<std::unique_ptr<FileStructureManager>> volumes;
    for (const Case& c : cases) {
        _SystemProf_Param params = volumeParams();
        params.media.mediumType = c.medium;
        params.osko23Mode = c.flag;
        std::strcpy(params.oskoVersion, "  V1.00 ");
        volumes.push_back(
            std::make_unique<FileStructureManager>(std::weak_ptr<OSKOCORE::VolumeManager>(), L"/nowhere", &params));
    }
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i]->isOsko23ModeTarget(), cases[i].target) << cases[i].medium << cases[i].flag;
        // Nothing has been opened, so no media profile exists and its size is 0.
        EXPECT_EQ(volumes[i]->getMediaProfileSize(), 0u);
        EXPECT_TRUE(volumes[i]->getOsko23modeCheckOK());
    }
    // Null parameters are refused in the constructor, so no half-built volume can result.
    EXPECT_EQ(sdkFailure([] { FileStructureManager(std::weak_ptr<OSKOCORE::VolumeManager>(), L"/", nullptr); }).code,
              OSKO_ERROR_INVALID_PARAMETER);
}

} // namespace opened_volume_test

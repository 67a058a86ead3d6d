// The metadata file updaters on emulated volumes: the six replacement steps and the names they
// leave, failures at each stage, disc information clean-up, where each file lives, the backends,
// and a series of replacements whose blocks all come from the driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include <AnnulusFileIO/USBManager.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NRTFileIO/NRTMetaFile.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/USBManager.h>
#include <NRTFileIO/UpdateFileBase.h>

#include "../../AnnulusFileIO/tests/emulated_volume.h"
#include "kesto_files.h"
#include "volume_blocks.h"

namespace {

// Each byte becomes one wide character without decoding, which is right for ASCII paths only.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A clip C0001 of the volume: base folder KESTO/CLPR/, folder KESTO/CLPR/C0001/.
class ClipTarget : public OBase {
public:
    explicit ClipTarget(const std::wstring& root) : OBase(root, L"", 1, 1, 2, 0)
    {
        // The base path is built from the KESTO path of the root just given to OBase. With the id
        // and the folder name it yields the clip paths expected further down, such as
        // CLPR/C0001/C0001C01.SMI.
        setBasePath(getKestoPath() + L"CLPR/");
        setTargetId(L"C0001");
        setTargetFolderName(L"C0001");
    }
};

// The updaters are built without a path and find their volume and clip through the process-wide
// provider. The fixture therefore sets up a volume, a target and a provider before a test makes
// its first updater, and drops them in the reverse order afterwards.
class UpdateFileTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        // The base part runs first because the KESTO path is derived from m_root.
        disc_test::EmulatedVolumeTest::SetUp();
        m_kesto = m_root + "/KESTO/";
        RvfsCtrlVolume::resetProcessState();
        volume({});
    }
    void TearDown() override
    {
        // The provider was given a plain pointer to the target, so it goes before the target is
        // freed.
        destroyNRTMetaFileProvider();
        m_target.reset();
        RvfsCtrlVolume::resetProcessState();
        disc_test::EmulatedVolumeTest::TearDown();
    }

    // A fresh volume with the given settings, its KESTO folder and a provider for clip C0001 on it.
    void volume(const std::vector<std::string>& settings)
    {
        // A test may call this again for another medium. The old provider still points to the old
        // ClipTarget, which the reset below frees, so it is destroyed first.
        destroyNRTMetaFileProvider();
        make(settings);
        std::system(("mkdir -p '" + m_kesto + "CLPR/C0001'").c_str());
        m_target.reset(new ClipTarget(wide(m_root)));
        NRTMetaFileProviderParameter parameter;
        parameter.base = m_target.get();
        // A failed assertion here leaves only this helper, not the calling test.
        ASSERT_NE(createNRTMetaFileProvider(parameter), nullptr);
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are handed over
        // before the helper returns.
        std::ofstream(m_kesto + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& name) const { return kesto_files::read(m_kesto + name); }
    // The files of the KESTO folder.
    std::set<std::string> files() const { return kesto_files::list(m_kesto); }
    // Whole seconds only; -1 stands for a file that cannot be examined.
    long long mtime(const std::string& name) const
    {
        struct stat info {};
        return ::stat((m_kesto + name).c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
    }
    // Extents for a file of `bytes` from the manager over the volume.
    std::vector<USBManager::BlockArea> place(std::size_t bytes)
    {
        // A new manager reads the bitmap as it is now. What it hands out is remembered only in
        // this object until a file takes the blocks, so a second call before the first file is
        // created can answer the same extents.
        USBManager usb;
        usb.setVolumePath(wide(m_root));
        std::vector<USBManager::BlockArea> areas;
        // One request: the size wanted, the list to fill and the bytes already placed, here none.
        // Space comes in 2048-byte blocks, so 5000 bytes get three blocks.
        std::vector<USBManager::SizeArea> sizes = {{static_cast<std::int64_t>(bytes), &areas, 0}};
        USBManager::RubFindData find;
        EXPECT_TRUE(usb.readUSB());
        EXPECT_TRUE(usb.allocateFromRub(find, sizes));
        return areas;
    }
    static FileBuffer buffer(const std::string& bytes)
    {
        FileBuffer data;
        data.store(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return data;
    }
    // The extents the driver records for a file, as zone/first/count triples.
    std::vector<platform::RVFS_SPACE_ENTRY> extents(const std::string& name) const
    {
        return volume_blocks::fileExtents(m_kesto + name);
    }
    // The free blocks of zone 0 as the driver reports them: all, and those in wholly free units.
    std::pair<std::uint64_t, std::uint64_t> zone0Free() const
    {
        std::uint64_t free = 0;
        std::uint64_t inUnits = 0;
        for (std::uint32_t word : volume_blocks::unallocatedWords(m_root)) {
            free += static_cast<std::uint64_t>(__builtin_popcount(word));
            // A unit is 32 blocks, one word of the bitmap, and counts only when all its bits are
            // set: 0x7FFFFFFF adds 31 to free and nothing to inUnits.
            inUnits += word == 0xFFFFFFFFu ? 32 : 0;
        }
        return {free, inUnits};
    }

    std::string m_kesto;
    // Owned here because the provider gets only the raw pointer.
    std::unique_ptr<ClipTarget> m_target;
};

TEST_F(UpdateFileTest, SixStepsReplaceTheIndexKeepingItsModificationTime)
{
    write("INDEX.XML", "old index");
    const struct timespec old[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_kesto + "INDEX.XML").c_str(), old, 0), 0);
    const std::string bytes(5000, 'n');
    const FileBuffer data = buffer(bytes);
    const std::vector<USBManager::BlockArea> areas = place(bytes.size());

    UpdateFileIndex updater;
    // This is the code before anything has failed. Successful steps leave it alone, as the same
    // check at the end shows.
    EXPECT_EQ(updater.getLastError(), 0x83000003u);
    // Both are passed by address and stay in scope until the last step has run.
    updater.setFileData(&areas, &data);
    ASSERT_TRUE(updater.createNewFile());
    // The date is taken from the file under its normal name, so this step has to come before the
    // original is set aside.
    ASSERT_TRUE(updater.setOriginalDate());
    ASSERT_TRUE(updater.renameOriginal());
    // Between the two renames no file has the real name. The old bytes are under $ and the new
    // ones under ~, so neither content is lost if the run ends here.
    EXPECT_EQ(files(), (std::set<std::string>{"$INDEX.XML", "~INDEX.XML"}));
    EXPECT_EQ(read("$INDEX.XML"), "old index");
    ASSERT_TRUE(updater.renameNewFile());
    ASSERT_TRUE(updater.deleteRename());
    EXPECT_EQ(files(), std::set<std::string>{"INDEX.XML"});
    EXPECT_EQ(read("INDEX.XML"), bytes);
    EXPECT_EQ(mtime("INDEX.XML"), 978307200);
    EXPECT_EQ(updater.getLastError(), 0x83000003u);

    // The file holds exactly the blocks the manager handed out, in zone 0.
    const auto recorded = extents("INDEX.XML");
    // Fatal, because the loop below indexes recorded by the size of areas.
    ASSERT_EQ(recorded.size(), areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(recorded[i].ZoneId, 0u);
        EXPECT_EQ(recorded[i].BlockOffset, static_cast<std::uint32_t>(areas[i].startBlock));
        EXPECT_EQ(recorded[i].NumberOfBlocks, static_cast<std::uint32_t>(areas[i].blockCount));
    }
}

TEST_F(UpdateFileTest, FirstIndexHasNothingToSetAsideAndLeftOversLoseTheirTail)
{
    UpdateFileIndex first;
    // A missing original counts as success and creates nothing. setOriginalDate fails in the same
    // state, which is why a first write leaves it out.
    EXPECT_TRUE(first.renameOriginal());
    EXPECT_TRUE(files().empty());

    // A left-over new copy longer than the new content.
    write("~INDEX.XML", std::string(10000, 'x'));
    const FileBuffer data = buffer("short");
    // Asked for after the left-over was written, so the blocks holding it are not offered for the
    // new content.
    const std::vector<USBManager::BlockArea> areas = place(5);
    first.setFileData(&areas, &data);
    ASSERT_TRUE(first.createNewFile());
    ASSERT_TRUE(first.renameNewFile());
    EXPECT_EQ(files(), std::set<std::string>{"INDEX.XML"});
    // Had the left-over been reused without cutting it, 9995 bytes of x would follow the five new
    // ones.
    EXPECT_EQ(read("INDEX.XML"), "short");
}

TEST_F(UpdateFileTest, FailuresBeforeTheSetAsideRemoveTheNewCopy)
{
    // Steps are numbered as in the whole replacement, where setFileData is step 1. A row runs from
    // step 2 up to failingStep, and only that last one may fail.
    struct Row {
        const char* name;
        std::vector<std::string> settings;
        bool original;          // the file exists beforehand
        bool blockedSetAside;   // a folder holds the set-aside name
        int failingStep;        // 2 createNewFile, 3 setOriginalDate, 4 renameOriginal
        KQE_RESULT code;
    } const rows[] = {
        {"allocation refused", {"fail=ADD_FILE_ALLOCATION:28"}, true, false, 2, 0x8400001C},
        {"old dates unreadable", {}, false, false, 3, 0x84000018},
        {"set-aside name taken", {}, true, true, 4, 0x84000014},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        volume(row.settings);
        // The quotes keep ~ and $ from the shell, while the stars outside them still match names.
        std::system(("rm -rf '" + m_kesto + "'*.XML '" + m_kesto + "~'* '" + m_kesto + "$'*").c_str());
        if (row.original)
            write("ALIAS.XML", "old alias");
        // A file cannot be renamed onto a folder, so this makes step 4 fail after steps 2 and 3
        // have succeeded.
        if (row.blockedSetAside)
            std::system(("mkdir -p '" + m_kesto + "$ALIAS.XML/x'").c_str());
        const FileBuffer data = buffer(std::string(3000, 'a'));
        const std::vector<USBManager::BlockArea> areas = place(3000);
        UpdateFileAlias updater;
        updater.setFileData(&areas, &data);
        const std::function<bool()> steps[] = {
            [&] { return updater.createNewFile(); },
            [&] { return updater.setOriginalDate(); },
            [&] { return updater.renameOriginal(); },
        };
        // Step 2 sits at index 0. With failingStep 4 the first two calls must answer true and the
        // third false.
        for (int step = 2; step <= row.failingStep; ++step)
            EXPECT_EQ(steps[step - 2](), step != row.failingStep) << step;
        EXPECT_EQ(updater.getLastError(), row.code);
        // The updater is still alive here, so the failing step itself removed ~ALIAS.XML, not the
        // destructor. The blocking folder $ALIAS.XML is absent from the expected set because the
        // list holds files only.
        EXPECT_EQ(files(), row.original ? std::set<std::string>{"ALIAS.XML"} : std::set<std::string>{});
        if (row.original) {
            EXPECT_EQ(read("ALIAS.XML"), "old alias");
        }
    }
}

// A new copy is a new file on either backend: what an earlier step or anyone else left under its
// name is removed first, never followed or opened (a link out of the volume keeps its target's
// bytes); a folder there is refused and left as it was.
TEST_F(UpdateFileTest, ANewCopyIsMadeNewWhateverStoodUnderItsName)
{
    // Beside the volume rather than on it, so a write that followed the link would change bytes
    // the updater has no business with.
    const std::string outside = m_parent + "/outside.xml";
    const struct {
        const char* name;
        const char* setup; // shell run in KESTO with $OUT the file outside, making ~ALIAS.XML
        bool made;
    } rows[] = {
        {"a link out", "ln -s \"$OUT\" '~ALIAS.XML'", true},
        {"a FIFO", "mkfifo '~ALIAS.XML'", true},
        {"a longer file", "head -c 5000 /dev/zero > '~ALIAS.XML'", true},
        {"a folder", "mkdir -p '~ALIAS.XML/inner'", false},
    };
    for (const char* medium : {"disc", "write-once"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(medium) + ", " + row.name);
            volume(std::string(medium) == "disc" ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"medium_type=210", "zone1_blocks=20000"});
            RvfsCtrlVolume control(wide(m_root));
            ASSERT_TRUE(control.openVolumeHandle());
            // Makes sure the setting took effect; otherwise both rounds would run on the same
            // backend.
            ASSERT_EQ(control.isRMedia(), std::string(medium) != "disc");
            AnnulusFileIO::USBManagerR::trackInfomationDirty();
            std::ofstream(outside, std::ios::trunc) << "kept outside";
            // Joined by && so that a failing part gives a non-zero status and stops the test. OUT
            // is there for the link row, and the quotes keep the leading ~ from being expanded to
            // a home folder.
            const std::string setup = "mkdir -p '" + m_kesto + "' && cd '" + m_kesto +
                                      "' && rm -rf '~ALIAS.XML' && OUT='" + outside + "' && " + row.setup;
            ASSERT_EQ(std::system(setup.c_str()), 0);
            const FileBuffer data = buffer("new alias");
            // A write-once medium chooses the blocks itself, so it gets an empty list; on the disc
            // the nine bytes of the new alias need one block.
            const std::vector<USBManager::BlockArea> areas =
                control.isRMedia() ? std::vector<USBManager::BlockArea>{} : place(9);
            UpdateFileAlias updater;
            updater.setFileData(&areas, &data);
            ::alarm(300); // a wait ends the run here (far above the slowest run)
            // Opening a FIFO for writing normally waits for a reader, and here there is none. An
            // updater that opened the old name would hang, and the alarm signal would then end the
            // process.
            EXPECT_EQ(updater.createNewFile(), row.made) << std::hex << updater.getLastError();
            ::alarm(0);
            struct stat info {};
            // lstat does not follow links, so a link still standing here would show as a link and
            // fail the regular-file check even though its target is a plain file.
            EXPECT_EQ(::lstat((m_kesto + "~ALIAS.XML").c_str(), &info), 0);
            if (row.made) {
                EXPECT_TRUE(S_ISREG(info.st_mode));
                EXPECT_EQ(read("~ALIAS.XML"), "new alias");
            } else {
                EXPECT_TRUE(S_ISDIR(info.st_mode));
                // The inner folder shows that the refusal did not empty the outer one first.
                EXPECT_EQ(::access((m_kesto + "~ALIAS.XML/inner").c_str(), F_OK), 0);
            }
            EXPECT_EQ(kesto_files::read(outside), "kept outside");
        }
    }
}

TEST_F(UpdateFileTest, AFailureAfterTheSetAsideLeavesBothNames)
{
    write("INDEX.XML", "old index");
    const FileBuffer data = buffer("new index");
    const std::vector<USBManager::BlockArea> areas = place(9);
    UpdateFileIndex updater;
    updater.setFileData(&areas, &data);
    ASSERT_TRUE(updater.createNewFile());
    ASSERT_TRUE(updater.setOriginalDate());
    ASSERT_TRUE(updater.renameOriginal());
    // A folder in the file's place makes the move fail.
    std::system(("mkdir -p '" + m_kesto + "INDEX.XML/x'").c_str());
    // The folder now has the name the new copy should take, and a file cannot be renamed onto a
    // folder.
    EXPECT_FALSE(updater.renameNewFile());
    EXPECT_EQ(updater.getLastError(), 0x84000014u);
    // Unlike a failure before the set-aside, this one removes nothing: the old content exists only
    // as $INDEX.XML and the new only as ~INDEX.XML, so dropping either would lose it.
    EXPECT_EQ(files(), (std::set<std::string>{"$INDEX.XML", "~INDEX.XML"}));
    EXPECT_EQ(read("$INDEX.XML"), "old index");
    EXPECT_EQ(read("~INDEX.XML"), "new index");
}

TEST_F(UpdateFileTest, FailedDiscInformationStepKeepsBothDiscInformationFiles)
{
    write("DISCINFO.XML", "info");
    write("DISCINFO.BUP", "info");
    {
        // Without data nothing happens and nothing fails.
        UpdateFileDiscInfo empty;
        EXPECT_TRUE(empty.createNewFile());
        EXPECT_TRUE(empty.renameNewFile());
    }
    EXPECT_EQ(files(), (std::set<std::string>{"DISCINFO.BUP", "DISCINFO.XML"}));

    // The backup's new copy is made; then a step of DISCINFO.XML fails. The failure is answered and
    // both files keep their bytes; after a failed copy the abandoned backup copy goes with the
    // updaters, after a failed move it stays for the repair, as for every file.
    const std::set<std::string> both = {"DISCINFO.BUP", "DISCINFO.XML"};
    // The folder ~DISCINFO.XML of the first row is not listed, since only files are, so both rows
    // can share this set.
    const std::set<std::string> withCopy = {"DISCINFO.BUP", "DISCINFO.XML", "~DISCINFO.BUP"};
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::function<bool(UpdateFileDiscInfo&)> step;
        KQE_RESULT code;
        std::set<std::string> after;
    } rows[] = {
        {"copy", [&] { std::system(("mkdir -p '" + m_kesto + "~DISCINFO.XML/x'").c_str()); },
         [](UpdateFileDiscInfo& info) { return info.createNewFile(); }, 0x84000016, both},
        {"move", [] {},
         [&](UpdateFileDiscInfo& info) {
             // The copy succeeds and is then removed behind the updater's back, so the move finds
             // no source and fails with the rename code.
             EXPECT_TRUE(info.createNewFile());
             EXPECT_EQ(::unlink((m_kesto + "~DISCINFO.XML").c_str()), 0);
             return info.renameNewFile();
         },
         0x84000014, withCopy},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        {
            // Both updaters live in this inner block, so their destructors have run before the
            // checks behind it.
            UpdateFileDiscInfoBup backup;
            const FileBuffer backupData = buffer("new backup");
            const std::vector<USBManager::BlockArea> backupAreas = place(10);
            backup.setFileData(&backupAreas, &backupData);
            ASSERT_TRUE(backup.createNewFile());
            UpdateFileDiscInfo info;
            const FileBuffer data = buffer("new info");
            // Asked for only after the backup copy was created; before that, the driver would
            // still report the backup's blocks as free and both files could get the same ones.
            const std::vector<USBManager::BlockArea> areas = place(8);
            info.setFileData(&areas, &data);
            EXPECT_FALSE(row.step(info));
            EXPECT_EQ(info.getLastError(), row.code);
            // While the updaters live, both rows look alike. The rows differ only after the block
            // ends: the failed copy loses ~DISCINFO.BUP, the failed move keeps it.
            EXPECT_EQ(files(), withCopy);
        }
        EXPECT_EQ(files(), row.after);
        EXPECT_EQ(read("DISCINFO.XML"), "info");
        EXPECT_EQ(read("DISCINFO.BUP"), "info");
        // The first row leaves a folder named ~DISCINFO.XML, which would make createNewFile of the
        // next row fail too.
        std::system(("rm -rf '" + m_kesto + "'~DISCINFO.*").c_str());
    }
}

TEST_F(UpdateFileTest, DeletesAndReads)
{
    UpdateFileDiscMeta meta;
    EXPECT_TRUE(meta.deleteRename()); // no set-aside file
    // A missing original is answered with true, yet the failure code is recorded. Code and result
    // therefore have to be read separately here.
    EXPECT_TRUE(meta.deleteOriginal());
    EXPECT_EQ(meta.getLastError(), 0x84000017u);
    FileBuffer out;
    write("DISCMETA.XML", "");
    // An existing but empty file is refused as well, so a successful read delivers at least one
    // byte.
    EXPECT_FALSE(meta.readFile(out));
    EXPECT_EQ(meta.getLastError(), 0x8400001Bu);
    write("DISCMETA.XML", "meta");
    ASSERT_TRUE(meta.readFile(out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getBuffer()), out.getBufferSize()), "meta");
    // A FIFO in place of the original is refused without blocking.
    ASSERT_EQ(::unlink((m_kesto + "DISCMETA.XML").c_str()), 0);
    ASSERT_EQ(::mkfifo((m_kesto + "DISCMETA.XML").c_str(), 0644), 0);
    EXPECT_FALSE(meta.readFile(out));
    ASSERT_EQ(::unlink((m_kesto + "DISCMETA.XML").c_str()), 0);
    // A missing new copy is a failure here, whereas a missing set-aside file was a success for
    // deleteRename above.
    EXPECT_FALSE(meta.deleteNewFile());

    UpdateGeneralMeta general;
    // The same missing file and the same code as for the disc metadata above, but this updater
    // answers false.
    EXPECT_FALSE(general.deleteOriginal());
    EXPECT_EQ(general.getLastError(), 0x84000017u);
}

TEST_F(UpdateFileTest, EachUpdaterNamesItsFile)
{
    const std::wstring kesto = wide(m_kesto);
    const std::wstring clip = kesto + L"CLPR/C0001/";
    struct Row {
        // The updater is made only when its row is reached, by which time the fixture's provider
        // is in place; the loop's unique_ptr takes ownership of it.
        std::function<UpdateFileBase*()> make;
        // Some updaters share a file: clip and component information both use C0001C01.SMI, and
        // the two metadata updaters RTMeta and EditListNrtMeta both use C0001M01.XML. Replacing
        // through one of a pair therefore replaces what the other sees.
        std::wstring path;
    } const rows[] = {
        {[] { return new UpdateFileIndex; }, kesto + L"INDEX.XML"},
        {[] { return new UpdateFileIndexBup; }, kesto + L"INDEX.BUP"},
        {[] { return new UpdateFileAlias; }, kesto + L"ALIAS.XML"},
        {[] { return new UpdateFileAliasBup; }, kesto + L"ALIAS.BUP"},
        {[] { return new UpdateFileDiscMeta; }, kesto + L"DISCMETA.XML"},
        {[] { return new UpdateFileDiscInfo; }, kesto + L"DISCINFO.XML"},
        {[] { return new UpdateFileDiscInfoBup; }, kesto + L"DISCINFO.BUP"},
        {[] { return new UpdateFileClipInfo; }, clip + L"C0001C01.SMI"},
        {[] { return new UpdateFileComponentInfo; }, clip + L"C0001C01.SMI"},
        {[] { return new UpdateFileRTMeta; }, clip + L"C0001M01.XML"},
        {[] { return new UpdateFilePicture; }, clip + L"C0001I01.PPN"},
        {[] { return new UpdateFileEditList; }, clip + L"C0001E01.SMI"},
        {[] { return new UpdateFileEditListNrtMeta; }, clip + L"C0001M01.XML"},
        {[] { return new UpdateGeneralMeta; }, clip + L"C0001M02.KLV"},
    };
    for (const Row& row : rows) {
        const std::unique_ptr<UpdateFileBase> updater(row.make());
        EXPECT_EQ(updater->getFullPathOriginal(), row.path);
    }
    UpdateFileClipInfo info;
    // The id replaces the folder and the start of the file name together, while the rest of the
    // path still comes from the provider's target.
    info.setClipIDFolder(L"C0002");
    EXPECT_EQ(info.getFullPathOriginal(), kesto + L"CLPR/C0002/C0002C01.SMI");
    UpdateFilePicture picture;
    picture.setClipIDFolder(L"C0003");
    EXPECT_EQ(picture.getFullPathOriginal(), kesto + L"CLPR/C0003/C0003I01.PPN");

    // An id change renames within the folder.
    std::ofstream(m_kesto + "CLPR/C0001/C0001C01.SMI") << "smil";
    UpdateFileContentsInfo contents;
    // In contrast to setClipIDFolder, the new id changes only the file name; the folder stays
    // C0001.
    contents.setNewContentsID(L"C0009");
    ASSERT_TRUE(contents.rename());
    EXPECT_EQ(::access((m_kesto + "CLPR/C0001/C0009C01.SMI").c_str(), F_OK), 0);
    // The first call moved C0001C01.SMI away, so the second has no source.
    EXPECT_FALSE(contents.rename());
    EXPECT_EQ(contents.getLastError(), 0x84000014u);
}

TEST_F(UpdateFileTest, BackendsAndDates)
{
    // A failed create keeps its code through a later success.
    NRTMetaFileImpl<AnnulusFileIO::RVFSFile> file;
    EXPECT_FALSE(file.createFile(wide(m_kesto + "NOFOLDER/X.XML")));
    EXPECT_EQ(file.getLastError(), 0x84000016u);
    EXPECT_TRUE(file.createFile(wide(m_kesto + "X.XML")));
    // The code tells of the earlier failure, not of the last call. Whether a call succeeded has to
    // be taken from its return value.
    EXPECT_EQ(file.getLastError(), 0x84000016u);

    // Dates: a missing old file leaves the new one's as they were.
    write("NEW.XML", "new");
    const long long before = mtime("NEW.XML");
    // The old file's dates are read before the new file is touched, so this failure has its own
    // code and changes nothing. Failing to set the dates on the new file gives 0x84000019, as the
    // last case shows.
    EXPECT_EQ(NRTMetaFile::changeDateOfNewFileToOldFile(wide(m_kesto + "OLD.XML"), wide(m_kesto + "NEW.XML")),
              0x84000018u);
    EXPECT_EQ(mtime("NEW.XML"), before);
    write("OLD.XML", "old");
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_kesto + "OLD.XML").c_str(), old, 0), 0);
    EXPECT_EQ(NRTMetaFile::changeDateOfNewFileToOldFile(wide(m_kesto + "OLD.XML"), wide(m_kesto + "NEW.XML")), 0u);
    // Far from the current time, so the date can only have come from OLD.XML.
    EXPECT_EQ(mtime("NEW.XML"), 1000000000);
    EXPECT_EQ(NRTMetaFile::changeDateOfNewFileToOldFile(wide(m_kesto + "OLD.XML"), wide(m_kesto + "GONE/NEW.XML")),
              0x84000019u);

    // On a write-once medium extents are the medium's business.
    volume({"medium_type=82"});
    RvfsCtrlVolume control(wide(m_root));
    ASSERT_TRUE(control.openVolumeHandle());
    // Checked before the factory is used, because the result below is meant to show the write-once
    // backend and not the disc one.
    ASSERT_TRUE(control.isRMedia());
    const std::shared_ptr<NRTMetaFile> onWriteOnce = NRTMetaFile::factory(wide(m_kesto));
    // No file is open and the numbers are arbitrary; the call still succeeds, so code that passes
    // extents need not ask for the medium first.
    EXPECT_TRUE(onWriteOnce->addFileAllocation(5, 7));
}

TEST_F(UpdateFileTest, OnAWriteOnceMediumTheFileGoesThroughTheWriteOnceFile)
{
    volume({"medium_type=210", "zone1_blocks=20000"});
    RvfsCtrlVolume control(wide(m_root));
    ASSERT_TRUE(control.openVolumeHandle());
    ASSERT_TRUE(control.isRMedia());
    AnnulusFileIO::USBManagerR::trackInfomationDirty();
    write("INDEX.XML", "old index");
    // Read after the old index was written, so the position already lies behind that file's
    // blocks.
    const std::uint32_t before = disc_test::nextWritableBlock(m_root);

    // The updater gives no extents: the write-once file takes its own from the track.
    std::string bytes(70000, '\0');
    // The pattern repeats after 23 bytes, and 2048 is 89 times 23 plus 1. Neighbouring blocks thus
    // start one letter apart, and a swapped or repeated block shows up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    const FileBuffer data = buffer(bytes);
    const std::vector<USBManager::BlockArea> none;
    UpdateFileIndex updater;
    updater.setFileData(&none, &data);
    ASSERT_TRUE(updater.createNewFile()) << std::hex << updater.getLastError();
    ASSERT_TRUE(updater.setOriginalDate());
    ASSERT_TRUE(updater.renameOriginal());
    ASSERT_TRUE(updater.renameNewFile());
    ASSERT_TRUE(updater.deleteRename());
    EXPECT_EQ(read("INDEX.XML"), bytes);

    // Its extents lie in the data zone behind the old next writable block, which moved past them.
    std::uint64_t blocks = 0;
    // Collects the highest block behind an extent, so the check works for several extents in
    // whatever order they are recorded.
    std::uint32_t end = 0;
    for (const platform::RVFS_SPACE_ENTRY& extent : extents("INDEX.XML")) {
        EXPECT_EQ(extent.ZoneId, 1u);
        EXPECT_GE(extent.BlockOffset, before);
        blocks += extent.NumberOfBlocks;
        end = std::max(end, extent.BlockOffset + extent.NumberOfBlocks);
    }
    // 70000 bytes need 35 blocks, since 34 hold only 69632.
    EXPECT_GE(blocks * 2048, bytes.size());
    // Equality also shows that nothing was written behind the new file: the date change, the
    // renames and the deletion took no further blocks from the track.
    EXPECT_EQ(disc_test::nextWritableBlock(m_root), end);

    // Read back through the write-once backend.
    const std::shared_ptr<NRTMetaFile> file = NRTMetaFile::factory(wide(m_kesto));
    ASSERT_TRUE(file->openFile(wide(m_kesto + "INDEX.XML"))) << std::hex << file->getLastError();
    long long size = 0;
    ASSERT_TRUE(file->getFileSize(size));
    // Fatal, because size is the read length for a buffer of bytes.size() characters.
    ASSERT_EQ(size, 70000);
    std::string back(bytes.size(), '\0');
    ASSERT_TRUE(file->readFile(&back[0], size));
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(file->closeFile());

    // A failure keeps the write-once file's own code, not one of the disc file-system backend's.
    const std::shared_ptr<NRTMetaFile> missing = NRTMetaFile::factory(wide(m_kesto));
    EXPECT_FALSE(missing->openFile(wide(m_kesto + "NONE.XML")));
    EXPECT_EQ(missing->getLastError(), AnnulusFileIO::RMediaFile::kDiscFileFailed);
    long long noSize = 0;
    // With no file open the size query fails too, and the code from the failed open remains.
    EXPECT_FALSE(missing->getFileSize(noSize));
    EXPECT_EQ(missing->getLastError(), AnnulusFileIO::RMediaFile::kDiscFileFailed);
    // A separate object, because never having tried to open a file has a code of its own.
    const std::shared_ptr<NRTMetaFile> unopened = NRTMetaFile::factory(wide(m_kesto));
    EXPECT_FALSE(unopened->readFile(&back[0], 1));
    EXPECT_EQ(unopened->getLastError(), AnnulusFileIO::RMediaFile::kNotCreated);
}

TEST_F(UpdateFileTest, ReplacementsAndDeletionsNeverShareABlock)
{
    // 4096 blocks make 128 units, small enough for the block-by-block count after each round.
    volume({"zone0_blocks=4096"});
    const char* const names[] = {"INDEX.XML", "ALIAS.XML", "DISCMETA.XML", "INDEX.BUP"};
    // The sizes lie around the block and unit limits: 1 byte takes one block, 4096 exactly two,
    // 2049 also two, and 65536 fills one unit of 32 blocks.
    const std::size_t sizes[] = {70000, 1, 4096, 30000, 2049, 65536, 120000};
    const std::set<std::string> empty;
    // Four names against seven sizes repeat only after 28 rounds, so the 14 pairs differ. Each
    // name comes up at least three times, which makes real replacements.
    for (int round = 0; round < 14; ++round) {
        const std::string name = names[round % 4];
        const std::string bytes(sizes[round % 7], static_cast<char>('a' + round));
        const FileBuffer data = buffer(bytes);
        // Placed while the original still holds its blocks, so the new copy cannot be laid over
        // the content it is going to replace.
        const std::vector<USBManager::BlockArea> areas = place(bytes.size());
        std::unique_ptr<UpdateFileBase> updater;
        if (name == "INDEX.XML")
            updater.reset(new UpdateFileIndex);
        else if (name == "ALIAS.XML")
            updater.reset(new UpdateFileAlias);
        else if (name == "DISCMETA.XML")
            updater.reset(new UpdateFileDiscMeta);
        else
            updater.reset(new UpdateFileIndexBup);
        // False on a name's first round and after a deletion, for instance INDEX.XML in round 8.
        // setOriginalDate would fail then, so both steps on the original are skipped.
        const bool original = files().count(name) != 0;
        updater->setFileData(&areas, &data);
        ASSERT_TRUE(updater->createNewFile()) << round;
        if (original) {
            ASSERT_TRUE(updater->setOriginalDate()) << round;
            ASSERT_TRUE(updater->renameOriginal()) << round;
        }
        ASSERT_TRUE(updater->renameNewFile()) << round;
        // Also called when nothing was set aside, which counts as success.
        ASSERT_TRUE(updater->deleteRename()) << round;
        ASSERT_EQ(read(name), bytes) << round;
        // True in rounds 4 and 9, which delete INDEX.XML and ALIAS.XML. Both names return later,
        // in rounds 8 and 13, as files without an original.
        if (round % 5 == 4) {
            ASSERT_TRUE(updater->deleteOriginalWithStatus()) << round;
        }

        // Every block of every file is the file's alone, and the driver counts the rest free.
        std::set<std::uint32_t> taken;
        // Counted from the extents and not from file sizes, so a block reserved beyond a file's
        // end is included.
        std::uint64_t used = 0;
        for (const std::string& file : files()) {
            for (const auto& entry : extents(file)) {
                EXPECT_EQ(entry.ZoneId, 0u);
                for (std::uint32_t block = entry.BlockOffset; block < entry.BlockOffset + entry.NumberOfBlocks; ++block)
                    EXPECT_TRUE(taken.insert(block).second) << file << " block " << block << " round " << round;
                used += entry.NumberOfBlocks;
            }
        }
        const auto free = zone0Free();
        // Catches blocks that leak: if a replaced or deleted file kept some, the driver would
        // report fewer free blocks than the remaining files explain.
        EXPECT_EQ(free.first, 4096 - used) << round;
        USBManager usb;
        usb.setVolumePath(wide(m_root));
        // The manager offers only wholly free units, hence free.second. After round 0 the 35
        // blocks of INDEX.XML touch two units, so 126 units remain: 4032 blocks or 8257536 bytes,
        // although 4061 blocks are free.
        EXPECT_EQ(usb.getRemainingBytes(), std::make_pair(true, static_cast<std::int64_t>(free.second * 2048))) << round;
    }
}

} // namespace

// The update protocol and the volume manager's entry points on emulated volumes: a replaced clip
// M01.XML, the one provider of a process, folder steps, check, repair and recordable time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <NALOKQE/IndexFile.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/RefChecker.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeSettings.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <VolumeManager/CalcRecordableFrame.h>
#include <VolumeManager/FolderUtil.h>
#include <VolumeManager/NRTCreator.h>
#include <VolumeManager/VolumeManager.h>
#include <VolumeManager/VolumeManagerImpl.h>

#include "../../Common/tests/kesto_volume_fixture.h"
#include "../../NRTFileIO/tests/recorded_clip.h"

namespace {

using kesto_volume::widen;
typedef OContentsItem<OClip> ClipItem;

// Each test works on its own emulated volume: m_root is the folder of the volume and m_kesto the
// KESTO folder in it, ending with a slash. The tests change files behind the manager's back, call
// an entry point, then compare folder listings and file texts. The index cache, the clip limit and
// the metadata provider belong to the process and not to the volume, so SetUp and TearDown put
// them back.
class UpdateProtocolTest : public kesto_volume::KestoVolumeTest {
protected:
    void SetUp() override
    {
        // The base runs first here and last in TearDown, so the provider and the index are dropped
        // while the base still has its turn to come.
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        // The limit is process-wide, so it is set before each test and does not depend on what ran
        // earlier.
        OSKO_IDX_MAX_CLIP_NUM = 1200;
        IndexFile::clear();
    }
    void TearDown() override
    {
        // A test that leaves early through a failed ASSERT can still hold a provider. Left in
        // place, it would make the next test's createStreamWriter return KQE_VM_PROVIDER_EXISTS.
        destroyNRTMetaFileProvider();
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }

    // Makes a new object on each call, because the folder steps change an object's target path.
    // The defaults of 3 suit the rewrites and the new folders; the deletions below pass 2 and 2
    // instead.
    std::shared_ptr<ClipItem> clip(const std::wstring& id, OBase::WriteMode writeMode = 3, OBase::FILE_TYPE type = 3)
    {
        return std::make_shared<ClipItem>(widen(m_root), id, 1, writeMode, type);
    }

    // The M01.XML of clip C0001 of the index (UMID of clipXml(1), 59.94i) with the given duration,
    // as the stream writer stores it.
    static std::string m01(long long duration)
    {
        // The index text of a UMID leaves out its first 10 bytes, so these come from the recorded
        // clip's UMID and the other 22 are filled in from the 44 hex digits of the index: i = 0
        // puts digits 0 and 1 into byte 10, i = 21 puts digits 42 and 43 into byte 31.
        std::vector<unsigned char> umid = nrtfiletest::umid(0);
        const std::string hex = idxtest::umidText(1);
        for (std::size_t i = 0; i < 22; ++i)
            umid[10 + i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        auto mm = nrtfiletest::recordedClip(2);
        mm->setMaterialPackageUID(umid.data());
        mm->setFps(FpsType::FPS_5994I);
        mm->setDuration(duration);
        // The last entry of the time code table has to stand on the last frame counted from zero,
        // so a duration of 100 gives 99. The value is unsigned: a duration of 0 would wrap to a
        // huge number, so callers pass at least 1.
        mm->ltcChangeTable.back().frameCount = static_cast<std::uint64_t>(duration - 1);
        // The stream writer needs an object that names its target. This one has empty paths and
        // just the id C0001, so the text is made in memory without touching the volume under test.
        class Pathless : public OBase {
        public:
            Pathless() : OBase(L"", L"", 1, 0, 3, 1) { setTargetId(L"C0001"); }
        } target;
        NRTMetaFileProviderParameter parameter;
        parameter.base = &target;
        parameter.writeType = 3;
        NRTMetaFileProvider* provider = createNRTMetaFileProvider(parameter);
        EXPECT_NE(provider, nullptr);
        ClipNRTMetaStreamWriter writer;
        EXPECT_EQ(writer.create(*provider), 0u);
        EXPECT_EQ(writer.init(*mm), 0u);
        EXPECT_EQ(writer.store(), 0u);
        FileBuffer buffer;
        // The stored bytes are fetched into the local buffer before the writer and then the
        // provider are destroyed; the string returned is a copy of that buffer.
        writer.getImpl()->getFileBuffer(buffer);
        writer.destroy();
        // The provider has to be gone before the caller goes on: RewriteClipNRTMetaFile returns
        // KQE_VM_PROVIDER_EXISTS while one is held in this thread.
        destroyNRTMetaFileProvider();
        return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
    }

    // Sends the bytes through the public entry point, as a client of the volume manager would,
    // with a new clip object and a new buffer per call. Nothing is left over from a refused
    // attempt when the next one starts.
    NALOKQE::VolumeManagerStatus rewriteM01(const std::string& bytes)
    {
        auto buffer = std::make_shared<NALOKQE::DataBuffer>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                            bytes.size());
        return NALOKQE::RewriteClipNRTMetaFile(widen(m_root), L"C0001", clip(L"C0001"), buffer, 1);
    }
};

TEST_F(UpdateProtocolTest, ClipM01IsReplacedOnTheVolumeAndAWrongDurationChangesNothing)
{
    writeIndex({1, 2}, {});
    // A volume without a DISCMETA.XML gets one from a writer that goes on to change it.
    ASSERT_EQ(VolumeManagerImpl::writerRefusal(widen(m_root)), 0u);
    ASSERT_EQ(names("").count("DISCMETA.XML"), 0u);
    // Made before the snapshot below. The rewrite would otherwise add a DISCMETA.XML of its own
    // and the listing of KESTO could not be compared before and after.
    ASSERT_EQ(VolumeManagerImpl::writeNewDiscMeta(widen(m_root)), 0u);
    ASSERT_EQ(names("").count("DISCMETA.XML"), 1u);
    // The index gives clip C0001 a duration of 100, so 101 is wrong by a single frame and 100
    // agrees.
    const std::string wrong = m01(101);
    const std::string right = m01(100);
    ASSERT_FALSE(right.empty());
    const std::set<std::string> kestoBefore = names("");
    const std::string indexBefore = read("INDEX.XML");

    const NALOKQE::VolumeManagerStatus refused = rewriteM01(wrong);
    // The duration is compared with the index before the first change on the volume. That is why
    // the repair status stays 0 and the clip folder still holds just its SMI file.
    EXPECT_EQ(refused.result, KQE_REF_DURATION_DIFFERS);
    EXPECT_EQ(refused.repairStatus, 0);
    EXPECT_EQ(names("CLPR/C0001"), (std::set<std::string>{"C0001C01.SMI"}));
    EXPECT_EQ(names(""), kestoBefore);

    const NALOKQE::VolumeManagerStatus done = rewriteM01(right);
    EXPECT_EQ(done.result, 0u);
    EXPECT_EQ(done.repairStatus, 0);
    // The clip folder had no M01.XML until now, so the accepted rewrite adds the file. Its name is
    // the clip id followed by M01.XML.
    EXPECT_EQ(names("CLPR/C0001"), (std::set<std::string>{"C0001C01.SMI", "C0001M01.XML"}));
    EXPECT_NE(read("CLPR/C0001/C0001M01.XML").find("Duration value=\"100\""), std::string::npos)
        << read("CLPR/C0001/C0001M01.XML");
    // An M01.XML that agrees with the index gives no reason to write the index again, so its text
    // must be the same to the byte. The listing below shows that no temporary file stays in KESTO.
    EXPECT_EQ(read("INDEX.XML"), indexBefore);
    EXPECT_EQ(names(""), kestoBefore);
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
}

// Refuses the k-th block allocation of the same rewrite for k = 1, 2, 3 and so on, until k is
// larger than the number of allocations the rewrite makes and it succeeds. Each refusal must give
// the error, leave the old files and pass the volume check.
TEST_F(UpdateProtocolTest, ARefusedBlockAllocationInTheFlushLeavesAVolumeThatChecks)
{
    writeIndex({1}, {});
    const std::string right = m01(100);
    int failures = 0;
    for (int k = 1; k < 20; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        // The emulator's state is dropped together with the old configuration, so a round does not
        // start with what the round before left there.
        run("rm -f '" + m_root + "/.rvudf/state'");
        // Opening the stream empties the file, so one fail line is in force at a time. With k = 3
        // the first two allocations pass and the third is refused with 28.
        std::ofstream(m_root + "/.rvudf/volume.conf") << "fail=ADD_FILE_ALLOCATION:28@" << k << "\n";
        const NALOKQE::VolumeManagerStatus status = rewriteM01(right);
        // Checked before looking at the result, since the volume has to be sound after a refusal
        // as well as after a success.
        EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
        if (status.result == 0) {
            EXPECT_EQ(names("CLPR/C0001"), (std::set<std::string>{"C0001C01.SMI", "C0001M01.XML"}));
            break;
        }
        ++failures;
        // The low byte 0x1C is 28, the error number set in the configuration above: the caller
        // gets the cause of the failure and not the outcome of the repair.
        EXPECT_EQ(status.result, 0x8400001Cu);
        // Status 3 is the one value refused here, so a failure that needed no repair (0) passes as
        // well as one that was repaired.
        EXPECT_NE(status.repairStatus, 3);
        // The old state is back, which also gives the next round the same starting point.
        EXPECT_EQ(names("CLPR/C0001"), (std::set<std::string>{"C0001C01.SMI"}));
    }
    // Without this the test would pass even if the first rewrite succeeded and no refusal had ever
    // been tried.
    EXPECT_GE(failures, 1);
}

// A clip's duration that both files of the index give alike (100) while its own M01.XML gives 90:
// the check finds it pending, and the repair writes both files with 90, INDEX.BUP first. Stopped
// before any of its steps, the next repair comes to the same files.
TEST_F(UpdateProtocolTest, AValueBothIndexFilesGiveAlikeIsSettledFromTheClipsOwnMetadata)
{
    writeIndex({1}, {});
    const std::string meta = m01(90);
    ASSERT_FALSE(meta.empty());
    // Written straight into the folder, because the manager would refuse a duration of 90 against
    // an index that says 100. The temporary stream closes at the end of the statement, so the file
    // is complete before the copy below is taken.
    std::ofstream(m_kesto + "CLPR/C0001/C0001M01.XML", std::ios::binary) << meta;
    run("cp -a '" + m_kesto + "' '" + m_root + ".before'");
    // The folder is removed before the copy: cp would put the copy inside a KESTO folder that
    // still exists instead of replacing it.
    const auto restore = [this] { run("rm -rf '" + m_kesto + "' && cp -a '" + m_root + ".before' '" + m_kesto + "'"); };
    EXPECT_EQ(VolumeChecker(widen(m_root)).checkVolume(), VolumeChecker::CHECK_PENDING);
    const std::vector<std::wstring> lines = VolumeChecker(widen(m_root)).pairFilesToMend();
    // One line for the pair of index files, not one for each of them, since both give the same
    // value and it is the clip's own file that differs.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"both give clip C0001 dur=\"100\" (KESTO/CLPR/C0001/C0001M01.XML gives dur=\"90\")"),
              std::wstring::npos);
    const NALOKQE::VolumeManagerStatus repaired = NALOKQE::RepairVolume(widen(m_root), false);
    EXPECT_EQ(repaired.result, 0u);
    EXPECT_EQ(repaired.repairStatus, 2);
    // The result of the undisturbed repair becomes the yardstick: each interrupted run below has
    // to end with this same text in both files.
    const std::string settled = read("INDEX.XML");
    EXPECT_NE(settled.find("dur=\"90\""), std::string::npos) << settled;
    EXPECT_EQ(read("INDEX.BUP"), settled);
    // The clip's own file is the source of the value, so the repair reads it and leaves it as it
    // was.
    EXPECT_EQ(read("CLPR/C0001/C0001M01.XML"), meta);
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
    int k = 1;
    for (; k < 20; ++k) {
        SCOPED_TRACE("stopped before step " + std::to_string(k));
        restore();
        // The child inherits whatever is still buffered for output. Flushed now, it cannot come
        // out a second time from the child.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // The stop is set in the child alone, so the parent's repair below runs to its end.
            // The child leaves through _exit, which skips the exit handlers and static destructors
            // it shares by copy with the parent and keeps it from running on into the test.
            stopBeforeVolumeUpdateStep(k);
            ::_exit(NALOKQE::RepairVolume(widen(m_root), false).result == 0 ? 0 : 1);
        }
        int status = 0;
        // The parent waits before it repairs, so two processes do not work on the volume together.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_NE(NALOKQE::RepairVolume(widen(m_root), false).repairStatus, 3);
        EXPECT_EQ(read("INDEX.XML"), settled);
        EXPECT_EQ(read("INDEX.BUP"), settled);
        EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
        // A child killed by a signal was stopped before step k. One that exited by itself had
        // fewer than k steps, so there is nothing further to interrupt.
        if (!WIFSIGNALED(status))
            break;
    }
    // The loop breaks one past the last step: with two steps, k = 1 and k = 2 are killed and k = 3
    // ends normally. A k above 2 therefore shows that at least two steps were interrupted.
    EXPECT_GT(k, 2);
    run("rm -rf '" + m_root + ".before'");
}

TEST_F(UpdateProtocolTest, RepairOnFailureRunsOnlyAfterAChange)
{
    writeIndex({1, 2, 3}, {});
    VolumeManagerImpl manager(widen(m_root));
    // No step has changed the volume yet, so the failure code is handed back and no repair is
    // started: the status stays 0.
    EXPECT_EQ(manager.repairOnFailure(0x87000009), 0x87000009u);
    EXPECT_EQ(manager.repairStatus(), 0);
    // Renames the folder C0003 to $C0003. This is the change that makes a later failure call for a
    // repair.
    ASSERT_EQ(FolderUtil(manager, clip(L"C0003", 2, 2)).makeTempFolder(FolderUtil::MAKE_DELETE, L"C0003"), 0u);
    // A result of 0 at this point does not withdraw the need for a repair: the folder still has
    // its temporary name, as the next line confirms.
    manager.judgeRepairVolume(0, nullptr);
    EXPECT_TRUE(manager.isRepairOnFailure());
    // The repair runs inside this call, yet the caller gets the failure it passed in. Success or
    // failure of the repair is read from repairStatus, and the request is cleared so that it does
    // not run twice.
    EXPECT_EQ(manager.repairOnFailure(0x87000009), 0x87000009u);
    EXPECT_FALSE(manager.isRepairOnFailure());
    EXPECT_NE(manager.repairStatus(), 0);
    EXPECT_NE(manager.repairStatus(), 3);
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
}

TEST_F(UpdateProtocolTest, OnlyAWriteOnceMediumIsMarkedDirtyAndOncePerManager)
{
    writeIndex({1}, {});
    VolumeManagerImpl rewritable(widen(m_root));
    // On a rewritable medium the call succeeds without marking anything, and the mark stays
    // pending.
    EXPECT_EQ(rewritable.markVolumeDirty(nullptr), 0u);
    EXPECT_TRUE(rewritable.isMarkDirtyPending());
    EXPECT_NE(state()["dirty"], "1");

    std::ofstream(m_root + "/.rvudf/volume.conf", std::ios::trunc) << "medium_type=210\n";
    // A manager of its own for each medium, since whether the mark is pending is remembered per
    // manager.
    VolumeManagerImpl writeOnce(widen(m_root));
    // The policy is set before the mark and shows up in the emulator's state together with it.
    writeOnce.setFsFlushPolicy(1);
    EXPECT_EQ(writeOnce.markVolumeDirty(nullptr), 0u);
    EXPECT_FALSE(writeOnce.isMarkDirtyPending());
    EXPECT_EQ(state()["dirty"], "1");
    EXPECT_EQ(state()["flush_policy"], "1");
    // Removing the state wipes the mark on the emulated volume but not the manager's memory of it.
    // If the second call marked the volume again, dirty would be back at 1.
    run("rm -f '" + m_root + "/.rvudf/state'");
    EXPECT_EQ(writeOnce.markVolumeDirty(nullptr), 0u);
    EXPECT_NE(state()["dirty"], "1");

    std::ofstream(m_root + "/.rvudf/volume.conf", std::ios::trunc) << "medium_type=210\nfail=MARK_VOLUME_DIRTY:EIO\n";
    VolumeManagerImpl refused(widen(m_root));
    EXPECT_EQ(refused.markVolumeDirty(nullptr), 0x82000026u);
    // A mark that the medium refused does not count as made, so it is still pending after the
    // error.
    EXPECT_TRUE(refused.isMarkDirtyPending());
}

TEST_F(UpdateProtocolTest, DiscMetaOfAnotherVolumeIsRefused)
{
    writeIndex({1}, {});
    auto discMeta = [](const char* kestoId) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta "
                           "xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">"
                           "\n<KestoIdRef value=\"") +
               kestoId + "\"/>\n<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n<Description>d</Description>\n</DiscMeta>\n";
    };
    auto rewrite = [&](const std::string& text) {
        auto buffer = std::make_shared<NALOKQE::DataBuffer>(reinterpret_cast<const unsigned char*>(text.data()),
                                                            text.size());
        return NALOKQE::RewriteDiscMetaFile(widen(m_root), std::make_shared<OBase>(widen(m_root), L"", 1, 3, 1, 1),
                                            buffer);
    };
    // The id differs from the volume's in its last digit alone (E for F), so a comparison of just
    // the beginning would let it through.
    EXPECT_EQ(rewrite(discMeta("0123456789ABCDEF0123456789ABCDEE")).result, KQE_REF_KESTO_ID_DIFFERS);
    // The refused rewrite writes nothing, not even a new one for the index where there was none.
    EXPECT_EQ(names("").count("DISCMETA.XML"), 0u);
    // The same text with the volume's own id is accepted, which shows that the id was the reason
    // for the refusal.
    EXPECT_EQ(rewrite(discMeta("0123456789ABCDEF0123456789ABCDEF")).result, 0u);
    EXPECT_NE(read("DISCMETA.XML").find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos);
}

TEST_F(UpdateProtocolTest, AnEmptyAliasBufferStoresANewListForTheIndex)
{
    writeIndex({1}, {});
    ASSERT_EQ(names("").count("ALIAS.XML"), 0u);
    // An empty buffer stands for no list given. The manager then builds one that carries the id of
    // the index and stores the same text as ALIAS.XML and ALIAS.BUP.
    const NALOKQE::VolumeManagerStatus status = NALOKQE::RewriteAliasFile(
        widen(m_root), std::make_shared<OBase>(widen(m_root), L"", 1, 3, 0, 1), std::make_shared<NALOKQE::DataBuffer>());
    ASSERT_EQ(status.result, 0u);
    EXPECT_NE(read("ALIAS.XML").find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos) << read("ALIAS.XML");
    EXPECT_EQ(read("ALIAS.BUP"), read("ALIAS.XML"));
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
}

TEST_F(UpdateProtocolTest, OneProviderPerThreadAndAFailedAttachChangesNothing)
{
    writeIndex({1}, {});
    VolumeManagerImpl manager(widen(m_root));
    {
        // The provider belongs to the creator that made it and lives until the end of this block.
        // The second creator and the public entry point both meet it and are turned away, the
        // latter before its null buffer matters.
        NRTCreator first(manager);
        ASSERT_EQ(first.createStreamWriter(clip(L"C0001"), WRITE_TYPE_CLIP_NRT_META, NRT_WRITER_INDEX, L""), 0u);
        NRTCreator second(manager);
        EXPECT_EQ(second.createStreamWriter(clip(L"C0001"), WRITE_TYPE_CLIP_NRT_META, NRT_WRITER_INDEX, L""),
                  KQE_VM_PROVIDER_EXISTS);
        EXPECT_EQ(NALOKQE::RewriteClipNRTMetaFile(widen(m_root), L"C0001", clip(L"C0001"), nullptr, 1).result,
                  KQE_VM_PROVIDER_EXISTS);
    }
    // The first creator's end frees the provider.
    const std::set<std::string> before = names("CLPR");
    {
        NRTCreator creator(manager);
        // A clip deletion has no edit-list writer.
        EXPECT_NE(creator.createStreamWriter(clip(L"C0001", 2, 2), WRITE_TYPE_DELETE_CLIP,
                                             NRT_WRITER_INDEX | NRT_WRITER_EDITLIST, L""),
                  0u);
        EXPECT_NE(creator.getIndex(), nullptr);
    }
    {
        // An id that is no folder name builds no object and no provider: the object's status returns.
        NRTCreator creator(manager);
        ClipTableInfo table(widen(m_kesto).c_str());
        EXPECT_EQ(creator.create(table, widen(m_root), L"../C0001", WRITE_TYPE_RENAME_CLIP, NRT_WRITER_INDEX, L""),
                  OClip::KQE_OCONTENTS_NAME);
        EXPECT_EQ(creator.getProvider(), nullptr);
    }
    // None of the refused attempts took a folder step, so the manager sees nothing to repair and
    // the clip folders are as before.
    EXPECT_FALSE(manager.isRepairOnFailure());
    EXPECT_EQ(names("CLPR"), before);
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
}

TEST_F(UpdateProtocolTest, FolderStepsNameTheTemporaryFolders)
{
    writeIndex({1, 2}, {});
    // An empty name stands for the object's own id, here C0001; a given name replaces it. MAKE_NEW
    // therefore gives ~C0001, and MAKE_DELETE with C0002 gives $C0002.
    struct Case {
        FolderUtil::MakeType type;
        const wchar_t* name;
        const char* folder;
    };
    const Case cases[] = {
        {FolderUtil::MAKE_NEW, L"", "~C0001"},
        {FolderUtil::MAKE_DELETE, L"C0002", "$C0002"},
        {FolderUtil::MAKE_UPDATE, L"", "$~C0001"},
        {FolderUtil::MAKE_NEW_USER_META, L"C0002", "~1C0002"},
        {FolderUtil::MAKE_DELETE_USER_META, L"C0002", "$1C0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // With a new manager in each round the repair flag checked below can come only from this
        // round's step.
        VolumeManagerImpl manager(widen(m_root));
        auto object = clip(L"C0001");
        FolderUtil folders(manager, object);
        ASSERT_EQ(folders.makeTempFolder(c.type, c.name), 0u);
        EXPECT_TRUE(manager.isRepairOnFailure());
        EXPECT_EQ(names("CLPR").count(c.folder), 1u);
        // The object follows its folder to the temporary name, so files written through it from
        // now on land there.
        EXPECT_EQ(object->getTargetFolderPath(), widen(m_kesto + "CLPR/" + c.folder + "/"));
        // Back to its name (a new folder to the target id's, which exists: it is removed instead).
        if (c.type == FolderUtil::MAKE_NEW) {
            EXPECT_TRUE(folders.deleteFolderFile());
        } else {
            // The single quotes matter: without them the shell would expand $C0002 and $1C0002 and
            // move something else.
            run("mv '" + m_kesto + "CLPR/" + c.folder + "' '" + m_kesto + "CLPR/" +
                (c.type == FolderUtil::MAKE_UPDATE ? "C0001" : "C0002") + "'");
        }
        EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002"}));
    }

    // A new folder that exists already is reused; a folder that is not there is a failure.
    VolumeManagerImpl manager(widen(m_root));
    run("mkdir '" + m_kesto + "CLPR/~C0001'");
    EXPECT_EQ(FolderUtil(manager, clip(L"C0001")).makeTempFolder(FolderUtil::MAKE_NEW, L""), 0u);
    run("rmdir '" + m_kesto + "CLPR/~C0001'");
    // The manager used before may already have recorded a change, so the failing steps get one
    // that has seen none.
    VolumeManagerImpl untouched(widen(m_root));
    EXPECT_EQ(FolderUtil(untouched, clip(L"C0001")).makeTempFolder(FolderUtil::MAKE_DELETE, L"C0009"),
              KQE_VM_FOLDER_STEP);
    EXPECT_EQ(FolderUtil(untouched, clip(L"C0001")).makeTempFolder(FolderUtil::MAKE_DELETE, L"../C0001"),
              KQE_VM_FOLDER_STEP);
    // A step that failed changed nothing, so it must not ask for a repair.
    EXPECT_FALSE(untouched.isRepairOnFailure());
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002"}));
}

TEST_F(UpdateProtocolTest, RenameFolderFileRenamesTheFilesOfTheOldIdOnly)
{
    writeIndex({1}, {});
    file("CLPR/C0001/C0001M01.XML");
    file("CLPR/C0001/C0001A01.MXF");
    // Two names that must survive the rename: one without the id, and one that holds C0001 but
    // does not begin with it.
    file("CLPR/C0001/OTHER.BIN");
    file("CLPR/C0001/XC0001.BIN");
    VolumeManagerImpl manager(widen(m_root));
    auto object = clip(L"C0001");
    FolderUtil folders(manager, object);
    // The rename is the second half of a move: the folder goes from C0001 to $C0001 here and from
    // there to C0003, with the ids in its file names changed on the way.
    ASSERT_EQ(folders.makeTempFolder(FolderUtil::MAKE_DELETE, L"C0001"), 0u);
    ASSERT_TRUE(folders.renameFolderFile(widen(m_kesto + "CLPR/"), L"C0001", L"C0003"));
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0003"}));
    EXPECT_EQ(names("CLPR/C0003"), (std::set<std::string>{"C0003A01.MXF", "C0003C01.SMI", "C0003M01.XML",
                                                          "OTHER.BIN", "XC0001.BIN"}));
    // A file made without a text holds its own relative path, so the old path as content proves
    // that the file was renamed and not written again.
    EXPECT_EQ(read("CLPR/C0003/C0003M01.XML"), "CLPR/C0001/C0001M01.XML");
}

TEST_F(UpdateProtocolTest, CheckVolumeMapsTheCheckerStates)
{
    writeIndex({1, 2, 3}, {});
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);
    // A $ folder is what a deletion leaves when it stops half way, so the check reports an
    // interrupted update. It does not repair, hence the repair status of 0.
    run("mv '" + m_kesto + "CLPR/C0003' '" + m_kesto + "CLPR/$C0003'");
    const NALOKQE::VolumeManagerStatus interrupted = NALOKQE::CheckVolume(widen(m_root));
    EXPECT_EQ(interrupted.result, 0x87000004u);
    EXPECT_EQ(interrupted.repairStatus, 0);
    run("mv '" + m_kesto + "CLPR/$C0003' '" + m_kesto + "CLPR/C0003'");
    // A clip folder that the index does not list gets a code of its own, different from that of an
    // interrupted update.
    file("CLPR/C0004/C0004C01.SMI");
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0x87000005u);
    // A clip folder that is gone is made again by the repair; a file in its place is not.
    run("rm -r '" + m_kesto + "CLPR'");
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0x87000004u);
    run("touch '" + m_kesto + "CLPR'");
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0x87000006u);
}

TEST_F(UpdateProtocolTest, RepairVolumeAndTheCreationSettings)
{
    // A path that cannot be opened is reported before a repair begins, so the repair status
    // remains 0.
    const NALOKQE::VolumeManagerStatus unopened = NALOKQE::RepairVolume(L"/nonexistent/volume", true);
    EXPECT_EQ(unopened.result, 0x87000026u);
    EXPECT_EQ(unopened.repairStatus, 0);

    writeIndex({1, 2, 3}, {});
    run("mv '" + m_kesto + "CLPR/C0003' '" + m_kesto + "CLPR/$C0003'");
    const NALOKQE::VolumeManagerStatus repaired = NALOKQE::RepairVolume(widen(m_root), false);
    EXPECT_EQ(repaired.result, 0u);
    // A status other than 0 tells the caller that the repair did change something, though the
    // result is 0.
    EXPECT_NE(repaired.repairStatus, 0);
    EXPECT_EQ(NALOKQE::CheckVolume(widen(m_root)).result, 0u);

    Volume_Param param{};
    param.maxWriteRetry = 7;
    param.osko23Mode = true;
    param.refOP = 3;
    Media_Param_ media{};
    media.driveType = 5;
    media.mediumType = 'W';
    EXPECT_EQ(NALOKQE::CreateVolume(widen(m_root), param, media).result, 0u);
    // The settings are looked up with a folder inside the volume while they were given for its
    // root: a path below the root finds them too.
    const VolumeSettings given = VolumeSettings::of(widen(m_kesto + "CLPR"));
    EXPECT_TRUE(given.creating);
    EXPECT_TRUE(given.osko23Mode);
    EXPECT_EQ(given.driveType, 5);
    EXPECT_EQ(given.maxWriteRetryR, 7);
    EXPECT_EQ(given.refOP, 3);
    // The second call replaces the settings of the first. With this medium type the requested
    // osko23Mode is not taken over, although param still asks for it.
    media.mediumType = 'X';
    NALOKQE::CreateVolume(widen(m_root), param, media);
    EXPECT_FALSE(VolumeSettings::of(widen(m_root)).osko23Mode);
    // The settings count as those of a creation until this call ends it.
    NALOKQE::CreateVolumeEnd(widen(m_root));
    EXPECT_FALSE(VolumeSettings::of(widen(m_root)).creating);
}

TEST_F(UpdateProtocolTest, RecordableTimeWithoutInfosIsThatOf25p)
{
    // Two data zones of 600,000 blocks.
    run("rm -f '" + m_root + "/.rvudf/state'");
    std::ofstream(m_root + "/.rvudf/volume.conf") << "zones=3\nzone1_blocks=600000\nzone2_blocks=600000\n";
    writeIndex({}, {});
    // Both results start at -1, so a call that returned 0 without filling them in would be
    // noticed.
    int seconds = -1;
    long long bytes = -1;
    const NALOKQE::VolumeManagerStatus status =
        NALOKQE::GetRecordableTime(widen(m_root), {}, K1UTILITY::CALC_BASE_VIDEO_FORMAT_0, 0, seconds, bytes);
    ASSERT_EQ(status.result, 0u);
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(bytes % 2048, 0);

    // The same codec at 25p through the calculator.
    CalcRecordableFrameNoIndex calculator(widen(m_kesto), 0);
    // The rate has to be set before the frames are asked for. The manager got an empty list of
    // infos and must come to the same seconds as this explicit 25p calculation.
    calculator.setFpsForMaxRecordable(FpsType::FPS_25P);
    CalcRecordableFrame::CodecSpecificInfo info = *CalcRecordableFrame::CodecSpecificInfo::fromOperatingPointType(0);
    int frames = 0;
    int expected = -1;
    ASSERT_EQ(calculator.getRecordableFrame(frames, expected, 0, &info), 0u);
    EXPECT_EQ(seconds, expected);

    // The value 5 is forced into the enumeration by a cast and has to be refused with the same
    // code that the calculator gives for a missing parameter below.
    EXPECT_EQ(NALOKQE::GetRecordableTime(widen(m_root), {}, static_cast<K1UTILITY::CalcBaseVideoFormat>(5), 0,
                                         seconds, bytes).result,
              0x87000024u);
    int noInfo = 0;
    EXPECT_EQ(calculator.setUpParameter(nullptr, noInfo), 0x87000024u);
}

} // namespace

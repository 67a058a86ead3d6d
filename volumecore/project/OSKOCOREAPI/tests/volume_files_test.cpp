// File handles through the volume API on a recorded volume: the share rules between readers and
// writers, the general-file limit, user-data files served by the writer, delete on close, and the
// report of a failed close on the process-local notification centre.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <platform/notification.h>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/OSKOVolumeAPI.h>

#include "../VolumeHandleTesting.h"

#include "volume_api_fixture.h"

namespace {

using namespace volume_api_test;

class VolumeFilesTest : public VolumeApiTest {};

TEST_F(VolumeFilesTest, ClipWriteOpenTakesOverSharingReadersOfMediapro)
{
    const struct {
        // Only 7 gives way to the clip writer; 1 and 3 both lack bit 0x4, so those readers block
        // it.
        std::uint32_t share;
        bool opens;
    } cases[] = {{1, false}, {3, false}, {7, true}}; // last: the empty recording's close may mark the volume
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        const OSKO_HANDLE reader = open(L"/MEDIAPRO.XML", kRead, c.share, kOpenExisting);
        ASSERT_NE(reader, -1) << why();
        // The reader is on the media profile, not on this clip: opening a clip for writing also
        // depends on who is reading that file.
        const OSKO_HANDLE writer = open(L"/Clip/C0100.MXF", kWrite, 0, 1);
        char byte = 0;
        std::uint32_t got = 0;
        std::wstring path;
        if (c.opens) {
            ASSERT_NE(writer, -1) << why();
            // The reader was taken over: its handle is still known and still reports its path, but
            // reads fail with -3011. It has to be closed like any other, and that close succeeds.
            EXPECT_FALSE(api().readFile(reader, &byte, 1, &got, path));
            EXPECT_EQ(VolumeHandle::getLastError(), -3011);
            EXPECT_EQ(path, L"/MEDIAPRO.XML");
            EXPECT_TRUE(close(reader));
            // Nothing was recorded: the close fails, the clip is not listed.
            close(writer);
        } else {
            EXPECT_EQ(writer, -1);
            EXPECT_EQ(VolumeHandle::getLastError(), -8);
            // A refused writer must leave the reader as it was, so it can still read.
            EXPECT_TRUE(api().readFile(reader, &byte, 1, &got, path));
            EXPECT_TRUE(close(reader));
        }
    }
}

TEST_F(VolumeFilesTest, WriteOpensRefusedByOtherOpenFiles)
{
    // A reader of a clip's NRT metadata that does not share writing and deleting refuses the
    // metadata's write with -3010 and the clip's with -8.
    const OSKO_HANDLE metadata = open(L"/Clip/C0001M01.XML", kRead, 1, kOpenExisting);
    ASSERT_NE(metadata, -1) << why();
    EXPECT_EQ(open(L"/Clip/C0001M01.XML", kWrite, 0, kOpenExisting), -1);
    EXPECT_EQ(VolumeHandle::getLastError(), -3010);
    // The metadata reader blocks its clip too, although the clip itself is not open. The code
    // tells the cases apart: -3010 when the file itself is in use, -8 when a related file is.
    EXPECT_EQ(open(L"/Clip/C0001.MXF", kWrite, 0, 1), -1);
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
    EXPECT_TRUE(close(metadata));

    // The other direction: a user-data or general file open for writing refuses its own read open
    // with -3010; once closed it opens for reading.
    for (const wchar_t* path : {L"/USERDATA/u.txt", L"/GENERAL/g.txt"}) {
        SCOPED_TRACE(std::string(path, path + std::wcslen(path)));
        // Neither file is on the volume yet; opening with kOpenAlways creates it, which is what
        // lets the later read open with kOpenExisting succeed.
        const OSKO_HANDLE writer = open(path, kWrite, 0, kOpenAlways);
        ASSERT_NE(writer, -1) << why();
        // The reader shares everything with 7 and is still refused, so it is the open writer that
        // decides here, not the share mode of the new open.
        EXPECT_EQ(open(path, kRead, 7, kOpenExisting), -1);
        EXPECT_EQ(VolumeHandle::getLastError(), -3010);
        EXPECT_TRUE(close(writer));
        const OSKO_HANDLE reader = open(path, kRead, 7, kOpenExisting);
        EXPECT_NE(reader, -1) << why();
        EXPECT_TRUE(close(reader));
    }

    // Kinds that are never written, a bad disposition, and a read without read access.
    const struct {
        const wchar_t* path;
        std::uint32_t access;
        std::uint32_t disposition;
        long error;
    } cases[] = {
        {L"/INDEX.XML", kWrite, kOpenExisting, -3005},
        {L"/MEDIAPRO.XML", kWrite, kOpenExisting, -3005},
        {L"/ALIAS.XML", kWrite, kOpenExisting, -3005},
        {L"/DISCMETA.XML", kWrite, 1, -5},
        {L"/Clip/C0001M01.XML", 0, kOpenExisting, -5},
        {L"/Nowhere/x.txt", kRead, kOpenExisting, -9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        // Each row breaks one rule: the first three files refuse writing with -3005, a wrong
        // disposition or missing read access gives -5, and a folder that is no part of the volume
        // gives -9.
        EXPECT_EQ(open(c.path, c.access, 0, c.disposition), -1);
        EXPECT_EQ(VolumeHandle::getLastError(), c.error);
    }
}

TEST_F(VolumeFilesTest, AtMostThreeGeneralFilesAreWrittenAtOnce)
{
    // The handles are kept open until the loop at the end, because the limit counts files being
    // written at the same moment.
    std::vector<OSKO_HANDLE> handles;
    for (const wchar_t* path : {L"/GENERAL/a.txt", L"/GENERAL/b.txt", L"/GENERAL/c.txt"}) {
        handles.push_back(open(path, kWrite, 0, kOpenAlways));
        ASSERT_NE(handles.back(), -1) << why();
    }
    // The fourth general file fails with -3010 for the limit, while a user-data file fails with -8
    // because another kind is being written.
    EXPECT_EQ(open(L"/GENERAL/d.txt", kWrite, 0, kOpenAlways), -1);
    EXPECT_EQ(VolumeHandle::getLastError(), -3010);
    // While a general file is written, no other kind is.
    EXPECT_EQ(open(L"/USERDATA/u.txt", kWrite, 0, kOpenAlways), -1);
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
    for (OSKO_HANDLE handle : handles)
        EXPECT_TRUE(close(handle));
    // The name that was refused now opens, so the limit depends on open writers and not on how
    // many files were written before.
    const OSKO_HANDLE fourth = open(L"/GENERAL/d.txt", kWrite, 0, kOpenAlways);
    EXPECT_NE(fourth, -1);
    EXPECT_TRUE(close(fourth));
    // Both folder names are accepted; the test only requires that the file reached the disk under
    // one of them.
    EXPECT_TRUE(fs::exists(m_root / "Dummies" / "d.txt") || fs::exists(m_root / "General" / "d.txt"));
}

TEST_F(VolumeFilesTest, UserDataFileWrittenReadBackAndDeletedOnClose)
{
    const OSKO_HANDLE writer = open(L"/USERDATA/notes.txt", kWrite, 0, kOpenAlways);
    ASSERT_NE(writer, -1) << why();
    std::uint32_t written = 0;
    EXPECT_TRUE(api().writeFile(writer, "hello", 5, &written));
    EXPECT_EQ(written, 5u);
    // Opened without delete access: no delete on close.
    EXPECT_FALSE(api().deleteFileWithHandle(writer));
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
    // The refused delete must leave the writer open and the file in place: this close succeeds and
    // "hello" is read back below.
    EXPECT_TRUE(close(writer));

    // Opening for reading with "open always" goes to the writer, and the handle is readable.
    const OSKO_HANDLE reader = open(L"/USERDATA/notes.txt", kRead, 0, kOpenAlways);
    ASSERT_NE(reader, -1) << why();
    // Starting from false means the value seen below can only have come from the call. The result
    // pointer is optional, as the null call shows.
    OSKO_BOOL readable = OSKO_FALSE;
    EXPECT_TRUE(api().isReadableHandle(reader, &readable));
    EXPECT_TRUE(readable);
    EXPECT_TRUE(api().isReadableHandle(reader, nullptr));
    char text[16] = {};
    std::uint32_t got = 0;
    std::wstring path;
    EXPECT_TRUE(api().readFile(reader, text, sizeof text, &got, path));
    // The string is built from the returned count, so bytes beyond the five that were read would
    // not be compared.
    EXPECT_EQ(std::string(text, got), "hello");
    EXPECT_TRUE(close(reader));

    // The extra access bit is the delete right that the first writer lacked, and without which
    // deleteFileWithHandle fails.
    const OSKO_HANDLE doomed = open(L"/USERDATA/notes.txt", kWrite | 0x00010000u, 0, kOpenExisting);
    ASSERT_NE(doomed, -1) << why();
    // This only marks the file. The handle stays open but takes no more writes, and the file is
    // gone from the listing once it has been closed.
    EXPECT_TRUE(api().deleteFileWithHandle(doomed));
    EXPECT_FALSE(api().writeFile(doomed, "x", 1, &written));
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
    EXPECT_TRUE(close(doomed));
    EXPECT_EQ(list(L"/USERDATA/*").count(L"notes.txt"), 0u);
}

TEST_F(VolumeFilesTest, CreateAlwaysMakesAMissingFreeAreaFileAndEmptiesAnExistingOne)
{
    for (const wchar_t* path : {L"/USERDATA/fresh.txt", L"/GENERAL/fresh.txt"}) {
        SCOPED_TRACE(std::string(path, path + std::wcslen(path)));
        // The first pass creates the file and the second empties it. The second text is shorter on
        // purpose: without the emptying, "ab" over "hello" would read back as "abllo".
        for (const char* text : {"hello", "ab"}) {
            const OSKO_HANDLE writer = open(path, kWrite, 0, kCreateAlways);
            ASSERT_NE(writer, -1) << why();
            // The size starts at -1, so the 0 checked below shows that the call filled it in.
            std::int64_t size = -1;
            EXPECT_TRUE(api().getFileSize(writer, &size));
            EXPECT_EQ(size, 0);
            std::uint32_t written = 0;
            EXPECT_TRUE(api().writeFile(writer, text, static_cast<std::uint32_t>(std::strlen(text)), &written));
            EXPECT_TRUE(close(writer));
        }
        const OSKO_HANDLE reader = open(path, kRead, 0, kOpenAlways);
        ASSERT_NE(reader, -1) << why();
        char text[16] = {};
        std::uint32_t got = 0;
        std::wstring name;
        EXPECT_TRUE(api().readFile(reader, text, sizeof text, &got, name));
        EXPECT_EQ(std::string(text, got), "ab");
        EXPECT_TRUE(close(reader));
    }
}

TEST_F(VolumeFilesTest, HandleOperationsRefuseUnknownAndWrongKindHandles)
{
    // The log type starts out set, so the 0 expected after the failed close shows that closeHandle
    // resets it even for an unknown handle.
    OSKOCOREAPI_LOG::OpenTypeForLog log{OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_CREATING};
    OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
    EXPECT_FALSE(api().closeHandle(999, log, truncate));
    EXPECT_EQ(VolumeHandle::getLastError(), -4);
    EXPECT_EQ(log.type, 0);

    _OSKO_FIND_DATA data{};
    const OSKO_HANDLE search = api().findFirstFile(0, L"/Clip/*", &data);
    ASSERT_NE(search, -1) << why();
    // Search handles come from findFirstFile and belong to findClose. closeHandle refuses one with
    // the same -4 as an unknown number and leaves it open, so findClose still works afterwards.
    EXPECT_FALSE(api().closeHandle(search, log, truncate));
    EXPECT_EQ(VolumeHandle::getLastError(), -4);
    EXPECT_TRUE(api().findClose(search));

    const OSKO_HANDLE clip = open(L"/Clip/C0001M01.XML", kRead, 7, kOpenExisting);
    ASSERT_NE(clip, -1) << why();
    // The handle is valid but was opened for reading, so changing the file fails with -6 rather
    // than -4.
    EXPECT_FALSE(api().setEndOfFile(clip));
    EXPECT_EQ(VolumeHandle::getLastError(), -6);
    EXPECT_FALSE(api().setFileTime(clip, 0, 0, 0));
    EXPECT_EQ(VolumeHandle::getLastError(), -6);
    EXPECT_TRUE(close(clip));
    // The number is stale after the close and is treated like one that never existed, even though
    // the size pointer is null as well.
    EXPECT_FALSE(api().getFileSize(clip, nullptr));
    EXPECT_EQ(VolumeHandle::getLastError(), -4);
}

TEST_F(VolumeFilesTest, FailedCloseAfterAWriteIsPostedOnlyInsideTheProcess)
{
    std::vector<std::map<std::string, std::string>> posted;
    // The observer keeps a reference to posted, so it must be removed before that vector goes out
    // of scope.
    const int observer = platform::addNotificationObserver(
        [&posted](const std::string& name, const platform::NotificationInfo& info) {
            // Other notifications may pass through the same centre; only the error one is counted.
            if (name == "UserAgentErrorNotification")
                posted.push_back(info);
        });
    // A clip MXF stream that is no stream: the recording's close fails.
    const OSKO_HANDLE writer = open(L"/Clip/C0100.MXF", kWrite, 0, 1);
    ASSERT_NE(writer, -1) << why();
    std::uint32_t written = 0;
    // The result of the write is left unchecked, since the test is about the close: the bytes
    // cannot be finished as a recording, so the close has to fail.
    api().writeFile(writer, "not an MXF stream", 17, &written);
    EXPECT_FALSE(close(writer));
    platform::removeNotificationObserver(observer);
    // Exactly one report is expected for one failed close. The assertion also guards the indexing
    // that follows.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["ErrorKind"], "FileCloseError");
    EXPECT_EQ(posted[0]["FilePath"], "/Clip/C0100.MXF");
    EXPECT_EQ(posted[0]["RootPath"], m_root.string());
}

// A clip writer that takes every byte and reports at its close that the duration limit cut the
// recording short.
class DurationFullClipWriter : public WriterFile {
public:
    // Has the signature of the clip writer factory, so it can stand in for the real one. create()
    // on the base class leads to createImpl below.
    static WriterFileResult make(WriterVolume*, const FileNameManage& path, _OSKO_UMID_MODE)
    {
        std::unique_ptr<WriterFile> file(new DurationFullClipWriter);
        // The status is taken first because the next statement moves the file away.
        const WriterStatus status = file->create(path);
        return WriterFileResult(std::move(file), status);
    }

protected:
    WriterStatus createImpl(const FileNameManage&) override
    {
        return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
    }
    // Reports the full length as written, so the caller sees no short write and the cut shows up
    // only at the close.
    WriterStatus writeFileImpl(const void*, std::uint32_t length, std::uint32_t* written) override
    {
        *written = length;
        return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
    }
    // The status is OK and only the truncate value tells of the cut, which is why the close can
    // succeed and still be reported.
    WriterStatus closeImpl() override { return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_DURATION); }
};

TEST_F(VolumeFilesTest, CutShortRecordingIsLoggedAndPostedAsTruncate)
{
    std::vector<std::string> lines;
    OSKOLogger::setLoggerCallBack([&lines](std::string line) { lines.push_back(std::move(line)); });
    std::vector<std::map<std::string, std::string>> posted;
    const int observer = platform::addNotificationObserver(
        [&posted](const std::string& name, const platform::NotificationInfo& info) {
            if (name == "UserAgentErrorNotification")
                posted.push_back(info);
        });
    // The replacement is needed only while the clip is opened. It is removed before the assertion,
    // so a failed open cannot leave it in place for later tests.
    VolumeHandleTesting::setClipWriterFactory(&DurationFullClipWriter::make);
    // The test goes through the OSKOAPI_ functions, because the fixture's close() would drop the
    // truncate status it is about.
    const OSKO_HANDLE writer = OSKOAPI_CreateFile(0, L"/Clip/C0100.MXF", kWrite, 0, nullptr, 1, 0, nullptr);
    VolumeHandleTesting::setClipWriterFactory(nullptr);
    ASSERT_NE(writer, -1) << why();
    std::uint32_t written = 0;
    EXPECT_TRUE(OSKOAPI_WriteFile(writer, "frames", 6, &written));
    // The close returns true: a recording cut at the duration limit is a finished file, so the
    // posted kind is "Truncate" and not "FileCloseError".
    EXPECT_TRUE(OSKOAPI_CloseHandle(writer));
    // Both callbacks refer to local vectors, so they are detached before the first assertion that
    // could end the test early.
    platform::removeNotificationObserver(observer);
    OSKOLogger::setLoggerCallBack(nullptr);

    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["ErrorKind"], "Truncate");
    EXPECT_EQ(posted[0]["FilePath"], "/Clip/C0100.MXF");
    const std::string stopped = "Stopped halfway through writing the file. Reason: Duration Full";
    // The text is searched for anywhere in a line, since the log line may hold more than this
    // sentence.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(stopped) != std::string::npos; }));
}

// A writer open that reports a completed repair keeps no file: the open fails with its code.
WriterFileResult repairedClipWriter(WriterVolume*, const FileNameManage&, _OSKO_UMID_MODE)
{
    // A null file next to a repair status is the combination under test: the caller must look at
    // the file as well as the status.
    return WriterFileResult(nullptr, WriterStatus(0x8200001Bu, WriterStatus::STATUS_REPAIR_NEW));
}

TEST_F(VolumeFilesTest, WriterOpenWithoutAFileGivesNoHandle)
{
    VolumeHandleTesting::setClipWriterFactory(&repairedClipWriter);
    const OSKO_HANDLE writer = open(L"/Clip/C0100.MXF", kWrite, 0, 1);
    // The factory is reset right after the open, so the second clip below is opened by the regular
    // writer.
    VolumeHandleTesting::setClipWriterFactory(nullptr);
    EXPECT_EQ(writer, -1);
    // The last error holds the API's own code, -1300, while the writer's code survives only in the
    // message, as hexadecimal.
    EXPECT_EQ(VolumeHandle::getLastError(), -1300);
    EXPECT_EQ(std::wstring(VolumeHandle::m_lastErrorMessage), L"File read error. (0x8200001B)");
    // Nothing is left open: the next clip opens.
    const OSKO_HANDLE next = open(L"/Clip/C0101.MXF", kWrite, 0, 1);
    EXPECT_NE(next, -1) << why();
    // The result is not checked: nothing was written to this clip, and closing an empty recording
    // fails.
    close(next);
}

} // namespace

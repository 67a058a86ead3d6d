// The handle table and the open-file table of the volume API.
#include <OSKOCOREAPI/HandleControl.h>
#include <OSKOCOREAPI/OpenFileControl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using OpenFileStruct = OpenFileControl::OpenFileStruct;
constexpr auto kRead = OpenFileControl::OPEN_READ;
constexpr auto kWrite = OpenFileControl::OPEN_WRITE;

std::shared_ptr<FileNameManage> name(const wchar_t* path, bool alias = false)
{
    return std::make_shared<FileNameManage>(path, alias);
}

// Opens path through a new handle as the open operations do: the handle records its entry.
struct Opener {
    HandleControl handles;
    OpenFileControl files;

    explicit Opener(bool alias = false) : files(alias) {}

    // The share mode is set before the entry is added, so a handle is complete by the time the
    // open-file table can see it. The returned pointer belongs to the handle table; tests do not
    // delete it.
    HandleStruct* open(OpenFileControl::OpenType type, const std::shared_ptr<FileNameManage>& file,
                       std::uint32_t share = 0x7)
    {
        HandleStruct* handle = handles.createHandle().second;
        handle->m_shareMode = share;
        handle->m_openFile = files.addOpenFile(type, file, handle);
        return handle;
    }

    void close(OpenFileControl::OpenType type, HandleStruct* handle)
    {
        // decrement takes the handle off the entry and returns true when no reader or writer is
        // left; only then may the entry be given back. The handle itself stays in handles and its
        // m_openFile is not reset, so a test must not follow that pointer after closing the last
        // handle of a table entry.
        if (handle->m_openFile->decrement(type, handle))
            files.delOpenFile(handle->m_openFile);
    }
};

} // namespace

TEST(HandleControl, NumbersAreNeverReused)
{
    HandleControl handles;
    const auto first = handles.createHandle();
    EXPECT_EQ(first.first, 1);
    EXPECT_EQ(handles.createHandle().first, 2);
    EXPECT_FALSE(first.second->m_innerClosed);
    EXPECT_TRUE(first.second->m_savedMessage.empty());
    EXPECT_EQ(handles.getHandle(1), first.second);
    handles.deleteHandle(1);
    // Number 77 was never handed out. Deleting it is harmless and does not disturb the count: the
    // next handle is 3, not 1 again and not 78.
    handles.deleteHandle(77);
    EXPECT_EQ(handles.getHandle(1), nullptr);
    EXPECT_EQ(handles.createHandle().first, 3);
}

TEST(OpenFileControl, Hashes)
{
    // The arbitrary hash covers the id below the folder, here "AB": 'A' gives 65, then 17 * 65 +
    // 66 = 1171. In the wrapping case further down, 17 * 0xffffffff leaves 0xffffffef modulo 2^32,
    // and adding the last character gives 0xfffffff0.
    EXPECT_EQ(OpenFileControl::hashArbitrary(*name(L"/USERDATA/AB")), 1171u);
    // The canonical hash of a clip name is its number, so C0513 gives 513. A name without such a
    // number, like the alias name x or the empty name, falls back to 0.
    EXPECT_EQ(OpenFileControl::hashCanonical(*name(L"/Clip/C0001.MXF")), 1u);
    EXPECT_EQ(OpenFileControl::hashCanonical(*name(L"/Clip/C0513.MXF")), 513u);
    EXPECT_EQ(OpenFileControl::hashCanonical(*name(L"/Clip/x.MXF", true)), 0u);
    EXPECT_EQ(OpenFileControl::hashCanonical(FileNameManage(L"", false)), 0u);
    // 17 * h + c wraps modulo 2^32.
    EXPECT_EQ(OpenFileControl::hashArbitrary(*name(L"/USERDATA/\xffffffff\x1")), 0xffffffefu + 1u);
}

// C0001 and C0513 share bucket 1: the chain must stay whole when entries come and go in any order.
TEST(OpenFileControl, BucketChainsStayWhole)
{
    Opener opener;
    const auto c1 = name(L"/Clip/C0001.MXF");
    const auto c513 = name(L"/Clip/C0513.MXF");
    // C1025 lands in the same bucket too, since 1, 513 and 1025 are 512 apart. The three opens
    // therefore build one chain in the order C0001, C0513, C1025.
    const auto c1025 = name(L"/Clip/C1025.MXF");
    HandleStruct* h1 = opener.open(kRead, c1);
    HandleStruct* h513 = opener.open(kRead, c513);
    HandleStruct* h1025 = opener.open(kRead, c1025);
    EXPECT_NE(h1->m_openFile, h513->m_openFile);

    // This takes out the middle of the chain. C0001 must afterwards link straight to C1025, or the
    // last lookup below would lose it.
    opener.close(kRead, h513);
    const OpenFileStruct* fixed = nullptr;
    const OpenFileControl::HashTabel* table = nullptr;
    // getTable fills one of its two outputs: a hash table for kinds with many files, a fixed entry
    // for a root file. Clips come back as a table, and fixed stays null.
    opener.files.getTable(FileNameManage::TYPE_CLIP, fixed, table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(fixed, nullptr);
    EXPECT_EQ(table->find(*c513), nullptr);
    EXPECT_EQ(table->find(*c1), h1->m_openFile);
    EXPECT_EQ(table->find(*c1025), h1025->m_openFile);

    // Now the head goes, so the bucket itself has to point at C1025.
    opener.close(kRead, h1);
    EXPECT_EQ(table->find(*c1025), h1025->m_openFile);
    // The reopened C0513 is appended behind C1025. Closing C1025 then removes the head once more,
    // this time with a successor that was added later.
    HandleStruct* again = opener.open(kWrite, c513);
    EXPECT_EQ(table->find(*c513), again->m_openFile);
    opener.close(kRead, h1025);
    EXPECT_EQ(table->find(*c513), again->m_openFile);
    EXPECT_EQ(table->find(*c1025), nullptr);
}

TEST(OpenFileControl, CountsHandlesPerFileAndKind)
{
    Opener opener;
    // With a null name the question is about the whole kind. No clip has an entry yet, so even a
    // count of 0 is answered with false; the same count succeeds below once a clip is open for
    // reading.
    EXPECT_FALSE(opener.files.checkOpenFile(kWrite, FileNameManage::TYPE_CLIP, nullptr, 1));
    EXPECT_FALSE(opener.files.checkOpenFile(kWrite, FileNameManage::TYPE_CLIP, nullptr, 0));

    const auto clip = name(L"/Clip/C0001.MXF");
    HandleStruct* first = opener.open(kRead, clip);
    // The folder and the clip id are matched without regard to case, so this open joins the
    // existing entry instead of making a second one.
    HandleStruct* second = opener.open(kRead, name(L"/CLIP/c0001.mxf"));
    EXPECT_EQ(first->m_openFile, second->m_openFile);
    // Handles are kept in the order they were opened, which is why getHandle further down returns
    // the first of the two readers.
    EXPECT_EQ(first->m_openFile->m_readHandles, (std::vector<HandleStruct*>{first, second}));
    EXPECT_TRUE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_CLIP, clip.get(), 2));
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_CLIP, clip.get(), 3));
    // C0002 has no entry, and a named file without an entry gives false even for a count of 0.
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_CLIP, name(L"/Clip/C0002.MXF").get(), 0));
    EXPECT_FALSE(opener.files.checkOpenFile(kWrite, FileNameManage::TYPE_CLIP, nullptr, 1));
    EXPECT_TRUE(opener.files.checkOpenFile(kWrite, FileNameManage::TYPE_CLIP, nullptr, 0));

    HandleStruct* writer = opener.open(kWrite, name(L"/Clip/C0007.MXF"));
    // The null name finds the writer of C0007 although C0001, in the same table, has none.
    EXPECT_TRUE(opener.files.checkOpenFile(kWrite, FileNameManage::TYPE_CLIP, nullptr, 1));
    EXPECT_FALSE(opener.files.checkOpenFile(kWrite, FileNameManage::TYPE_COMPONENT, nullptr, 1));
    EXPECT_EQ(opener.files.getHandle(kWrite, FileNameManage::TYPE_CLIP, *name(L"/Clip/C0007.MXF")), writer);
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_CLIP, *name(L"/Clip/C0007.MXF")), nullptr);
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_CLIP, *clip), first);

    // The root files count on their fixed entry whatever name is passed.
    opener.open(kRead, name(L"/INDEX.XML"));
    EXPECT_TRUE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_INDEX, clip.get(), 1));
    EXPECT_TRUE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_INDEX, nullptr, 1));
    // The alias root file has a fixed entry but no reader, so a count of 1 fails; a kind of none
    // has no entry at all and fails even for 0.
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_ALIAS, nullptr, 1));
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_NONE, nullptr, 0));
    // An open type that is neither reading nor writing gives false, although the clip does have
    // readers.
    EXPECT_FALSE(opener.files.checkOpenFile(static_cast<OpenFileControl::OpenType>(2), FileNameManage::TYPE_CLIP,
                                            clip.get(), 1));
}

TEST(OpenFileControl, ReadersThatDoNotShareWritingAndDeleting)
{
    // A reader gives way when its share mode has both 0x2 and 0x4 set. 0x7 and 0x6 do, 0x3 lacks
    // 0x4, 0x5 lacks 0x2 and 0x1 lacks both; bit 0x1 makes no difference.
    const struct {
        std::vector<std::uint32_t> shares;
        bool conflict;
        // Readers are collected until the first one that conflicts. {0x7, 0x7, 0x5} leaves two in
        // the list, while {0x1, 0x7} leaves none because the search ends before it reaches the
        // second reader.
        std::size_t sharedBefore;
    } cases[] = {
        {{0x7}, false, 1},
        {{0x6}, false, 1},
        {{0x3}, true, 0},
        {{0x7, 0x7, 0x5}, true, 2},
        {{0x1, 0x7}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.shares.size() << " readers, first share " << c.shares[0]);
        // The clip is held in a hash table and the media profile on a fixed root entry, so each
        // case runs through both kinds of storage.
        for (const wchar_t* path : {L"/Clip/C0003.MXF", L"/MEDIAPRO.XML"}) {
            // A fresh Opener for each path keeps the readers of one case from counting in the
            // next.
            Opener opener;
            const auto file = name(path);
            for (const std::uint32_t share : c.shares)
                opener.open(kRead, file, share);
            std::vector<HandleStruct*> readers;
            EXPECT_EQ(opener.files.checkSharedOpenFile(readers, file->m_type, file.get()), c.conflict);
            EXPECT_EQ(readers.size(), c.sharedBefore);
            readers.clear();
            // A null name asks about every open file of the kind, and with one file open the
            // answer must be the same as for its name.
            EXPECT_EQ(opener.files.checkSharedOpenFile(readers, file->m_type, nullptr), c.conflict);
        }
    }
    Opener opener;
    std::vector<HandleStruct*> readers;
    // A file that is not open has no readers to object, and neither has a kind that holds no
    // files.
    EXPECT_FALSE(opener.files.checkSharedOpenFile(readers, FileNameManage::TYPE_CLIP, name(L"/Clip/C0001.MXF").get()));
    EXPECT_FALSE(opener.files.checkSharedOpenFile(readers, FileNameManage::TYPE_NONE, nullptr));
}

TEST(OpenFileControl, LastCloseFreesTableEntriesButNotRootEntries)
{
    Opener opener;
    const auto clip = name(L"/Clip/C0001.MXF");
    HandleStruct* reader = opener.open(kRead, clip);
    HandleStruct* writer = opener.open(kWrite, clip);
    OpenFileStruct* entry = reader->m_openFile;
    // The reader must survive this call with the wrong type. The entry is released only by the
    // third call: removing the reader still leaves the writer, and removing the writer empties it.
    EXPECT_FALSE(entry->decrement(kWrite, reader)); // not a writer: only noted
    EXPECT_FALSE(entry->decrement(kRead, reader));
    EXPECT_TRUE(entry->decrement(kWrite, writer));
    // The entry leaves the table here, so entry and the m_openFile of both handles must not be
    // used from now on.
    opener.files.delOpenFile(entry);
    // A count of 0 tells an absent entry from an idle one: it would succeed if an empty clip entry
    // were still in the table.
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_CLIP, nullptr, 0));

    const auto index = name(L"/INDEX.XML");
    HandleStruct* indexReader = opener.open(kRead, index);
    OpenFileStruct* fixed = indexReader->m_openFile;
    opener.close(kRead, indexReader);
    // Reading the entry after its last close is allowed only because root entries live as long as
    // the control object. The next open gets the same address back.
    EXPECT_TRUE(fixed->m_readHandles.empty());
    HandleStruct* next = opener.open(kRead, index);
    EXPECT_EQ(next->m_openFile, fixed);

    // A path that belongs to no known kind has no place to be recorded, so callers must be ready
    // for a null entry.
    EXPECT_EQ(opener.files.addOpenFile(kRead, name(L"/nothing"), next), nullptr);
}

TEST(OpenFileControl, DirtyNeedsAWriter)
{
    Opener opener;
    const auto text = name(L"/USERDATA/a.txt");
    HandleStruct* reader = opener.open(kRead, text);
    // An entry with only readers cannot become dirty; the flag needs an open writer of that very
    // file.
    EXPECT_FALSE(opener.files.setDirty(*text));
    opener.open(kWrite, text);
    // The backslash is turned into a slash when the name is parsed, so this finds the same entry.
    // The flag sits on the entry, not on a handle, which is why it can be seen through the reader.
    EXPECT_TRUE(opener.files.setDirty(*name(L"/USERDATA\\a.txt")));
    EXPECT_TRUE(reader->m_openFile->m_dirty);
    EXPECT_FALSE(opener.files.setDirty(*name(L"/USERDATA/b.txt")));
    EXPECT_FALSE(opener.files.setDirty(*name(L"/ALIAS.XML")));
}

TEST(OpenFileControl, UnlinkedEntryKeepsNoLinks)
{
    // With four buckets the one-letter ids 'a' (97) and 'e' (101) both fall into bucket 1.
    OpenFileControl::HashTabel table(4, 3, &OpenFileControl::hashArbitrary);
    OpenFileStruct* a = table.set(name(L"/USERDATA/a"));
    OpenFileStruct* e = table.set(name(L"/USERDATA/e")); // 'a' + 4: the same bucket
    // Setting a name that is already present returns its entry instead of adding a duplicate.
    EXPECT_EQ(table.set(name(L"/USERDATA/a")), a);
    ASSERT_EQ(a->m_next, e);
    // Disconnecting unlinks the entry without destroying it, so a and its name can still be used
    // below. Doing it a second time changes nothing and still succeeds.
    EXPECT_TRUE(table.disconnectList(a));
    EXPECT_EQ(a->m_link, nullptr);
    EXPECT_EQ(a->m_next, nullptr);
    EXPECT_TRUE(table.disconnectList(a));
    EXPECT_EQ(table.find(*a->m_name), nullptr);
    EXPECT_EQ(table.find(*e->m_name), e);
    // Insertion appends at the tail, so a, once the head, now follows e. Inserting it again is
    // refused because it is already in the chain.
    EXPECT_TRUE(table.insertList(a));
    EXPECT_FALSE(table.insertList(a));
    EXPECT_EQ(e->m_next, a);
    // The bucket number is both input and output: the search starts at it and leaves it where it
    // stopped. With no match it ends at 4, one past the last bucket.
    unsigned long bucket = 0;
    EXPECT_EQ(table.findListPartial(bucket, FileNameManage(L"/USERDATA/x", false)), nullptr);
    EXPECT_EQ(bucket, 4u);
}

TEST(OpenFileControl, DirectoryRenameMovesTheEntriesBelowIt)
{
    Opener opener;
    HandleStruct* a = opener.open(kRead, name(L"/USERDATA/dir1/a.txt"));
    HandleStruct* b = opener.open(kWrite, name(L"/USERDATA/dir1\\sub/b.txt"));
    // dir10 begins with the text dir1 but is not below it. The rename has to match whole path
    // components, so this entry must keep its name.
    HandleStruct* c = opener.open(kRead, name(L"/USERDATA/dir10/c.txt"));
    EXPECT_TRUE(opener.files.renameOpenFile(FileNameManage::TYPE_USERDATA, name(L"/USERDATA/dir1"),
                                            name(L"/USERDATA/dir2"), true));
    EXPECT_EQ(a->m_openFile->m_name->m_strID, L"dir2/a.txt");
    EXPECT_EQ(b->m_openFile->m_name->m_strID, L"dir2/sub/b.txt");
    EXPECT_EQ(c->m_openFile->m_name->m_strID, L"dir10/c.txt");
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_USERDATA, *name(L"/USERDATA/dir2/a.txt")), a);
    EXPECT_EQ(opener.files.getHandle(kWrite, FileNameManage::TYPE_USERDATA, *name(L"/USERDATA/dir2/sub/b.txt")), b);
    // A new name means a new hash, so the entry must leave the bucket of its old name; looking up
    // dir1/a.txt finds nothing now.
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_USERDATA, name(L"/USERDATA/dir1/a.txt").get(), 1));

    // Into a folder below itself: each entry moves once.
    EXPECT_TRUE(opener.files.renameOpenFile(FileNameManage::TYPE_USERDATA, name(L"/USERDATA/dir2"),
                                            name(L"/USERDATA/dir2/x"), true));
    // The new name also starts with dir2/. An entry that was visited again after being put back
    // would become dir2/x/x/a.txt.
    EXPECT_EQ(a->m_openFile->m_name->m_strID, L"dir2/x/a.txt");
    EXPECT_EQ(b->m_openFile->m_name->m_strID, L"dir2/x/sub/b.txt");

    // A directory with no open files below it has nothing to move, and that counts as success.
    EXPECT_TRUE(opener.files.renameOpenFile(FileNameManage::TYPE_USERDATA, name(L"/USERDATA/none"),
                                            name(L"/USERDATA/other"), true));
    // Root files sit on fixed entries and cannot be renamed, not even to their own name.
    EXPECT_FALSE(opener.files.renameOpenFile(FileNameManage::TYPE_DISCMETA, name(L"/DISCMETA.XML"),
                                             name(L"/DISCMETA.XML"), false));
}

// A move onto the name of another open file is refused by the move itself; should the table be
// asked anyway, the moved entry stays where it was with its handles.
TEST(OpenFileControl, RenameOntoAnOpenFileKeepsBothEntries)
{
    // Alias mode is chosen both here and for each name, so clips go by free names such as Take1
    // instead of numbers.
    Opener opener(true);
    const auto from = name(L"/Clip/Take1.MXF", true);
    const auto to = name(L"/Clip/Take2.MXF", true);
    HandleStruct* moving = opener.open(kRead, from);
    HandleStruct* holder = opener.open(kRead, to);
    EXPECT_FALSE(opener.files.renameOpenFile(FileNameManage::TYPE_CLIP, from, to, false));
    EXPECT_EQ(moving->m_openFile->m_name->m_strID, L"Take1");
    // Looking up both names shows that the refused move changed neither entry nor the handle each
    // one holds.
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_CLIP, *from), moving);
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_CLIP, *to), holder);

    const auto vacant = name(L"/Clip/Take3.MXF", true);
    EXPECT_TRUE(opener.files.renameOpenFile(FileNameManage::TYPE_CLIP, from, vacant, false));
    // This compares pointers: the entry takes over the passed name object itself rather than a
    // copy of it.
    EXPECT_EQ(moving->m_openFile->m_name, vacant);
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_CLIP, *vacant), moving);
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_CLIP, from.get(), 1));
    // Closing after the rename has to unlink the entry through its new name. The check that
    // follows would find it if it were still linked there.
    opener.close(kRead, moving);
    EXPECT_FALSE(opener.files.checkOpenFile(kRead, FileNameManage::TYPE_CLIP, vacant.get(), 1));

    // In a directory move a colliding entry stays, the others move.
    HandleStruct* x = opener.open(kRead, name(L"/GENERAL/d1/x"));
    HandleStruct* y = opener.open(kRead, name(L"/GENERAL/d1/y"));
    HandleStruct* taken = opener.open(kRead, name(L"/GENERAL/d2/x"));
    // d1/x would land on d2/x, which is open, so it keeps its old name; d1/y has a free target and
    // moves. The collision does not stop the rest of the directory, and both holders of an x stay
    // reachable under their own names.
    opener.files.renameOpenFile(FileNameManage::TYPE_GENERAL, name(L"/GENERAL/d1"), name(L"/GENERAL/d2"), true);
    EXPECT_EQ(x->m_openFile->m_name->m_strID, L"d1/x");
    EXPECT_EQ(y->m_openFile->m_name->m_strID, L"d2/y");
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_GENERAL, *name(L"/GENERAL/d1/x")), x);
    EXPECT_EQ(opener.files.getHandle(kRead, FileNameManage::TYPE_GENERAL, *name(L"/GENERAL/d2/x")), taken);
}

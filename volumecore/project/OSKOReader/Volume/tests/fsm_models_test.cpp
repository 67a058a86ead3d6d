// The models an opened volume makes from its cached INDEX.XML (or INDEX.BUP), DISCMETA.XML and
// ALIAS.XML, and the generated ALIAS.XML.
#include <Volume/FSMUtil.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>
#include <Volume/VolumeMetadataCache.h>

#include "view_volume_fixture.h"

namespace fsm_models_test {

using namespace OSKOCORE;
using namespace view_volume_fixture;

using FsmModelsTest = ViewVolumeTest;

// Each row rewrites both index files and builds a new cache, so nothing parsed for an earlier row
// is reused. The first row has two valid files naming different clips and expects C0001, which
// shows the backup is not preferred or merged while INDEX.XML parses.
TEST_F(FsmModelsTest, IndexFallsBackToTheBackupOnlyWhenTheIndexFailsToParse)
{
    const std::string one = indexXml({ClipSpec{"C0001"}}, {}, {});
    const std::string two = indexXml({ClipSpec{"C0002"}}, {}, {});
    struct Row {
        std::string index, backup;
        std::vector<std::wstring> clips;
        long code;
    };
    // Cutting the first index to half its length leaves a document that is not well formed, so it
    // falls back just like the bare start tag. A broken backup and an absent one end in the same
    // error code.
    const Row rows[] = {
        {one, two, {L"C0001"}, 0},
        {"<indexFile", two, {L"C0002"}, 0},
        {one.substr(0, one.size() / 2), two, {L"C0002"}, 0},
        {"<indexFile", "<indexFile", {}, OSKO_ERROR_DISC_CORRUPTED},
        {"<indexFile", "", {}, OSKO_ERROR_DISC_CORRUPTED},
    };
    for (const Row& row : rows) {
        write("KESTO/INDEX.XML", row.index);
        if (row.backup.empty())
            remove("/KESTO/INDEX.BUP");
        else
            write("KESTO/INDEX.BUP", row.backup);
        const auto cache = VolumeMetadataCache::create(root());
        std::shared_ptr<RVXML::IndexFileManager> index;
        const auto failure = rvxml_test::sdkFailure([&] { index = NS_FSMUTIL::createIndexFileManager(cache); });
        EXPECT_EQ(failure.code, row.code) << failure.text;
        if (row.code == 0) {
            EXPECT_EQ(index->getClipIds(), row.clips);
        } else {
            // The failure has to name the volume root, not merely the kind of error.
            EXPECT_TRUE(rvxml_test::carries(failure, m_root)) << failure.text;
        }
    }
}

TEST_F(FsmModelsTest, DiscMetaNeverFailsOnContent)
{
    writeVolume({});
    // The expected label doubles as the flag for a parsed root: an empty label means the manager
    // exists but getRoot() is null, whether DISCMETA.XML is absent or malformed.
    const std::pair<std::string, std::wstring> rows[] = {
        {"", L""},
        {"<DiscMeta", L""},
        {discMetaXml("Label"), L"Label"},
    };
    for (const auto& row : rows) {
        if (row.first.empty())
            run("rm -f '" + m_root + "/KESTO/DISCMETA.XML'");
        else
            write("KESTO/DISCMETA.XML", row.first);
        const auto discMeta = NS_FSMUTIL::createDiscMetaManager(VolumeMetadataCache::create(root()));
        ASSERT_NE(discMeta, nullptr);
        EXPECT_EQ(discMeta->getRoot() != nullptr, !row.second.empty());
        if (discMeta->getRoot()) {
            EXPECT_EQ(discMeta->getUserDiscId(), row.second);
        }
    }
}

TEST_F(FsmModelsTest, AliasListFromTheFileOrGeneratedEmpty)
{
    writeVolume({ClipSpec{"C0001"}});
    const std::vector<unsigned char> kestoId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string good = aliasListXml({{"clipId", "C0001", "MyClip"}});
    struct Row {
        std::string file; // "" none
        bool tolerant;
        long code;
        std::wstring clipName;
        bool generated;
    };
    // The tolerant flag matters only for the unparsable file: with it the list comes out empty and
    // C0001 stands for its own name, without it the call fails as a corrupted disc.
    const Row rows[] = {
        {"", true, 0, L"C0001", true},          {"", false, 0, L"C0001", true},
        {good, true, 0, L"MyClip", false},      {good, false, 0, L"MyClip", false},
        {"<aliasList", true, 0, L"C0001", false}, {"<aliasList", false, OSKO_ERROR_DISC_CORRUPTED, L"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file + (row.tolerant ? " tolerant" : ""));
        if (row.file.empty())
            run("rm -f '" + m_root + "/KESTO/ALIAS.XML'");
        else
            write("KESTO/ALIAS.XML", row.file);
        const auto cache = VolumeMetadataCache::create(root());
        // The old content lets the rows that generate nothing prove that a successful call empties
        // the buffer instead of leaving it alone.
        std::vector<char> generated = {'o', 'l', 'd'};
        std::shared_ptr<RVXML::AliasListManager> alias;
        const auto failure = rvxml_test::sdkFailure(
            [&] { alias = NS_FSMUTIL::createAliasListManager(cache, kestoId, generated, row.tolerant); });
        ASSERT_EQ(failure.code, row.code) << failure.text;
        if (row.code != 0)
            continue;
        EXPECT_EQ(alias->getArbitraryName(L"C0001"), row.clipName);
        // Where no alias was read, the list must carry the id passed in; with the good file its
        // own id is not checked here.
        if (row.clipName == L"C0001") {
            EXPECT_EQ(alias->getKestoIdRefAsVector(), kestoId);
        }
        const std::string text(generated.begin(), generated.end());
        if (!row.generated) {
            EXPECT_TRUE(text.empty()) << text;
            continue;
        }
        // The sixteen id bytes are written as two uppercase hex digits each, so 10 becomes 0A and
        // 16 becomes 10.
        EXPECT_NE(text.find("kestoIdRef=\"0102030405060708090A0B0C0D0E0F10\""), std::string::npos) << text;
        EXPECT_NE(text.find("<clipTable"), std::string::npos) << text;
        // The space after the element name keeps this search from matching the root element
        // aliasList.
        EXPECT_EQ(text.find("<alias "), std::string::npos) << text;
        EXPECT_EQ(text.find("componentTable"), std::string::npos) << text;
    }
}

} // namespace fsm_models_test

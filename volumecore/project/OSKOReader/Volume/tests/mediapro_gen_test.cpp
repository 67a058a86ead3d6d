// The generated MEDIAPRO.XML of a volume: its materials in both naming modes, the version and
// system values, audio types, KLV files, the compatibility check and the disc meta.
#include <Volume/FSMUtil.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOMXFUtil.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/MediaProfileManager.h>
#include <Volume/VolumeMetadataCache.h>

#include "view_volume_fixture.h"

namespace mediapro_gen_test {

using namespace OSKOCORE;
using namespace view_volume_fixture;
using RVXML::NS_MEDIAPRO::MaterialElement;

// The first field is the offset from UTC in minutes: 540 is 9 * 60, which the profile writes as
// +09:00 after the local time 2024-05-06T07:08:09.
const _OSKO_TIMESTAMP kCreated = {540, 2024, 5, 6, 7, 8, 9, 0};

// A test writes the volume, calls open() and then generate(). Files changed after open() need
// another open() to be sure of being seen, because generate() works on the cache and models it
// finds in the members.
class MediaProGenTest : public ViewVolumeTest {
protected:
    // The cache and models of the volume as it is now, the materials' metadata loaded.
    void open()
    {
        // The order matters: the index is read through the cache, its ids tell the cache which
        // materials to load, and its disc id goes into the alias list when one has to be
        // generated.
        cache = VolumeMetadataCache::create(root());
        index = NS_FSMUTIL::createIndexFileManager(cache);
        cache->addMaterials(index->getClipIds());
        cache->addMaterials(index->getEditlistIds());
        std::vector<char> generatedAlias;
        // The alias list is read tolerantly, so a malformed ALIAS.XML does not stop open(); the
        // generated text is dropped, as these tests look only at the model.
        alias = NS_FSMUTIL::createAliasListManager(cache, index->getKestoIdAsVector(), generatedAlias, true);
        discMeta = NS_FSMUTIL::createDiscMetaManager(cache);
    }
    // Generates the profile: the model and its text.
    void generate(_OSKO_NAMING_MODE mode, bool compatibility = false)
    {
        std::vector<char> out;
        model = NS_FSMUTIL::createMediaProfileManager(cache, index, discMeta, alias, mode, out, kCreated, L"1.00",
                                                      L"ABC", compatibility);
        text.assign(out.begin(), out.end());
    }
    std::vector<std::shared_ptr<MaterialElement>> materials() const
    {
        // A profile without a contents element gives an empty list, so callers can check the size
        // without a null test of their own.
        const auto contents = model->getRoot()->getContents();
        return contents ? contents->getMaterialArray() : std::vector<std::shared_ptr<MaterialElement>>();
    }
    std::shared_ptr<MaterialElement> material(const std::wstring& uri) const
    {
        // The URI must match in full, including the naming mode's form of the name. A miss gives
        // nullptr, and the callers below dereference the result directly.
        for (const auto& m : materials())
            if (m->getUriAsString() == uri)
                return m;
        return nullptr;
    }

    // These stay in place between calls of generate(), so a second call sees whatever the first
    // one left in the cache.
    std::shared_ptr<VolumeMetadataCache> cache;
    std::shared_ptr<RVXML::IndexFileManager> index;
    std::shared_ptr<RVXML::AliasListManager> alias;
    std::shared_ptr<RVXML::DiscMetaManager> discMeta;
    std::shared_ptr<RVXML::MediaProfileManager> model;
    std::string text;
};

// The text the profile writes for the UMID.
std::wstring umidText(const UMID& umid)
{
    RVXML::UmidType value;
    value.setUmidValue(umid);
    return value.getStringValue();
}

std::vector<std::wstring> uris(const std::vector<std::shared_ptr<MaterialElement>>& list)
{
    // The profile's order is kept, so comparing with an expected list checks the order of the
    // materials as well as their names.
    std::vector<std::wstring> out;
    for (const auto& m : list)
        out.push_back(m->getUriAsString());
    return out;
}

std::vector<std::wstring> relevantUris(const MaterialElement& m)
{
    std::vector<std::wstring> out;
    for (const auto& info : m.getRelevantInfoArray())
        out.push_back(info->getUriAsString());
    return out;
}

TEST_F(MediaProGenTest, MaterialsOfBothNamingModesCarryTheIndexValues)
{
    writeMixedVolume();
    open();

    struct Row {
        _OSKO_NAMING_MODE mode;
        std::vector<std::wstring> uris;
        std::vector<std::wstring> firstRelevant;
        std::wstring firstProxy;
        std::wstring editlistMeta;
    };
    // Mode 1 builds names from the ids, mode 2 from the aliases: C0001M01.XML becomes
    // MyClipM01.XML, while E0001E01.SMI becomes Cut.SMI and loses its E01 part. C0003 and P0001
    // keep their ids in both modes.
    const Row rows[] = {
        {1, {L"/Clip/C0001.MXF", L"/Clip/C0003.MXF", L"/Edit/E0001E01.SMI", L"/Component/P0001.MXF"},
         {L"/Clip/C0001M01.XML", L"/Clip/C0001M02.KLV"}, L"/Sub/C0001S01.MXF", L"/Edit/E0001M01.XML"},
        {2, {L"/Clip/MyClip.MXF", L"/Clip/C0003.MXF", L"/Edit/Cut.SMI", L"/Component/P0001.MXF"},
         {L"/Clip/MyClipM01.XML", L"/Clip/MyClipM02.KLV"}, L"/Sub/MyClipS01.MXF", L"/Edit/CutM01.XML"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        generate(row.mode);
        const auto list = materials();
        // The assertion stops the row here on a mismatch, since the lines below index the list up
        // to its fourth entry.
        ASSERT_EQ(uris(list), row.uris);
        // The UMIDs are looked up by id in the index for both modes; an alias changes the URI and
        // leaves the identity alone.
        EXPECT_EQ(list[0]->getUmidAsString(), umidText(index->getClipUmid(L"C0001")));
        EXPECT_EQ(list[1]->getUmidAsString(), umidText(index->getClipUmid(L"C0003")));
        EXPECT_EQ(list[2]->getUmidAsString(), umidText(index->getEditlistUmid(L"E0001")));
        EXPECT_EQ(list[3]->getUmidAsString(), umidText(index->getComponentUmid(L"P0001")));
        EXPECT_EQ(list[0]->getTitleAsString(), L"First");
        EXPECT_EQ(list[2]->getTitleAsString(), L"Cut title");
        EXPECT_EQ(relevantUris(*list[0]), row.firstRelevant);
        ASSERT_EQ(list[0]->getNumberOfProxy(), 1u);
        EXPECT_EQ(list[0]->getProxy(0)->getUriAsString(), row.firstProxy);
        EXPECT_EQ(list[0]->getProxy(0)->getUmidAsString(), umidText(index->getSubStreamUmid(L"C0001")));
        // Recorded without proxy: no Proxy.
        EXPECT_EQ(list[1]->getNumberOfProxy(), 0u);
        EXPECT_EQ(relevantUris(*list[2]), std::vector<std::wstring>{row.editlistMeta});
    }
}

TEST_F(MediaProGenTest, VersionSystemAndMediumValues)
{
    writeVolume({ClipSpec{"C0001"}});
    open();
    // Compatibility mode lowers the written version to 1.20, and without it the profile says 2.00.
    const std::pair<bool, std::string> versions[] = {{true, "1.20"}, {false, "2.00"}};
    for (const auto& version : versions) {
        generate(1, version.first);
        EXPECT_NE(text.find(" createdAt=\"2024-05-06T07:08:09+09:00\" version=\"" + version.second + "\">"),
                  std::string::npos)
            << text.substr(0, 300);
    }
    // The system kind is joined from the two strings generate() passes, ABC and 1.00, with ver.
    // between them. The system id must equal what GetEUI64Address() gives on the machine running
    // the test.
    EXPECT_EQ(model->getSystemKind(), L"ABC ver.1.00");
    EXPECT_EQ(model->getSystemIdAsVector(), GetEUI64Address());
    EXPECT_EQ(model->getMediaIdAsVector(), index->getKestoIdAsVector());
}

TEST_F(MediaProGenTest, AudioTypesAreDistinctAndBoundedByTheAudioEntries)
{
    struct Row {
        std::string ch;
        std::vector<std::string> types;
        std::wstring expected;
    };
    // Types are listed once each in order of first appearance, over no more entries than the
    // channel count or the entries present. With 4 channels, 24, 24, 16, 24 gives 24 16; with 8
    // channels and two entries both are taken; with 1 channel the second entry is left out.
    const Row rows[] = {
        {"4", {"LPCM24", "LPCM24", "LPCM16", "LPCM24"}, L"LPCM24 LPCM16"},
        {"8", {"LPCM16", "LPCM24"}, L"LPCM16 LPCM24"},
        {"1", {"LPCM16", "LPCM24"}, L"LPCM16"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ch);
        ClipSpec clip{"C0001"};
        clip.ch = row.ch;
        clip.audioTypes = row.types;
        writeVolume({clip});
        open();
        generate(1);
        ASSERT_EQ(materials().size(), 1u);
        EXPECT_EQ(materials()[0]->getAudioTypeAsString(), row.expected);
    }
}

TEST_F(MediaProGenTest, KlvFileIsLookedUpOnceAndAbsenceRemembered)
{
    ClipSpec withKlv{"C0001"};
    withKlv.klv = true;
    writeVolume({withKlv, ClipSpec{"C0002"}});
    open();
    generate(1);
    std::int64_t size = 0;
    EXPECT_TRUE(cache->getKlvMapMetaSize(L"C0001", size));
    EXPECT_EQ(size, 9);
    // The lookup succeeds for the clip without a KLV file too: the size -1 is the remembered
    // absence, distinct from having no answer.
    EXPECT_TRUE(cache->getKlvMapMetaSize(L"C0002", size));
    EXPECT_EQ(size, -1);
    EXPECT_EQ(relevantUris(*material(L"/Clip/C0002.MXF")), std::vector<std::wstring>{L"/Clip/C0002M01.XML"});

    // The table answers for C0002 from now on; a new cache looks again.
    write("KESTO/CLPR/C0002/C0002M02.KLV", "klv");
    generate(1);
    EXPECT_EQ(relevantUris(*material(L"/Clip/C0002.MXF")).size(), 1u);
    open();
    generate(1);
    EXPECT_EQ(relevantUris(*material(L"/Clip/C0002.MXF")).size(), 2u);
}

TEST_F(MediaProGenTest, CompatibilityCheckCoversEveryMetadataNamespace)
{
    const std::string base = "urn:schemas-merid:nonRealTimeMeta";
    // The version is not matched by prefix or as a number: 1.20 passes while 1.2 does not. The
    // bare namespace without a version passes as well.
    const std::pair<std::string, bool> rows[] = {
        {base, true},
        {base + ":ver.1.10", true},
        {base + ":ver.1.20", true},
        {base + ":ver.1.30", true},
        {base + ":ver.1.40", false},
        {base + ":ver.1.2", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        ClipSpec clip{"C0001"};
        clip.xmlns = row.first;
        // The clip under test is written second, after one with the fixture's default namespace,
        // so a check that stopped at the first clip would miss the refused rows.
        writeVolume({ClipSpec{"C0002"}, clip});
        open();
        // The check runs with and without the compatibility mode.
        for (bool compatibility : {false, true}) {
            generate(1, compatibility);
            EXPECT_EQ(model->getOsko23modeCheckOK(), row.second);
        }
    }
}

TEST_F(MediaProGenTest, UnreadableMetadataGivesNoTitleAndFailsTheCheck)
{
    writeVolume({ClipSpec{"C0001"}});
    // The broken metadata file replaces a good one. Generation still succeeds and lists the clip;
    // only its title and the check result suffer.
    write("KESTO/CLPR/C0001/C0001M01.XML", "<NonRealTimeMeta");
    open();
    generate(1);
    ASSERT_EQ(materials().size(), 1u);
    EXPECT_TRUE(materials()[0]->getTitle().empty());
    EXPECT_FALSE(model->getOsko23modeCheckOK());
}

TEST_F(MediaProGenTest, DiscMetaIsEmbeddedWhenTheVolumeHasOne)
{
    writeVolume({ClipSpec{"C0001"}});
    open();
    generate(1);
    EXPECT_EQ(model->getNumberOfMetadata(), 0u);

    // The label holds an escaped ampersand, which has to come out escaped again in the generated
    // text, neither bare nor escaped twice.
    write("KESTO/DISCMETA.XML", discMetaXml("Label&amp;1"));
    open();
    generate(1);
    EXPECT_EQ(model->getNumberOfMetadata(), 1u);
    EXPECT_NE(text.find("UserDiscId value=\"Label&amp;1\""), std::string::npos);
}

TEST_F(MediaProGenTest, FailedGenerationLeavesTheBufferAsItWas)
{
    writeVolume({ClipSpec{"C0001"}});
    open();
    std::vector<char> out = {'o', 'l', 'd'};
    // An alias list without root fails the lookup of the clip's name in naming mode 2.
    const auto noAliases = std::make_shared<RVXML::AliasListManager>();
    const auto failure = rvxml_test::sdkFailure([&] {
        NS_FSMUTIL::createMediaProfileManager(cache, index, discMeta, noAliases, 2, out, kCreated, L"1.00", L"ABC",
                                              false);
    });
    // Only the fact of failure is checked, not its code. The point is the buffer, which may be
    // replaced only once the whole profile has been built.
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "old");
}

} // namespace mediapro_gen_test

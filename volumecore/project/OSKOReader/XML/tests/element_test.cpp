// Index elements in memory: defaults, referers, tables, lists, conformity and their output.
#include <RVXML/IndexFileElements.h>
#include <RVXML/GenericXMLManager.h>

#include <sstream>

#include "rvxml_test_support.h"

namespace rvxml_element_test {

using namespace OSKOCORE::RVXML;
using namespace OSKOCORE::RVXML::NS_INDEX;
using rvxml_test::umid44;
using rvxml_test::xmlMessage;

// Sets just enough for a clip to pass testConformity, so a test can break one thing at a time.
std::shared_ptr<ClipElement> newClip(const wchar_t* id)
{
    auto clip = std::make_shared<ClipElement>();
    clip->setId(id);
    clip->setUmid(xercesc_x::c2w(umid44(1).c_str()));
    clip->setFile(L"C.MXF");
    clip->setFps(L"50i");
    return clip;
}

// Includes a track number; LeafOutput shows that an audio element without one cannot be written.
std::shared_ptr<AudioElement> newAudio()
{
    auto audio = std::make_shared<AudioElement>();
    audio->setUmid(xercesc_x::c2w(umid44(2).c_str()));
    audio->setFile(L"A.MXF");
    audio->setType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24);
    audio->setTrackDst(1u);
    return audio;
}

// The table written as a document root's child, through a root that holds only it.
std::string writeClipTable(std::shared_ptr<ClipTableElement> table)
{
    // Only the clip table is attached, so the other two tables need no path. With
    // createChildElements all three exist and each needs one.
    IndexFileElement root;
    root.setKestoId(L"00");
    root.setClipTable(std::move(table));
    std::ostringstream out;
    writeXMLDocument(root, out, nullptr);
    return out.str();
}

TEST(RvxmlElements, PrefixedName)
{
    MetaElement meta;
    // Without a prefix there is no colon either.
    EXPECT_EQ(meta.getPrefixedName(), L"meta");
    meta.setXmlnsPrefix(L"if");
    EXPECT_EQ(meta.getPrefixedName(), L"if:meta");
}

TEST(RvxmlElements, NewClipDefaultsAndReferers)
{
    auto table = std::make_shared<ClipTableElement>();
    table->setPath(L"/Clip/");
    auto clip = newClip(L"C0001");
    // Referers form a sorted set: a duplicate and an empty string change nothing, and a list is
    // split at any run of blanks or tabs. The inserts here leave C0001, C0002, E0002 and P0003,
    // hence the count of 4.
    clip->insertReferer(L"C0002");
    clip->insertReferer(L"C0001");
    clip->insertReferer(L"C0001");
    clip->insertReferer(L"");
    clip->insertReferers(L"E0002  P0003\t");
    EXPECT_EQ(xmlMessage([&] { clip->insertReferer(L"clip1"); }), "invalid parameter: \"clip1\"");
    EXPECT_EQ(xmlMessage([&] { clip->setPlayable(std::wstring(L"yes")); }), "invalid parameter: \"yes\"");
    // An empty string is accepted where "yes" is refused, and the clip is still written as
    // playable.
    clip->setPlayable(std::wstring());
    EXPECT_EQ(clip->getNumberOfReferers(), 4u);
    table->push_backClip(clip);
    const std::string text = writeClipTable(table);
    // dur and ch were not set; a new clip writes them as 0.
    EXPECT_NE(text.find("\t\t<clip clipId=\"C0001\" umid=\"060A2B34010101050101" + umid44(1) +
                        "\" file=\"C.MXF\" fps=\"50i\" dur=\"0\" ch=\"0\" referer=\"C0001 C0002 E0002 P0003\" "
                        "playable=\"true\">\n\t\t</clip>\n"),
              std::string::npos)
        << text;
}

TEST(RvxmlElements, TablesReplaceAndRouteByClass)
{
    ClipTableElement table;
    table.push_backClip(newClip(L"C0001"));
    table.push_backClip(newClip(L"C0002"));
    auto replacement = newClip(L"C0001");
    // The id is already taken, so the old clip is dropped and the new one goes to the end: C0001,
    // C0002 becomes C0002, C0001.
    table.push_backClip(replacement);
    EXPECT_EQ(table.getClipIds(), (std::vector<std::wstring>{L"C0002", L"C0001"}));
    EXPECT_EQ(table.getClip(L"C0001"), replacement);
    auto editlist = std::make_shared<EditlistElement>();
    editlist->setId(L"E0001");
    // The table accepts any material, but the clip getters see only clips: E0001 is found by
    // testMaterial and is null for getClip.
    table.push_backMaterial(editlist);
    EXPECT_EQ(table.getClip(L"E0001"), nullptr);
    EXPECT_TRUE(table.testMaterial(L"E0001"));
    EXPECT_EQ(xmlMessage([&] { table.getClipId(3); }), "index out of range");
    // Entries are looked up by id, so a clip without one cannot be added.
    EXPECT_EQ(xmlMessage([&] { table.push_backClip(std::make_shared<ClipElement>()); }),
              "stringType value is not set");
    table.eraseClip(L"C0002");
    // Erasing C0002 moves C0001 up to index 0.
    EXPECT_EQ(table.getClipId(0), L"C0001");
}

TEST(RvxmlElements, Conformity)
{
    auto clip = newClip(L"C0001");
    EXPECT_TRUE(clip->testConformity());
    // Nine audio elements break conformity. Erasing with (0, 8) leaves one, which is why
    // getAudio(1) below is out of range.
    for (int i = 0; i < 9; ++i)
        clip->push_backAudio(newAudio());
    EXPECT_FALSE(clip->testConformity());
    clip->eraseAudio(0, 8);
    EXPECT_TRUE(clip->testConformity());
    EXPECT_EQ(xmlMessage([&] { clip->getAudio(1); }), "index out of range");
    EXPECT_EQ(xmlMessage([&] { clip->getMeta(0); }), "index out of range");
    EXPECT_EQ(xmlMessage([&] { clip->eraseAudio(2, 1); }), "index out of range");
    // The clip's check also covers its children: one blank audio element is enough to fail it.
    clip->push_backAudio(std::make_shared<AudioElement>());
    EXPECT_FALSE(clip->testConformity());
    // Takes away the audio problem first, so the cleared ch is the only reason left for the
    // failure.
    clip->clearAudio();
    clip->clearCh();
    EXPECT_FALSE(clip->testConformity());

    ComponentElement component;
    component.setId(L"P0001");
    component.setUmid(xercesc_x::c2w(umid44(3).c_str()));
    component.setFile(L"P.MXF");
    component.setFps(NS_FPS::FPS_25P);
    // A component may lack ch, unlike the clip above.
    component.clearCh();
    EXPECT_TRUE(component.testConformity());

    EditlistElement editlist;
    editlist.setId(L"E0001");
    editlist.setUmid(xercesc_x::c2w(umid44(4).c_str()));
    editlist.setFile(L"E.SMI");
    // Only the video codec is missing here. The fps list and aspect ratio are unset too, but do
    // not count against conformity.
    EXPECT_FALSE(editlist.testConformity());
    editlist.push_backVideoCodec(L"QDT50");
    EXPECT_TRUE(editlist.testConformity());
}

TEST(RvxmlElements, EditlistListsAndOutput)
{
    auto editlist = std::make_shared<EditlistElement>();
    editlist->setId(L"E0001");
    editlist->setUmid(xercesc_x::c2w(umid44(4).c_str()));
    editlist->setFile(L"E.SMI");
    editlist->push_backVideoCodecs(L"QDT50");
    // The fps list keeps duplicates, unlike the referers, and eraseFps removes one match at a
    // time.
    editlist->push_backFpsValues(L"59.94i 59.94i");
    EXPECT_EQ(editlist->getFpsValuesAsString(), L"59.94i 59.94i");
    editlist->eraseFps(L"59.94i");
    EXPECT_EQ(editlist->getNumberOfFpsValues(), 1u);
    EXPECT_EQ(xmlMessage([&] { editlist->push_backFpsValues(L"25p bad"); }), "lib:fpsType invalid string: \"bad\"");
    // Entries are added one by one, so 25p stays although the word after it was rejected.
    EXPECT_EQ(editlist->getFpsValuesAsString(), L"59.94i 25p");

    IndexFileElement root;
    root.setKestoId(L"00");
    root.createChildElements();
    root.getEditlistTable()->setPath(L"/E/");
    root.getEditlistTable()->push_backEditlist(editlist);
    std::ostringstream out;
    // The missing clip table path stops the first attempt; once the paths are set, the missing
    // aspect ratio stops the second.
    EXPECT_EQ(xmlMessage([&] { writeXMLDocument(root, out, nullptr); }), "stringType value is not set");
    root.getClipTable()->setPath(L"/C/");
    root.getComponentTable()->setPath(L"/P/");
    EXPECT_EQ(xmlMessage([&] { writeXMLDocument(root, out, nullptr); }), "lib:aspectRatioType value is not set");
    editlist->setAspectRatio(MXFRational{16, 9});
    // A fresh stream, so that nothing from the failed attempts can end up in the checked text.
    std::ostringstream text;
    writeXMLDocument(root, text, nullptr);
    // A table without entries is one empty tag, while an editlist without children still gets a
    // separate end tag.
    EXPECT_NE(text.str().find("\t<clipTable path=\"/C/\"/>\n\t<editlistTable path=\"/E/\">\n\t\t<editlist "
                              "editlistId=\"E0001\" umid=\"060A2B34010101050101" +
                              umid44(4) +
                              "\" file=\"E.SMI\" fps=\"59.94i 25p\" dur=\"0\" ch=\"0\" aspectRatio=\"16:9\" "
                              "videoCodec=\"QDT50\">\n\t\t</editlist>\n\t</editlistTable>\n"
                              "\t<componentTable path=\"/P/\"/>\n</indexFile>\n"),
              std::string::npos)
        << text.str();
}

TEST(RvxmlElements, LeafOutput)
{
    auto clip = newClip(L"C0001");
    auto video = std::make_shared<VideoElement>();
    video->setUmid(xercesc_x::c2w(umid44(5).c_str()));
    video->setFile(L"V.MXF");
    video->setType(L"QDT50");
    auto sub = std::make_shared<SubStreamElement>();
    sub->setUmid(xercesc_x::c2w(umid44(6).c_str()));
    sub->setFile(L"S.MXF");
    sub->setType(L"RV-SubStream");
    auto rtmeta = std::make_shared<RtmetaElement>();
    rtmeta->setFile(L"R.BIM");
    // This type is not refused; the element is later written with type "basic".
    rtmeta->setType(L"unknown");
    // At this point the header has not been set.
    EXPECT_FALSE(rtmeta->testConformity());
    rtmeta->setHeader(L"7");
    clip->setVideo(video);
    clip->setSubStream(sub);
    clip->setRtmeta(rtmeta);
    auto audio = std::make_shared<AudioElement>();
    EXPECT_FALSE(audio->testConformity());
    // The rejected number is not stored, so the track is still unset when the table is written at
    // the end.
    EXPECT_EQ(xmlMessage([&] { audio->setTrackDst(9u); }), "lib:trackType invalid parameter: 9");
    auto table = std::make_shared<ClipTableElement>();
    table->setPath(L"/C/");
    table->push_backClip(clip);
    const std::string text = writeClipTable(table);
    EXPECT_NE(text.find("file=\"V.MXF\" type=\"QDT50\" header=\"0\" clipBegin=\"0\"/>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("file=\"S.MXF\" type=\"RV-SubStream\" header=\"0\"/>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<rtmeta file=\"R.BIM\" type=\"basic\" header=\"7\"/>\n"), std::string::npos) << text;
    clip->push_backAudio(audio);
    // The clip shares the audio object, so values set after the append still count. Only the track
    // stays unset, and the error names it.
    audio->setUmid(xercesc_x::c2w(umid44(2).c_str()));
    audio->setFile(L"A.MXF");
    audio->setType(L"LPCM16");
    EXPECT_EQ(xmlMessage([&] { writeClipTable(table); }), "lib:trackType value is not set");
}

} // namespace rvxml_element_test

// Media objects of an edit list: files resolved in their folder, times as frame counts.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>

#include <discmeta/EdlMediaObjectCalculator.h>
#include <discmeta/MediaProfile.h>
#include <discmeta/UmidText.h>
#include <mxf/constants/ValidatorErrorCodes.h>

namespace {

// Builds edit list bodies by hand, runs EdlMediaObjectCalculator over them and checks the objects
// and reports it produces. Sources are resolved either as paths or, for a UMID, through a media
// profile, and times become frame counts at the rate their prefix names. One call to build() does
// all the work; the results are then read from the calculator's object lists, its flag and the
// handler. The number stored beside each object or animate is its position in the document, and an
// empty end given to video() leaves clipEnd unset.
merid::Edl::VideoObjectPrototype video(const std::string& src, const std::string& begin, const std::string& end)
{
    merid::Edl::VideoObjectPrototype object;
    object.src = src;
    object.begin = merid::smptetimecode(begin);
    if (!end.empty())
        object.clipEnd = merid::smptetimecode(end);
    return object;
}

TEST(EdlMediaObjects, SrcResolvedInTheFolderAboveTheClipFolder)
{
    char pattern[] = "/tmp/vnt_edl_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    std::ofstream(root + "/E1.SMI") << "";
    merid::Located<merid::Edl::ParPrototype> body;
    body.value.videoObjects.push_back({video("/E1.SMI", "smpte-25=00:00:01:00", "smpte-25=00:00:02:00"), 7});
    body.value.videoObjects.push_back({video("/Clip/../E1.SMI", "smpte-25=00:00:00:00", ""), 8});
    body.value.videoObjects.push_back({video("A0001.mxf", "smpte-25=00:00:00:00", "smpte-25=00:00:00:10"), 9});
    InputLocator locator;
    merid::EdlMediaObjectCalculator calculator;
    // No profile and no handler are passed: the sources are plain paths, and failures are read
    // from the message of each object.
    calculator.build(4, root + "/Clip/", root + "/MEDIAPRO.XML", body, nullptr, locator, nullptr);
    // An object whose file is missing or refused still gets an entry, so the indexes below follow
    // the order of the body.
    ASSERT_EQ(calculator.videoObjects.size(), 3u);
    const auto& first = calculator.videoObjects[0];
    EXPECT_TRUE(first.fileFound);
    EXPECT_EQ(first.fileType, MediaFileType::RV_EDL);
    // At 25 fps one second is 25 frames and two are 50. No end was given, so it follows from the
    // begin plus the clip's length: 25 + 50 = 75, which reads 00:00:03:00.
    EXPECT_EQ(first.begin, 25u);
    EXPECT_EQ(first.clipEnd, 50u);
    EXPECT_EQ(first.end, 75u);
    // By its text this source leads back to the E1.SMI that exists, but the ".." component alone
    // is enough to refuse it.
    EXPECT_FALSE(calculator.videoObjects[1].fileFound);
    EXPECT_NE(calculator.videoObjects[1].message.find("'..'"), std::string::npos);
    EXPECT_EQ(calculator.videoObjects[2].fileType, MediaFileType::Private);
    EXPECT_EQ(calculator.videoObjects[2].message, "can't find media object file. src: 'A0001.mxf'");
    EXPECT_EQ(calculator.timecodeText(first.end), "00:00:03:00");
    std::system(("rm -rf '" + root + "'").c_str());
}

// The begin counts 25 frames a second and the end 30, so they cannot be placed on one scale. The
// calculator raises its flag and leaves the object list empty.
TEST(EdlMediaObjects, MixedTimecodeTypesOnOneObjectAreNotSupported)
{
    merid::Located<merid::Edl::ParPrototype> body;
    auto object = video("C1.MXF", "smpte-25=00:00:01:00", "");
    object.end = merid::smptetimecode("smpte-30=00:00:02:00");
    body.value.videoObjects.push_back({object, 3});
    InputLocator locator;
    merid::EdlMediaObjectCalculator calculator;
    calculator.build(4, "/Vol/Clip/", "/Vol/MEDIAPRO.XML", body, nullptr, locator, nullptr);
    EXPECT_TRUE(calculator.unsupportedTimecodes);
    EXPECT_TRUE(calculator.videoObjects.empty());
}

// Errors with the position the locator held when each came.
class AnimateRecorder : public ErrorHandler {
public:
    // Keeps a reference, so the locator must be declared before the recorder and outlive it.
    explicit AnimateRecorder(const InputLocator& locator) : locator_(locator) {}
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string& text) override { ADD_FAILURE() << "warning " << text; }
    void error(const util::uuid& code, const std::string& text) override
    {
        EXPECT_TRUE(code == E_XMLVALIDATOR_EDL_INCONSISTENT) << text;
        // The position is read while the report is being made, so the expected texts match only if
        // build() has moved the locator to the animate before it calls error().
        reports.push_back(std::to_string(std::streamoff(locator_.streampos())) + " " + text);
    }
    void fatalError(const util::uuid&, const std::string& text) override { ADD_FAILURE() << "fatal " << text; }

    std::vector<std::string> reports;

private:
    const InputLocator& locator_;
};

// The offset given as at turns up as the number in front of the recorded text, which ties each
// report to one animate.
merid::Located<merid::Edl::AnimateType> animate(const std::string& begin, const std::string& end, std::streamoff at)
{
    merid::Located<merid::Edl::AnimateType> a;
    a.value.attributeName = "soundLevel";
    a.value.begin = merid::smptetimecode(begin);
    a.value.end = merid::smptetimecode(end);
    a.position = std::streampos(at);
    return a;
}

// Each animate of a ref or audio object must lie in its object's output span and share its
// timecode type; video objects have none checked.
TEST(EdlMediaObjects, AnimateChildrenAreHeldAgainstTheirObjectsOutputSpan)
{
    merid::Located<merid::Edl::ParPrototype> body;
    merid::Edl::RefObjectPrototype ref;
    ref.src = "E1.SMI";
    ref.begin = merid::smptetimecode("smpte-25=00:00:01:00");
    ref.end = merid::smptetimecode("smpte-25=00:00:02:00");
    // The span is frames 25 to 50. An animate may start on the first of these and stop on the
    // last, so number 11 draws no report. Number 12 runs from 24 to 51, one frame out on each
    // side, and draws two.
    ref.animates = {animate("smpte-25=00:00:01:00", "smpte-25=00:00:02:00", 11),   // the whole span
                    animate("smpte-25=00:00:00:24", "smpte-25=00:00:02:01", 12),   // before and past it
                    animate("smpte-30-drop=00:00:01:00", "smpte-25=00:00:01:10", 13),
                    animate("smpte-30=00:00:01:00", "count=30fr", 14)};
    body.value.refObjects.push_back({ref, 10});
    merid::Edl::AudioObjectPrototype audio;
    audio.src = "A1.MXF";
    audio.begin = merid::smptetimecode("smpte-25=00:00:00:00");
    audio.end = merid::smptetimecode("smpte-25=00:00:00:10");
    // The span is 0 to 10 and the animate is reversed, from 10 to 0. Both values are reported: a
    // begin may not sit on the span's end, nor an end on its begin.
    audio.animates = {animate("smpte-25=00:00:00:10", "smpte-25=00:00:00:00", 21)};
    body.value.audioObjects.push_back({audio, 20});
    InputLocator locator;
    AnimateRecorder recorder(locator);
    merid::EdlMediaObjectCalculator calculator;
    // None of these sources exists on disk, yet the handler hears only about the animates.
    calculator.build(4, "/Vol/Edit/", "/Vol/MEDIAPRO.XML", body, nullptr, locator, &recorder);
    const std::string span = "ref begin: '00:00:01:00' end: '00:00:02:00'";
    // A time with another timecode type gets the type report alone and is not held against the
    // span. In number 13 only the begin differs, and its end, frame 35, lies inside, so there is
    // one report; in number 14 both differ.
    const std::vector<std::string> expected = {
        "12 editList ref animate begin not in output duration. animate begin: '00:00:00:24' " + span,
        "12 editList ref animate end not in output duration. animate end: '00:00:02:01' " + span,
        "13 editList ref animate begin smpte-type different. begin smpte-type: 'smpte-30-drop'",
        "14 editList ref animate begin smpte-type different. begin smpte-type: 'smpte-30'",
        "14 editList ref animate end smpte-type different. end smpte-type: 'count'",
        "21 editList audio animate begin not in output duration. animate begin: '00:00:00:10' audio begin: "
        "'00:00:00:00' end: '00:00:00:10'",
        "21 editList audio animate end not in output duration. animate end: '00:00:00:00' audio begin: "
        "'00:00:00:00' end: '00:00:00:10'",
    };
    // The whole list is compared, so an extra report or a changed order fails too: ref objects
    // come before audio objects, and begin before end.
    EXPECT_EQ(recorder.reports, expected);
}

// A urn:smpte:umid: source is found through the media profile's material of that UMID.
TEST(EdlMediaObjects, UmidSourcesAreFoundThroughTheMediaProfile)
{
    char pattern[] = "/tmp/vnt_edl_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    ::mkdir((root + "/Edit").c_str(), 0755);
    // Only this file is created; E0002E01.SMI, which the profile also lists, stays missing.
    std::ofstream(root + "/Edit/E0001E01.SMI") << "";
    // The two adjacent literals join into 64 hex digits, the 32 bytes of a basic UMID.
    const std::string known = "060A2B340101010501010D4313000000" "0123456789ABCDEF0123456789ABCDEF";
    const std::string moved = "060A2B340101010501010D4313000000" "FEDCBA9876543210FEDCBA9876543210";
    const std::string unknown = "060A2B340101010501010D4313000000" "00000000000000000000000000000001";
    auto profile = std::make_shared<merid::MediaProfile>();
    merid::Located<merid::MediaProfile::Material> material;
    material.value.uri = "/Edit/E0001E01.SMI";
    material.value.type = "RV-EDL";
    material.value.umid = parseBasicUmid(known);
    // The list takes a copy, so the same variable is changed and added again below, with its type
    // left at RV-EDL.
    profile->materials.push_back(material);
    material.value.uri = "/Edit/E0002E01.SMI";
    material.value.umid = parseBasicUmid(moved);
    profile->materials.push_back(material);
    merid::Located<merid::Edl::ParPrototype> body;
    // One source for each outcome: listed with its file present, listed with its file missing, and
    // not listed at all.
    for (const std::string& umid : {known, moved, unknown}) {
        merid::Edl::RefObjectPrototype ref;
        ref.src = "urn:smpte:umid:" + umid;
        ref.begin = merid::smptetimecode("smpte-25=00:00:00:00");
        body.value.refObjects.push_back({ref, 5});
    }
    InputLocator locator;
    merid::EdlMediaObjectCalculator calculator;
    // The material's URI is taken from the folder of the profile, so "/Edit/E0001E01.SMI" leads to
    // root/Edit/E0001E01.SMI.
    calculator.build(4, root + "/Edit/", root + "/MEDIAPRO.XML", body, profile, locator, nullptr);
    ASSERT_EQ(calculator.refObjects.size(), 3u);
    EXPECT_TRUE(calculator.refObjects[0].fileFound);
    EXPECT_EQ(calculator.refObjects[0].fileType, MediaFileType::RV_EDL);
    EXPECT_TRUE(calculator.refObjects[0].message.empty());
    // Here the lookup succeeds and the file is absent, so the message names both the UMID and the
    // URI found for it. The unlisted UMID below has no URI to show, and its message repeats the
    // source.
    EXPECT_FALSE(calculator.refObjects[1].fileFound);
    EXPECT_EQ(calculator.refObjects[1].message,
              "dereferenced media object file missing. UMID '" + moved + "' uri: '/Edit/E0002E01.SMI'");
    EXPECT_FALSE(calculator.refObjects[2].fileFound);
    EXPECT_EQ(calculator.refObjects[2].message,
              "UMID missing from the MediaProfile src: 'urn:smpte:umid:" + unknown + "'");
    std::system(("rm -rf '" + root + "'").c_str());
}

} // namespace

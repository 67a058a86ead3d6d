// Media objects of an edit list's body, measured on one timecode base.
#include <discmeta/EdlMediaObjectCalculator.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>

#include <discmeta/EnumTextMap.h>
#include <discmeta/EssenceCrossCheckTexts.h>
#include <discmeta/NrtEssenceChecks.h>
#include <discmeta/UmidText.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/TimecodeCalculator.h>
#include <util/assertion.h>
#include <util/path.h>

#include "clip/ClipStructure.h"

namespace merid {
namespace {

using Attrs = Edl::MediaProtoAttrs;

// The text opens the messages of build, so a reader can tell which kind of edit list they concern;
// numbers other than 3 to 5 give 'unknown'.
const char* kindName(int kind)
{
    switch (kind) {
    case 3: return "clipInfo";
    case 4: return "editList";
    case 5: return "takeInfo";
    default: return "unknown";
    }
}

// The folder of a file path: cut after its last separator (not the last character).
std::string folderOf(const std::string& path) { return clipDirectoryOf(path); }

// isCount is left out on purpose of the comparison: a frame count and a clock time with equal rate
// and drop flag can be measured on the same base.
bool sameType(const smptetimecode& a, const smptetimecode& b) { return a.rate == b.rate && a.dropFrame == b.dropFrame; }

// Takes the first time present in the order begin, end, clipBegin, clipEnd. The pointer leads into
// attrs and is valid only as long as they are; it is null if the object has no times.
const smptetimecode* firstTime(const Attrs& attrs)
{
    for (const auto* t : {&attrs.begin, &attrs.end, &attrs.clipBegin, &attrs.clipEnd})
        if (*t)
            return &**t;
    return nullptr;
}

bool consistentObject(const Attrs& attrs)
{
    const smptetimecode* first = firstTime(attrs);
    // first is null only if no time is set, and then the test of *t keeps it from being
    // dereferenced.
    for (const auto* t : {&attrs.begin, &attrs.end, &attrs.clipBegin, &attrs.clipEnd})
        if (*t && !sameType(**t, *first))
            return false;
    return true;
}

// A template because par and switch groups carry the same four object lists.
template <typename Group>
bool consistentObjects(const Group& group)
{
    for (const auto& o : group.refObjects)
        if (!consistentObject(o.value)) return false;
    for (const auto& o : group.videoObjects)
        if (!consistentObject(o.value)) return false;
    for (const auto& o : group.audioObjects)
        if (!consistentObject(o.value)) return false;
    for (const auto& o : group.metastreamObjects)
        if (!consistentObject(o.value)) return false;
    return true;
}

// The order of the lists matters: the time found first sets the timecode base for the whole edit
// list.
template <typename Group>
const smptetimecode* firstObjectTime(const Group& group)
{
    for (const auto& o : group.refObjects)
        if (const auto* t = firstTime(o.value)) return t;
    for (const auto& o : group.videoObjects)
        if (const auto* t = firstTime(o.value)) return t;
    for (const auto& o : group.audioObjects)
        if (const auto* t = firstTime(o.value)) return t;
    for (const auto& o : group.metastreamObjects)
        if (const auto* t = firstTime(o.value)) return t;
    return nullptr;
}

// Nesting of par and switch groups is bounded by the document parser's depth limit.
bool consistentGroup(const Edl::ParPrototype& par);
// Switch and par groups nest in each other, so the two overloads call one another and stop at the
// first mismatch.
bool consistentGroup(const Edl::SwitchPrototype& group)
{
    if (!consistentObjects(group))
        return false;
    for (const auto& p : group.parGroups)
        if (!consistentGroup(p.value))
            return false;
    return true;
}
bool consistentGroup(const Edl::ParPrototype& par)
{
    if (!consistentObjects(par))
        return false;
    for (const auto& s : par.switchGroups)
        if (!consistentGroup(s.value))
            return false;
    return true;
}

// Declared ahead because the two overloads call each other.
const smptetimecode* firstGroupTime(const Edl::ParPrototype& par);
// Searches depth first: the group's own objects come before anything nested, so an outer time
// takes precedence over an inner one.
const smptetimecode* firstGroupTime(const Edl::SwitchPrototype& group)
{
    if (const auto* t = firstObjectTime(group))
        return t;
    for (const auto& p : group.parGroups)
        if (const auto* t = firstGroupTime(p.value))
            return t;
    return nullptr;
}
const smptetimecode* firstGroupTime(const Edl::ParPrototype& par)
{
    if (const auto* t = firstObjectTime(par))
        return t;
    for (const auto& s : par.switchGroups)
        if (const auto* t = firstGroupTime(s.value))
            return t;
    return nullptr;
}

std::uint32_t frameCount(const smptetimecode& t, const TimecodeCalculator& calculator)
{
    // A time given as a count is already in frames; only clock fields need the calculator, which
    // knows the rate and drop-frame rule.
    if (t.isCount)
        return t.count;
    TimecodeFields fields;
    fields.hours = t.hours;
    fields.minutes = t.minutes;
    fields.seconds = t.seconds;
    fields.frames = t.frames;
    return calculator.count(fields);
}

// A missing time counts as 0, the same as a time of zero, so a caller that must tell them apart
// has to test the optional itself.
std::uint32_t frameCount(const boost::optional<smptetimecode>& t, const TimecodeCalculator& calculator)
{
    return t ? frameCount(*t, calculator) : 0;
}

// The type part of a timecode text: "count", or "smpte-" and the rate with "-drop" for drop frame.
std::string typeText(const smptetimecode& t)
{
    if (t.isCount)
        return "count";
    // Rates must be multiples of 24, 25 or 30, so 60 gives 'smpte-60' and 30 with drop frame
    // 'smpte-30-drop'. Others give an empty text, as does 0, which would otherwise pass the
    // remainder tests.
    if (t.rate == 0 || (t.rate % 24 != 0 && t.rate % 25 != 0 && t.rate % 30 != 0))
        return {};
    return "smpte-" + std::to_string(t.rate) + (t.dropFrame ? "-drop" : "");
}

std::string documentPathIn(const std::string& folder, const std::string& path)
{
    return util::path::absolute(folder, !path.empty() && path[0] == '/' ? "." + path : path);
}

// What the objects of one build call share. The calculator is borrowed from the
// EdlMediaObjectCalculator, so a Context must not outlive that call.
struct Context {
    std::string edlFolder;
    std::string profileFolder;
    std::shared_ptr<MediaProfile> profile;
    const TimecodeCalculator* calculator;
};

// Turns the src of an object into a file and stores the outcome in the object. A UMID is looked up
// in the media profile and its uri joined onto the profile's folder; any other src is a path
// joined onto the edit list's folder. Problems end up in message instead of going to a handler.
void resolveFile(EdlMediaObjectCalculator::MediaObject& object, const Context& context)
{
    static const std::string urn = "urn:smpte:umid:";
    const std::string& src = object.prototype->src;
    std::string path;
    const bool byUmid = src.compare(0, urn.size(), urn) == 0;
    std::string missing;
    if (byUmid) {
        const UMID umid = parseBasicUmid(src.substr(urn.size()));
        // Without a profile a UMID cannot be resolved, and the object is left as it is, with no
        // message.
        if (!context.profile)
            return;
        const std::shared_ptr<MediaProfile::Material> material = findMaterialByUmid(*context.profile, umid);
        if (!material) {
            object.message = "UMID missing from the MediaProfile src: '" + src + "'";
            return;
        }
        // An unknown type text is tolerated: fileType keeps its initial value and the file is
        // still looked for.
        try {
            object.fileType = enumValueOfText(mediaFileTypeByText, material->type);
        } catch (const util::assertion_failure&) {
        }
        path = documentPathIn(context.profileFolder, material->uri);
        missing = "dereferenced media object file missing. UMID '" + umidHex(umid) + "' uri: '" +
                  material->uri + "'";
    } else {
        // A dot counts only after the last separator, so 'a.b/clip' has no extension while
        // 'a.b/clip.mxf' has 'mxf'.
        const std::size_t slash = src.find_last_of("/\\");
        const std::size_t dot = src.find_last_of('.');
        const std::string extension =
            dot != std::string::npos && (slash == std::string::npos || dot > slash) ? src.substr(dot + 1) : "";
        std::string upperExtension = extension;
        for (char& c : upperExtension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // SMI is matched in any case and bypasses the table; other extensions are looked up as
        // they are spelled in the src.
        if (upperExtension == "SMI")
            object.fileType = MediaFileType::RV_EDL;
        else
            try {
                object.fileType = enumValueOfText(mediaFileTypeByText, extension);
            } catch (const util::assertion_failure&) {
            }
        path = documentPathIn(context.edlFolder, src);
        missing = "can't find media object file. src: '" + src + "'";
    }
    // Tests the joined path rather than the src alone, so that the uri taken from a profile is
    // covered as well.
    if (!isSafeDocumentPath(path)) {
        object.message = "refused media object path with '..'. src: '" + src + "'";
        return;
    }
    object.fileFound = util::path::exists(path);
    // The text was prepared above, where it was still known whether the src was a UMID or a path.
    if (!object.fileFound) {
        object.message = missing;
        return;
    }
    switch (object.fileType) {
    case MediaFileType::MXF: {
        std::string reason;
        object.masterMetadata = openMxfMediaFile(path, &reason);
        // A reason means that the path exists but was refused, for example because it is a
        // directory, so it no longer counts as found. Missing metadata without a reason leaves
        // fileFound true.
        if (!reason.empty()) {
            object.fileFound = false;
            object.message = reason + ". src: '" + src + "'";
        }
        break;
    }
    case MediaFileType::MP4:
    case MediaFileType::MOV:
        // A file that fails to parse stays found, but has a message and no metadata, so one bad
        // file does not end the build.
        try {
            if (auto clip = openMp4MediaFile(path))
                object.masterMetadata = clip->masterMetadata;
        } catch (const std::exception& e) {
            object.message = std::string(e.what()) + ". src: '" + src + "'";
        }
        break;
    // A nested edit list is only checked for existence; it is not opened, and has no metadata to
    // supply a duration.
    case MediaFileType::RV_EDL:
        break;
    default:
        object.message = "unsupported file type. src: '" + src + "'";
        break;
    }
}

// Measures one object in frames. The file is resolved first because its duration may have to stand
// in for a missing clipEnd.
EdlMediaObjectCalculator::MediaObject makeObject(std::shared_ptr<Attrs> prototype, std::streampos position,
                                                 const Context& context)
{
    util::assertion_check(context.calculator != nullptr, "has timecodeCalculator");
    EdlMediaObjectCalculator::MediaObject object;
    object.position = position;
    object.prototype = std::move(prototype);
    resolveFile(object, context);
    const Attrs& a = *object.prototype;
    object.begin = frameCount(a.begin, *context.calculator);
    object.end = frameCount(a.end, *context.calculator);
    object.clipBegin = frameCount(a.clipBegin, *context.calculator);
    const std::uint32_t clipEnd = frameCount(a.clipEnd, *context.calculator);
    // An explicit clipEnd is used only if it lies after clipBegin; otherwise the duration of the
    // media serves as the end.
    if (a.clipEnd && clipEnd > object.clipBegin)
        object.clipEnd = clipEnd;
    else if (object.masterMetadata) {
        const std::int64_t duration = object.masterMetadata->getDuration();
        // The duration is a signed 64-bit value, so one that is not positive or does not fit in 32
        // bits becomes 0 instead of being truncated.
        object.clipEnd = duration > 0 && duration <= 0xFFFFFFFFLL ? static_cast<std::uint32_t>(duration) : 0;
    }
    // Without a usable end, the length of the clip section is added to begin: begin 100, clipBegin
    // 20 and clipEnd 70 give an end of 150.
    if (object.end <= object.begin)
        object.end = object.begin + object.clipEnd - object.clipBegin;
    return object;
}

} // namespace

// Clears the results of any earlier run, fixes the timecode base, then measures the body's direct
// objects in document order. Objects inside nested switch groups take part in the type check and
// the search for the base, but get no entry in the lists.
void EdlMediaObjectCalculator::build(int kind, const std::string& edlPath, const std::string& mediaProfilePath,
                                     const Located<Edl::ParPrototype>& body, std::shared_ptr<MediaProfile> mediaProfile,
                                     InputLocator& locator, ErrorHandler* handler)
{
    editListKind = kind;
    timecodeType.reset();
    timecodeCalculator.reset();
    unsupportedTimecodes = false;
    videoObjects.clear();
    audioObjects.clear();
    metastreamObjects.clear();
    refObjects.clear();
    const std::string kindText = kindName(kind);

    // Mixed types have no common base, so the build ends with empty lists and unsupportedTimecodes
    // set. The locator is moved to the body before the warning goes out.
    if (!consistentGroup(body.value)) {
        locator = body.position;
        if (handler)
            handler->warning(E_XMLVALIDATOR_UNSUPPORTED, kindText + " different SMPTETimecodes types not currently supported");
        unsupportedTimecodes = true;
        return;
    }
    const smptetimecode* first = firstGroupTime(body.value);
    // At least one time is required somewhere in the body, since the rate for the calculator comes
    // from it.
    util::assertion_check(first != nullptr, "smpte-type available");
    timecodeType = EdlTimecodeType{first->rate, first->dropFrame, first->isCount};
    timecodeCalculator = createTimecodeCalculator(first->rate, first->dropFrame, false);
    // The profile is moved here, so it has to be reached through context from now on.
    const Context context{folderOf(edlPath), folderOf(mediaProfilePath), std::move(mediaProfile),
                          timecodeCalculator.get()};

    // Checks an animate against the output range of the object that holds it. Both ends are
    // tested, so one animate can produce two errors.
    auto checkAnimate = [&](const char* element, const Located<Edl::AnimateType>& animate, const MediaObject& object) {
        const std::string prefix = kindText + " " + element + " animate";
        const std::string range = "begin: '" + timecodeText(object.begin) + "' end: '" + timecodeText(object.end) + "'";
        auto report = [&](const std::string& text) {
            locator = animate.position;
            if (handler)
                handler->error(E_XMLVALIDATOR_EDL_INCONSISTENT, text);
        };
        const smptetimecode& b = animate.value.begin;
        const smptetimecode& e = animate.value.end;
        const bool beginMatches = b.rate == timecodeType->rate && b.dropFrame == timecodeType->drop;
        const bool endMatches = e.rate == timecodeType->rate && e.dropFrame == timecodeType->drop;
        if (!beginMatches)
            report(prefix + " begin smpte-type different. begin smpte-type: '" + typeText(b) + "'");
        if (!endMatches)
            report(prefix + " end smpte-type different. end smpte-type: '" + typeText(e) + "'");
        // Frame counts at different rates cannot be compared, so the range checks are left out
        // after a type mismatch.
        if (!beginMatches || !endMatches)
            return;
        const std::uint32_t bc = frameCount(b, *timecodeCalculator);
        // The output range is half open. For an object from 100 to 150, an animate may begin at
        // 100 to 149 and, by the test below, end at 101 to 150.
        if (bc < object.begin || bc >= object.end)
            report(prefix + " begin not in output duration. animate begin: '" + timecodeText(bc) + "' " + element +
                   " " + range);
        const std::uint32_t ec = frameCount(e, *timecodeCalculator);
        if (ec <= object.begin || ec > object.end)
            report(prefix + " end not in output duration. animate end: '" + timecodeText(ec) + "' " + element + " " +
                   range);
    };

    for (const auto& ref : body.value.refObjects) {
        // The prototype is copied, so the stored object does not depend on the body staying alive.
        // Its range must be computed before the animates are checked against it.
        refObjects.push_back(makeObject(std::make_shared<Edl::RefObjectPrototype>(ref.value), ref.position, context));
        for (const auto& animate : ref.value.animates)
            checkAnimate("ref", animate, refObjects.back());
    }
    // Video objects, like the metastream objects below, are only measured; animates are checked
    // for ref and audio objects.
    for (const auto& video : body.value.videoObjects)
        videoObjects.push_back(
            makeObject(std::make_shared<Edl::VideoObjectPrototype>(video.value), video.position, context));
    for (const auto& audio : body.value.audioObjects) {
        audioObjects.push_back(
            makeObject(std::make_shared<Edl::AudioObjectPrototype>(audio.value), audio.position, context));
        // back() is the object just added, and the reference is used before the next push_back
        // could move the elements.
        for (const auto& animate : audio.value.animates)
            checkAnimate("audio", animate, audioObjects.back());
    }
    for (const auto& meta : body.value.metastreamObjects)
        metastreamObjects.push_back(
            makeObject(std::make_shared<Edl::MetastreamObjectPrototype>(meta.value), meta.position, context));
}

} // namespace merid

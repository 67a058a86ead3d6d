// The volume check and repair of a whole item the index does not list (an older index copied back
// over the volume, an item renamed since): a clip's, component's or edit list's own files give the
// entry its update wrote, and the repair lists it again in both files of the index.
#include "NALOKQE/VolumeChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include <NRTFileIO/XMLImpl.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/CEditlistMasterMetadata.h"
#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/ComponentTableInfo.h"
#include "NALOKQE/EditListTableInfo.h"
#include "NALOKQE/IndexFile.h"
#include "NALOKQE/VolumeFile.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

namespace fs = VolumeCheckerUtil;

// The UMID's label as the clip's files give it before the 22 bytes the index keeps.
const std::wstring kRelistUmidLabel = L"060A2B34010101050101";
const std::wstring kRelistUmidUrn = L"urn:smpte:umid:";
// A recording writes each essence file's header in the first annulus.
constexpr std::uint64_t kRelistAnnulus = 65536;

struct RelistNode {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::vector<RelistNode> children;
};

bool relistIsHex(const std::wstring& text, std::size_t size)
{
    return text.size() == size && text.find_first_not_of(L"0123456789ABCDEF") == std::wstring::npos;
}

bool relistIsNumber(const std::wstring& text)
{
    return !text.empty() && text.size() < 19 && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// The 22 bytes the index keeps of a UMID the clip's files give whole ("060A2B34...", with the urn
// where urn is set); empty when it is none.
std::wstring relistUmid(const std::wstring& text, bool urn)
{
    const std::wstring head = (urn ? kRelistUmidUrn : std::wstring()) + kRelistUmidLabel;
    if (text.size() != head.size() + 44 || text.compare(0, head.size(), head) != 0 ||
        !relistIsHex(text.substr(head.size()), 44))
        return std::wstring();
    return text.substr(head.size());
}

// "smpte-25=00:00:01:02" as its rate (25) and frames of it (27); false for any other form.
bool relistTime(const std::wstring& text, unsigned long& rate, unsigned long long& frames)
{
    const std::size_t equals = text.find(L'=');
    if (text.compare(0, 6, L"smpte-") != 0 || equals == std::wstring::npos || equals + 12 != text.size() ||
        !relistIsNumber(text.substr(6, equals - 6)))
        return false;
    rate = std::stoul(text.substr(6, equals - 6));
    if (rate == 0 || rate > 1000)
        return false;
    frames = 0;
    const unsigned long limits[] = {100, 60, 60, rate};
    for (int part = 0; part < 4; ++part) {
        const std::wstring digits = text.substr(equals + 1 + part * 3, 2);
        if (!relistIsNumber(digits) || (part < 3 && text[equals + 3 + part * 3] != L':') ||
            std::stoul(digits) >= limits[part])
            return false;
        frames = frames * (part == 3 ? rate : 60) + std::stoul(digits);
    }
    return true;
}

// "smpte-25=00:00:00:00" as frames of its rate ("0"); empty for any other form.
std::wstring relistFrames(const std::wstring& text)
{
    unsigned long rate = 0;
    unsigned long long frames = 0;
    return relistTime(text, rate, frames) ? std::to_wstring(frames) : std::wstring();
}

// The header of an essence file as its recording wrote it: its header partition with the metadata
// after it, in the annuli it takes; 0 when the file holds no header partition to judge by.
std::uint64_t relistHeaderOf(const std::wstring& path)
{
    std::string narrow;
    if (!fs::narrowPath(path, narrow))
        return 0;
    const int fd = ::open(narrow.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string head(124, '\0');
    bool failed = false;
    const std::size_t got = fs::readUpTo(fd, head, failed);
    ::close(fd);
    static const unsigned char key[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    if (failed || got < 124 || !std::equal(std::begin(key), std::end(key), b) || b[16] != 0x83)
        return 0;
    const std::uint64_t packEnd = 20 + ((std::uint64_t{b[17]} << 16) | (std::uint64_t{b[18]} << 8) | b[19]);
    std::uint64_t counts[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (int byte = 0; byte < 8; ++byte)
            counts[i] = (counts[i] << 8) | b[20 + 32 + i * 8 + byte];
    if (packEnd > 124 || counts[0] >= kRelistAnnulus * 16 || counts[1] >= kRelistAnnulus * 16)
        return 0;
    const std::uint64_t end = packEnd + counts[0] + counts[1];
    return (end + kRelistAnnulus - 1) / kRelistAnnulus * kRelistAnnulus;
}

bool relistIsFile(const std::wstring& path)
{
    std::string narrow;
    struct stat status {};
    return fs::narrowPath(path, narrow) && ::lstat(narrow.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

const std::wstring* relistValue(const fs::DocumentValues& values, const std::wstring& place)
{
    const auto found = values.find(place);
    return found == values.end() ? nullptr : &found->second;
}


const std::wstring* relistAttribute(const RelistNode& node, const std::wstring& name)
{
    for (const auto& attribute : node.attributes)
        if (attribute.first == name)
            return &attribute.second;
    return nullptr;
}

// What an item of a kind is on the volume and in the index.
struct RelistKind {
    const wchar_t* contents;      // its contents folder ("CLPR")
    VolumeChecker::IndexKind index;
    const wchar_t* noun;          // as the check's lines name it
    const wchar_t* element;       // its index entry's element and table
    const wchar_t* table;
    const wchar_t* info;          // its info file after its id
    bool (*isId)(const std::wstring&);
};

bool relistIsEditlistId(const std::wstring& id) { return EditListTableInfo::NameChecker::checkEditListId(id, false); }

// Clips and components first: an edit list's entry takes values of the material it uses.
const RelistKind kRelistKinds[] = {
    {L"CLPR", VolumeChecker::IndexKind::Clip, L"clip", L"clip", L"clipTable", L"C01.SMI", &ClipTableInfo::checkContentsId},
    {L"CMPTR", VolumeChecker::IndexKind::Component, L"component", L"component", L"componentTable", L"C01.SMI",
     &ComponentTableInfo::checkContentsId},
    {L"EDTR", VolumeChecker::IndexKind::Editlist, L"edit list", L"editlist", L"editlistTable", L"E01.SMI",
     &relistIsEditlistId}};

const RelistKind* relistKind(const std::wstring& contents)
{
    for (const RelistKind& kind : kRelistKinds)
        if (contents == kind.contents)
            return &kind;
    return nullptr;
}

// The values a listed clip or component gives an edit list's entry that uses it.
struct RelistMaterial {
    bool clip = false;
    std::wstring fps;
    unsigned long ch = 0;
    std::wstring aspectRatio;
    std::wstring videoCodec;
};
// By the 22 bytes of the UMID the index keeps.
using RelistMaterials = std::map<std::wstring, RelistMaterial>;

void relistAddMaterial(RelistMaterials& materials, const RelistNode& entry)
{
    const std::wstring* umid = relistAttribute(entry, L"umid");
    const std::wstring* fps = relistAttribute(entry, L"fps");
    const std::wstring* ch = relistAttribute(entry, L"ch");
    if (umid == nullptr || fps == nullptr || ch == nullptr || !relistIsNumber(*ch))
        return;
    RelistMaterial& material = materials[*umid];
    material.clip = entry.name == L"clip";
    material.fps = *fps;
    material.ch = std::stoul(*ch);
    const std::wstring* aspect = relistAttribute(entry, L"aspectRatio");
    material.aspectRatio = aspect != nullptr ? *aspect : std::wstring();
    for (const RelistNode& child : entry.children)
        if (child.name == L"video" && relistAttribute(child, L"type") != nullptr)
            material.videoCodec = *relistAttribute(child, L"type");
}

// The clips and components the index lists, as its values give them (readDocumentValues places).
void relistListedMaterials(const fs::DocumentValues& index, RelistMaterials& materials)
{
    for (const auto& value : index) {
        for (const wchar_t* element : {L"/clipTable/clip ", L"/componentTable/component "}) {
            const std::size_t at = value.first.find(element);
            const std::size_t end = value.first.size() < 5 ? 0 : value.first.size() - 5;
            if (at == std::wstring::npos || value.first.compare(end, 5, L"@umid") != 0 ||
                value.first.find(L'/', at + std::wcslen(element)) != std::wstring::npos)
                continue;
            const std::wstring place = value.first.substr(0, end);
            RelistNode entry{element[2] == L'l' ? L"clip" : L"component", {}, {}};
            for (const wchar_t* name : {L"umid", L"fps", L"ch", L"aspectRatio"})
                if (const std::wstring* found = relistValue(index, place + L"@" + name))
                    entry.attributes.emplace_back(name, *found);
            if (const std::wstring* type = relistValue(index, place + L"/video@type"))
                entry.children.push_back({L"video", {{L"type", *type}}, {}});
            relistAddMaterial(materials, entry);
        }
    }
}

// The index entry the files of the clip folder id give, as its recording wrote it (umid: the UMID
// it gives); false when they give none or do not agree with one another.
bool relistClipEntry(const std::wstring& folder, const std::wstring& id, RelistNode& entry, std::wstring& umid)
{
    fs::DocumentValues smil;
    fs::DocumentValues meta;
    if (!fs::readDocumentValues(folder + id + L"C01.SMI", smil) || !fs::readDocumentValues(folder + id + L"M01.XML", meta))
        return false;
    const std::wstring* whole = relistValue(smil, L"smil@umid");
    const std::wstring* target = relistValue(meta, L"NonRealTimeMeta/TargetMaterial@umidRef");
    const std::wstring* dur = relistValue(meta, L"NonRealTimeMeta/Duration@value");
    const std::wstring* fps = relistValue(meta, L"NonRealTimeMeta/VideoFormat/VideoFrame@formatFps");
    const std::wstring* codec = relistValue(meta, L"NonRealTimeMeta/VideoFormat/VideoFrame@videoCodec");
    const std::wstring* aspect = relistValue(meta, L"NonRealTimeMeta/VideoFormat/VideoLayout@aspectRatio");
    const std::wstring* channels = relistValue(meta, L"NonRealTimeMeta/AudioFormat@numOfChannel");
    const std::wstring par = L"smil/body/par/switch/par";
    const std::wstring* video = relistValue(smil, par + L"/video@src");
    const std::wstring* videoType = relistValue(smil, par + L"/video@type");
    const std::wstring* videoBegin = relistValue(smil, par + L"/video@clipBegin");
    if (whole == nullptr || target == nullptr || *whole != *target || dur == nullptr || !relistIsNumber(*dur) ||
        fps == nullptr || codec == nullptr || aspect == nullptr || channels == nullptr || !relistIsNumber(*channels) ||
        video == nullptr || videoType == nullptr || *videoType != *codec || videoBegin == nullptr)
        return false;
    umid = relistUmid(*whole, false);
    const unsigned long count = std::stoul(*channels);
    const std::wstring videoUmid = relistUmid(*video, true);
    const std::wstring begin = relistFrames(*videoBegin);
    const std::uint64_t videoHeader = relistHeaderOf(folder + id + L"V01.MXF");
    if (umid.empty() || count > 8 || videoUmid.empty() || begin.empty() || videoHeader == 0)
        return false;
    entry = RelistNode{L"clip",
                       {{L"aspectRatio", *aspect},
                        {L"ch", *channels},
                        {L"clipId", id},
                        {L"dur", *dur},
                        {L"file", id + L"C01.SMI"},
                        {L"fps", *fps},
                        {L"playable", L"true"},
                        {L"umid", umid}},
                       {}};
    entry.children.push_back({L"video",
                              {{L"clipBegin", begin},
                               {L"file", id + L"V01.MXF"},
                               {L"header", std::to_wstring(videoHeader)},
                               {L"type", *videoType},
                               {L"umid", videoUmid}},
                              {}});
    // Each audio file the clip info names, in its channel's order, as the metadata gives them.
    for (unsigned long k = 1; k <= count; ++k) {
        const std::wstring place = par + L"/audio" + (k == 1 ? std::wstring() : L" " + std::to_wstring(k));
        const std::wstring audio = relistValue(smil, place + L"@src") != nullptr ? *relistValue(smil, place + L"@src") : L"";
        const std::wstring* type = relistValue(smil, place + L"@type");
        const std::wstring* track = relistValue(smil, place + L"@trackDst");
        const std::wstring file = id + L"A0" + std::to_wstring(k) + L".MXF";
        const std::wstring audioUmid = relistUmid(audio, true);
        const std::uint64_t header = relistHeaderOf(folder + file);
        if (audioUmid.empty() || type == nullptr || track == nullptr || header == 0)
            return false;
        entry.children.push_back({L"audio",
                                  {{L"file", file},
                                   {L"header", std::to_wstring(header)},
                                   {L"trackDst", *track},
                                   {L"type", *type},
                                   {L"umid", audioUmid}},
                                  {}});
    }
    if (relistValue(smil, par + L"/audio " + std::to_wstring(count + 1) + L"@src") != nullptr ||
        (count == 0 && relistValue(smil, par + L"/audio@src") != nullptr))
        return false;
    const std::wstring* sub = relistValue(smil, L"smil/body/par/switch/ref@src");
    const std::wstring* subType = relistValue(smil, L"smil/body/par/switch/ref@type");
    if (sub != nullptr) {
        const std::wstring subUmid = relistUmid(*sub, true);
        if (subUmid.empty() || subType == nullptr)
            return false;
        entry.children.push_back({L"subStream",
                                  {{L"clipBegin", begin},
                                   {L"file", id + L"S01.MXF"},
                                   {L"header", L"0"},
                                   {L"type", *subType},
                                   {L"umid", subUmid}},
                                  {}});
    }
    // The metadata files in the order the updates list them: the clip's metadata, its picture
    // pointers, its user metadata (written by the recording or added since).
    entry.children.push_back({L"meta", {{L"file", id + L"M01.XML"}, {L"type", L"RV-Meta"}}, {}});
    if (relistIsFile(folder + id + L"I01.PPN"))
        entry.children.push_back({L"meta", {{L"file", id + L"I01.PPN"}, {L"type", L"RV-PP"}}, {}});
    if (relistIsFile(folder + id + L"M02.KLV"))
        entry.children.push_back({L"meta", {{L"file", id + L"M02.KLV"}, {L"type", L"RV-Klv"}}, {}});
    const std::wstring* stream = relistValue(smil, L"smil/body/par/metastream@src");
    const std::wstring* streamType = relistValue(smil, L"smil/body/par/metastream@type");
    if (stream != nullptr) {
        if (*stream != id + L"R01.BIM" || streamType == nullptr || !relistIsFile(folder + *stream))
            return false;
        entry.children.push_back(
            {L"rtmeta", {{L"file", *stream}, {L"header", std::to_wstring(kRelistAnnulus)}, {L"type", *streamType}}, {}});
    }
    // Every file the entry names stands but the sub-stream's, which a recording never writes.
    for (const RelistNode& child : entry.children) {
        const std::wstring* file = relistAttribute(child, L"file");
        if (child.name != L"subStream" && (file == nullptr || !relistIsFile(folder + *file)))
            return false;
    }
    return true;
}

// The index entry the files of the component folder id give, as the component's creation wrote it:
// its sound file and the info naming it, one track at a rate its times give.
bool relistComponentEntry(const std::wstring& folder, const std::wstring& id, RelistNode& entry, std::wstring& umid)
{
    fs::DocumentValues smil;
    if (!fs::readDocumentValues(folder + id + L"C01.SMI", smil))
        return false;
    const std::wstring place = L"smil/body/par/audio";
    const std::wstring* whole = relistValue(smil, L"smil@umid");
    const std::wstring* src = relistValue(smil, place + L"@src");
    const std::wstring* type = relistValue(smil, place + L"@type");
    const std::wstring* track = relistValue(smil, place + L"@trackDst");
    const std::wstring* clipBegin = relistValue(smil, place + L"@clipBegin");
    const std::wstring* clipEnd = relistValue(smil, place + L"@clipEnd");
    unsigned long rates[2] = {0, 0};
    unsigned long long frames[2] = {0, 0};
    if (whole == nullptr || src == nullptr || type == nullptr || track == nullptr || track->empty() ||
        clipBegin == nullptr || clipEnd == nullptr || relistValue(smil, place + L" 2@src") != nullptr ||
        !relistTime(*clipBegin, rates[0], frames[0]) || !relistTime(*clipEnd, rates[1], frames[1]) ||
        rates[0] != rates[1] || frames[1] < frames[0])
        return false;
    // The rate as the sound file's edit rate gives it where the times' rate names one alone.
    if (rates[0] != 25 && rates[0] != 50)
        return false;
    umid = relistUmid(*whole, false);
    const std::wstring audioUmid = relistUmid(*src, true);
    const std::uint64_t header = relistHeaderOf(folder + id + L"A01.MXF");
    if (umid.empty() || audioUmid.empty() || header == 0 || !relistIsFile(folder + id + L"C01.SMI"))
        return false;
    const std::wstring channels = std::to_wstring(std::count(track->begin(), track->end(), L',') + 1);
    entry = RelistNode{L"component",
                       {{L"ch", channels},
                        {L"componentId", id},
                        {L"dur", std::to_wstring(frames[1] - frames[0])},
                        {L"file", id + L"C01.SMI"},
                        {L"fps", std::to_wstring(rates[0]) + L"p"},
                        {L"playable", L"true"},
                        {L"umid", umid}},
                       {}};
    entry.children.push_back({L"audio",
                              {{L"file", id + L"A01.MXF"},
                               {L"header", std::to_wstring(header)},
                               {L"trackDst", *track},
                               {L"type", *type},
                               {L"umid", audioUmid}},
                              {}});
    return true;
}

std::wstring relistLocalName(const xercesc::DOMNode* node)
{
    const XMLCh* local = node->getLocalName();
    return xercesc_x::x2w(local != nullptr ? local : node->getNodeName());
}

// The child elements of parent of that name.
std::vector<xercesc::DOMElement*> relistChildren(xercesc::DOMNode* parent, const std::wstring& name)
{
    std::vector<xercesc::DOMElement*> found;
    for (xercesc::DOMNode* child = parent != nullptr ? parent->getFirstChild() : nullptr; child != nullptr;
         child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && relistLocalName(child) == name)
            found.push_back(static_cast<xercesc::DOMElement*>(child));
    return found;
}

std::wstring relistGet(const xercesc::DOMElement* element, const std::wstring& name)
{
    return xercesc_x::x2w(element->getAttribute(xercesc_x::w2x(name.c_str()).c_str()));
}

// An element of an edit list's body that names material, in the order of the SMIL.
struct RelistUse {
    std::wstring name;
    std::wstring umid; // the 22 bytes the index keeps
    unsigned long long begin = 0;
    unsigned long long clipBegin = 0;
    unsigned long long clipEnd = 0;
};

// The body elements of the SMIL at path that name material, and its own UMID; false where one
// names none the index can hold or gives a time of another form or rate than the others.
bool relistUses(const std::wstring& path, std::wstring& whole, std::vector<RelistUse>& uses, unsigned long& rate)
{
    rate = 0;
    return relistIsFile(path) && fs::withXmlDocument(path, [&](xercesc::DOMDocument& dom, xercesc::DOMElement& root) {
        whole = relistGet(&root, L"umid");
        const xercesc::DOMNodeList* elements = dom.getElementsByTagName(xercesc_x::w2x(L"*").c_str());
        for (XMLSize_t i = 0; elements != nullptr && i < elements->getLength(); ++i) {
            const auto* element = static_cast<const xercesc::DOMElement*>(elements->item(i));
            if (relistGet(element, L"src").empty())
                continue;
            RelistUse use{relistLocalName(element), relistUmid(relistGet(element, L"src"), true)};
            unsigned long rates[3] = {0, 0, 0};
            if (use.umid.empty() || !relistTime(relistGet(element, L"begin"), rates[0], use.begin) ||
                !relistTime(relistGet(element, L"clipBegin"), rates[1], use.clipBegin) ||
                !relistTime(relistGet(element, L"clipEnd"), rates[2], use.clipEnd) || rates[0] != rates[1] ||
                rates[1] != rates[2] || (rate != 0 && rate != rates[0]) || use.clipEnd < use.clipBegin)
                return false;
            rate = rates[0];
            uses.push_back(use);
        }
        return !uses.empty();
    });
}

// The index entry the files of the edit-list folder id give, as the edit list's writing made it from
// its SMIL and the entries of the material it uses (materials); uses: those UMIDs, once each.
bool relistEditlistEntry(const std::wstring& folder, const std::wstring& id, const RelistMaterials& materials,
                         RelistNode& entry, std::wstring& umid, std::vector<std::wstring>& used)
{
    std::wstring whole;
    std::vector<RelistUse> uses;
    unsigned long rate = 0;
    fs::DocumentValues meta;
    if (!relistUses(folder + id + L"E01.SMI", whole, uses, rate) || !fs::readDocumentValues(folder + id + L"M01.XML", meta))
        return false;
    const std::wstring* target = relistValue(meta, L"NonRealTimeMeta/TargetMaterial@umidRef");
    const std::wstring* dur = relistValue(meta, L"NonRealTimeMeta/Duration@value");
    umid = relistUmid(whole, false);
    if (umid.empty() || target == nullptr || *target != whole || dur == nullptr)
        return false;
    // The rates, the channels and the aspect ratio of the material, each source once in its order.
    std::vector<std::wstring> fps;
    unsigned long clipChannels = 0;
    unsigned long componentChannels = 0;
    used.clear();
    for (const RelistUse& use : uses) {
        const auto material = materials.find(use.umid);
        if (material == materials.end())
            return false;
        if (std::find(used.begin(), used.end(), use.umid) != used.end())
            continue;
        used.push_back(use.umid);
        if (std::find(fps.begin(), fps.end(), material->second.fps) == fps.end())
            fps.push_back(material->second.fps);
        (material->second.clip ? clipChannels : componentChannels) =
            std::max(material->second.clip ? clipChannels : componentChannels, material->second.ch);
    }
    std::wstring aspect;
    bool mixed = false;
    for (const RelistUse& use : uses) {
        const RelistMaterial& material = materials.at(use.umid);
        if ((use.name != L"ref" && use.name != L"video") || !material.clip)
            continue;
        mixed = mixed || (!aspect.empty() && aspect != material.aspectRatio);
        aspect = material.aspectRatio;
    }
    // The duration as the edit list's writer computes it from its elements' places.
    std::vector<CEditlistMasterMetadata::TimeCode> places;
    for (const RelistUse& use : uses)
        places.push_back({static_cast<long long>(use.begin),
                          static_cast<long long>(use.begin) + static_cast<long long>(use.clipEnd) -
                              static_cast<long long>(use.clipBegin)});
    const long long duration = CEditlistMasterMetadata::durationOf(places);
    // The video codecs by the groups of elements that begin together, ascending.
    std::map<unsigned long long, std::size_t> groups;
    for (std::size_t i = 0; i < uses.size(); ++i)
        groups.emplace(uses[i].begin, i);
    std::vector<std::wstring> codecs;
    std::set<std::wstring> done;
    for (std::size_t n = 0; n < groups.size(); ++n) {
        const RelistMaterial& material = materials.at(uses[n].umid);
        if (done.insert(uses[n].umid).second && material.clip && !material.videoCodec.empty() &&
            std::find(codecs.begin(), codecs.end(), material.videoCodec) == codecs.end())
            codecs.push_back(material.videoCodec);
    }
    if (*dur != std::to_wstring(duration) || codecs.empty() || fps.empty())
        return false;
    const auto joined = [](const std::vector<std::wstring>& texts) {
        std::wstring text;
        for (const std::wstring& part : texts)
            text += (text.empty() ? L"" : L" ") + part;
        return text;
    };
    entry = RelistNode{L"editlist",
                       {{L"ch", std::to_wstring(clipChannels != 0 ? clipChannels : componentChannels)},
                        {L"dur", *dur},
                        {L"editlistId", id},
                        {L"file", id + L"E01.SMI"},
                        {L"fps", joined(fps)},
                        {L"umid", umid},
                        {L"videoCodec", joined(codecs)}},
                       {}};
    if (!aspect.empty())
        entry.attributes.insert(entry.attributes.begin(), {L"aspectRatio", mixed ? L"mixed" : aspect});
    entry.children.push_back({L"meta", {{L"file", id + L"M01.XML"}, {L"type", L"RV-Meta"}}, {}});
    return relistIsFile(folder + id + L"M01.XML");
}

xercesc::DOMElement* relistElement(xercesc::DOMDocument* dom, const XMLCh* space, const RelistNode& node)
{
    xercesc::DOMElement* element = dom->createElementNS(space, xercesc_x::w2x(node.name.c_str()).c_str());
    // In the order of their names, as the index stores them.
    std::vector<std::pair<std::wstring, std::wstring>> attributes = node.attributes;
    std::sort(attributes.begin(), attributes.end());
    for (const auto& attribute : attributes)
        element->setAttribute(xercesc_x::w2x(attribute.first.c_str()).c_str(),
                              xercesc_x::w2x(attribute.second.c_str()).c_str());
    for (const RelistNode& child : node.children)
        element->appendChild(relistElement(dom, space, child));
    return element;
}

void relistPut(xercesc::DOMElement* element, const std::wstring& name, const std::wstring& value)
{
    if (value.empty())
        element->removeAttribute(xercesc_x::w2x(name.c_str()).c_str());
    else
        element->setAttribute(xercesc_x::w2x(name.c_str()).c_str(), xercesc_x::w2x(value.c_str()).c_str());
}

// The referer list of element with id added (at its end) or taken out.
void relistReferer(xercesc::DOMElement* element, const std::wstring& id, bool add)
{
    std::vector<std::wstring> ids;
    const std::wstring text = relistGet(element, L"referer");
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(L' ', start), text.size());
        if (end > start)
            ids.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (add == (at != ids.end()))
        return;
    if (add)
        ids.push_back(id);
    else
        ids.erase(at);
    std::wstring joined;
    for (const std::wstring& one : ids)
        joined += (joined.empty() ? L"" : L" ") + one;
    relistPut(element, L"referer", joined);
}

// The table of kind in the index's root, made where the index has none (a component table after the
// others, as the first component's creation makes it).
xercesc::DOMElement* relistTable(xercesc::DOMDocument* dom, xercesc::DOMElement* root, const RelistKind& kind)
{
    const std::vector<xercesc::DOMElement*> tables = relistChildren(root, kind.table);
    if (!tables.empty())
        return tables.front();
    xercesc::DOMElement* table = dom->createElementNS(root->getNamespaceURI(), xercesc_x::w2x(kind.table).c_str());
    relistPut(table, L"path", L"/KESTO/" + std::wstring(kind.contents) + L"/");
    const std::vector<xercesc::DOMElement*> components = relistChildren(root, L"componentTable");
    root->insertBefore(table, kind.index == VolumeChecker::IndexKind::Component || components.empty() ? nullptr
                                                                                                       : components.front());
    return table;
}

// Writes bytes as the new copy "~" + name in KESTO and moves it over name only when it loads as
// the updates load the index; a copy that does not is taken away again, name left as it was.
bool relistWriteIndex(const std::wstring& kestoPath, const wchar_t* name, const std::string& bytes)
{
    std::string copy;
    if (!fs::narrowPath(kestoPath + L"~" + name, copy))
        return false;
    const int fd = VolumeFile::createNew(copy, O_WRONLY, 0644);
    if (fd < 0)
        return false;
    const bool written = VolumeFile::writeAndSync(fd, bytes.data(), bytes.size());
    if (::close(fd) == 0 && written && fs::indexFileLoads(copy) &&
        fs::replaceFile(kestoPath + L"~" + name, kestoPath + name))
        return true;
    ::unlink(copy.c_str());
    return false;
}

} // namespace

// A folder the index does not list that holds a whole item (wholeItemIn).
struct VolumeChecker::RelistItem {
    const RelistKind* kind = nullptr;
    std::wstring id;       // its folder's name
    std::wstring replaces; // the listed id of the same UMID whose folder is missing (renamed since)
    RelistNode entry;
    std::wstring umid;
    std::vector<std::wstring> uses; // an edit list's material, by UMID
};

bool VolumeChecker::wholeItemIn(const std::wstring& contents, const std::wstring& folder, RelistItem& item) const
{
    const RelistKind* kind = relistKind(contents);
    if (kind == nullptr || !kind->isId(folder))
        return false;
    // Listed: no item to list again, and none of its files is read.
    std::vector<std::wstring> ids;
    std::vector<std::wstring> umids;
    if (!fs::readIndexEntries(m_kestoPath, kind->index, ids, &umids) || ids.size() != umids.size() ||
        std::find(ids.begin(), ids.end(), folder) != ids.end() ||
        !fs::itemFolderStands(m_kestoPath, (std::wstring(contents) + L"/").c_str(), folder))
        return false;
    const std::wstring path = m_kestoPath + contents + L"/";
    item = RelistItem();
    item.kind = kind;
    item.id = folder;
    bool whole = false;
    if (kind->index == IndexKind::Clip) {
        whole = relistClipEntry(path + folder + L"/", folder, item.entry, item.umid);
    } else if (kind->index == IndexKind::Component) {
        whole = relistComponentEntry(path + folder + L"/", folder, item.entry, item.umid);
    } else {
        // The material an edit list uses: listed, or whole in a folder the index does not list.
        RelistMaterials materials;
        fs::DocumentValues index;
        std::string kesto;
        if (!fs::narrowPath(m_kestoPath, kesto))
            return false;
        const std::string name = fs::chosenIndexName(kesto);
        if (!fs::readDocumentValues(m_kestoPath + std::wstring(name.begin(), name.end()), index))
            return false;
        relistListedMaterials(index, materials);
        for (const RelistKind& other : kRelistKinds) {
            std::vector<std::wstring> folders;
            std::vector<std::wstring> listed;
            const std::wstring otherPath = m_kestoPath + other.contents + L"/";
            RelistItem material;
            if (other.index == IndexKind::Editlist || !fs::isFileExist(otherPath) ||
                !fs::getSubFolderList(otherPath, folders) || !fs::readIndexIds(m_kestoPath, other.index, listed))
                continue;
            for (const std::wstring& one : folders)
                if (std::find(listed.begin(), listed.end(), one) == listed.end() && wholeItemIn(other.contents, one, material))
                    relistAddMaterial(materials, material.entry);
        }
        whole = relistEditlistEntry(path + folder + L"/", folder, materials, item.entry, item.umid, item.uses);
    }
    if (!whole)
        return false;
    // Its UMID free, or a listed item's whose folder is missing (the item renamed since the index
    // was written) and whose files stand nowhere else under its name.
    const auto same = std::find(umids.begin(), umids.end(), item.umid);
    if (same != umids.end()) {
        const std::wstring& listed = ids[static_cast<std::size_t>(same - umids.begin())];
        if (std::find(same + 1, umids.end(), item.umid) != umids.end() ||
            fs::isFileExist(path + listed) || !folderHoldingItem(contents, listed).empty())
            return false;
        item.replaces = listed;
    }
    // Nor another folder the index does not list (a copy of the item): which one is the item is the
    // user's to say.
    std::vector<std::wstring> folders;
    if (!fs::getSubFolderList(path, folders))
        return false;
    for (const std::wstring& other : folders) {
        fs::DocumentValues smil;
        if (other != folder && std::find(ids.begin(), ids.end(), other) == ids.end() &&
            fs::readDocumentValues(path + other + L"/" + other + kind->info, smil) &&
            relistValue(smil, L"smil@umid") != nullptr && relistUmid(*relistValue(smil, L"smil@umid"), false) == item.umid)
            return false;
    }
    return true;
}

std::wstring VolumeChecker::unlistedWholeItemLine(const std::wstring& contents, const std::wstring& folder) const
{
    RelistItem item;
    if (!wholeItemIn(contents, folder, item))
        return std::wstring();
    const std::wstring below = L"KESTO/" + contents + L"/";
    const std::wstring noun = item.kind->noun;
    if (!item.replaces.empty())
        return noun + L" folder " + below + folder + L": not listed in the index; it holds " + noun + L" " +
               item.replaces + L" renamed (no folder " + below + item.replaces + L"), whose own files give its entry as " +
               folder + L": the repair lists it again";
    return noun + L" folder " + below + folder + L": not listed in the index; it holds a whole " + noun +
           L", whose own files give its entry: the repair lists it again";
}

std::wstring VolumeChecker::staleEntryHolder(const std::wstring& contents, const std::wstring& id) const
{
    const RelistKind* kind = relistKind(contents);
    std::vector<std::wstring> ids;
    std::vector<std::wstring> umids;
    if (kind == nullptr || !fs::readIndexEntries(m_kestoPath, kind->index, ids, &umids) || ids.size() != umids.size())
        return std::wstring();
    const auto at = std::find(ids.begin(), ids.end(), id);
    const std::wstring path = m_kestoPath + contents + L"/";
    if (at == ids.end() || fs::isFileExist(path + id))
        return std::wstring();
    const std::wstring& umid = umids[static_cast<std::size_t>(at - ids.begin())];
    // The one other listed item of that UMID whose folder stands and whose own info file gives it.
    std::wstring holder;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        fs::DocumentValues smil;
        if (ids[i] == id || umids[i] != umid)
            continue;
        if (!holder.empty() || !fs::itemFolderStands(m_kestoPath, (std::wstring(contents) + L"/").c_str(), ids[i]) ||
            !fs::readDocumentValues(path + ids[i] + L"/" + ids[i] + kind->info, smil) ||
            relistValue(smil, L"smil@umid") == nullptr || relistUmid(*relistValue(smil, L"smil@umid"), false) != umid)
            return std::wstring();
        holder = ids[i];
    }
    return holder;
}

std::wstring VolumeChecker::renamedItemLine(const std::wstring& contents, const std::wstring& id) const
{
    const RelistKind* kind = relistKind(contents);
    const std::wstring path = m_kestoPath + contents + L"/";
    const std::wstring below = L"KESTO/" + contents + L"/";
    std::vector<std::wstring> ids;
    std::vector<std::wstring> folders;
    if (kind == nullptr || fs::isFileExist(path + id) || !fs::readIndexIds(m_kestoPath, kind->index, ids) ||
        !fs::getSubFolderList(path, folders))
        return std::wstring();
    const std::wstring head = std::wstring(kind->noun) + L" " + id + L": listed in the index, no folder " + below + id;
    // The relisting half done: the item is listed under its new id beside this entry.
    const std::wstring holder = staleEntryHolder(contents, id);
    if (!holder.empty())
        return head + L"; " + below + holder + L" holds it renamed, listed as " + holder +
               L" with its UMID: the repair drops the old entry";
    std::sort(folders.begin(), folders.end());
    for (const std::wstring& folder : folders) {
        RelistItem item;
        if (std::find(ids.begin(), ids.end(), folder) == ids.end() && wholeItemIn(contents, folder, item) &&
            item.replaces == id)
            return head + L"; " + below + folder + L" holds it renamed, whose own files give its entry as " + folder +
                   L": the repair lists it again";
    }
    return std::wstring();
}

std::int32_t VolumeChecker::relistWholeItems() const
{
    std::string kesto;
    if (!fs::narrowPath(m_kestoPath, kesto))
        return REPAIR_FAILED;
    // Items the index does not list, each kind's in the order of their ids.
    std::vector<RelistItem> items;
    for (const RelistKind& kind : kRelistKinds) {
        std::vector<std::wstring> folders;
        std::vector<std::wstring> ids;
        const std::wstring path = m_kestoPath + kind.contents + L"/";
        if (!fs::isFileExist(path))
            continue;
        if (!fs::getSubFolderList(path, folders) || !fs::readIndexIds(m_kestoPath, kind.index, ids))
            return REPAIR_NONE;
        std::sort(folders.begin(), folders.end());
        const std::set<std::wstring> listed(ids.begin(), ids.end());
        for (const std::wstring& folder : folders) {
            // A listed item's folder is passed over before anything of it is read.
            RelistItem item;
            if (listed.count(folder) != 0 || !wholeItemIn(kind.contents, folder, item))
                continue;
            KQE_LOG_INFO(L"KESTO/%ls/%ls holds a whole %ls the index does not list. Listed again from its files.",
                         kind.contents, folder.c_str(), kind.noun);
            items.push_back(std::move(item));
        }
    }
    // First each item added, every entry kept (a stop between the two files leaves the one listing
    // more, which the repair writes over the other); then the entries of renamed items taken out.
    const auto write = [&](const std::function<bool(xercesc::DOMDocument&, xercesc::DOMElement&)>& change) {
        const std::string name = fs::chosenIndexName(kesto);
        std::string bytes;
        const bool written = fs::withXmlDocument(m_kestoPath + std::wstring(name.begin(), name.end()), change, &bytes) &&
                             relistWriteIndex(m_kestoPath, L"INDEX.XML", bytes) &&
                             relistWriteIndex(m_kestoPath, L"INDEX.BUP", bytes);
        IndexFile::clear();
        return written;
    };
    const auto add = [&items](xercesc::DOMDocument& document, xercesc::DOMElement& top) {
        xercesc::DOMDocument* dom = &document;
        xercesc::DOMElement* root = &top;
        for (const RelistItem& item : items) {
            xercesc::DOMElement* table = relistTable(dom, root, *item.kind);
            const std::wstring idName = std::wstring(item.kind->element) + L"Id";
            xercesc::DOMElement* before = nullptr;
            xercesc::DOMElement* replaced = nullptr;
            // In the order of the ids, as the updates listed them; a renamed item's in its old
            // entry's place, as its rename left it.
            for (xercesc::DOMElement* entry : relistChildren(table, item.kind->element)) {
                const std::wstring id = relistGet(entry, idName);
                if (id == item.replaces)
                    replaced = entry;
                if (before == nullptr && id > item.id)
                    before = entry;
            }

            // A renamed clip or component keeps the edit lists that use it; the clips and
            // components an edit list uses refer to it (a renamed one's under both ids until the
            // old entry is taken out).
            RelistNode entry = item.entry;
            if (replaced != nullptr && !relistGet(replaced, L"referer").empty())
                entry.attributes.emplace_back(L"referer", relistGet(replaced, L"referer"));
            if (item.kind->index == IndexKind::Editlist) {
                for (const wchar_t* name : {L"clipTable", L"componentTable"})
                    for (xercesc::DOMElement* table : relistChildren(root, name))
                        for (xercesc::DOMNode* child = table->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
                            if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                                continue;
                            auto* used = static_cast<xercesc::DOMElement*>(child);
                            if (std::find(item.uses.begin(), item.uses.end(), relistGet(used, L"umid")) != item.uses.end())
                                relistReferer(used, item.id, true);
                        }
            }
            table->insertBefore(relistElement(dom, root->getNamespaceURI(), entry),
                                replaced != nullptr ? replaced->getNextSibling() : before);
        }
        return true;
    };
    if (!items.empty() && !write(add))
        return REPAIR_FAILED;
    std::vector<std::pair<const RelistKind*, std::wstring>> stale;
    for (const RelistKind& kind : kRelistKinds) {
        std::vector<std::wstring> ids;
        if (!fs::readIndexIds(m_kestoPath, kind.index, ids))
            return items.empty() ? REPAIR_NONE : REPAIR_FAILED;
        for (const std::wstring& id : ids) {
            const std::wstring holder =
                fs::isFileExist(m_kestoPath + kind.contents + L"/" + id) ? std::wstring() : staleEntryHolder(kind.contents, id);
            if (holder.empty())
                continue;
            KQE_LOG_INFO(L"KESTO/%ls/%ls holds %ls %ls renamed, listed beside its old entry. The old entry taken out.",
                         kind.contents, holder.c_str(), kind.noun, id.c_str());
            stale.emplace_back(&kind, id);
        }
    }
    const auto drop = [&stale](xercesc::DOMDocument&, xercesc::DOMElement& top) {
        xercesc::DOMElement* root = &top;
        for (const auto& [kind, id] : stale) {
            const std::wstring idName = std::wstring(kind->element) + L"Id";
            for (xercesc::DOMElement* table : relistChildren(root, kind->table))
                for (xercesc::DOMElement* entry : relistChildren(table, kind->element))
                    if (relistGet(entry, idName) == id)
                        table->removeChild(entry)->release();
            // What referred to an edit list under its old id refers to it under its new one alone.
            if (kind->index != IndexKind::Editlist)
                continue;
            for (const wchar_t* name : {L"clipTable", L"componentTable"})
                for (xercesc::DOMElement* table : relistChildren(root, name))
                    for (xercesc::DOMNode* child = table->getFirstChild(); child != nullptr; child = child->getNextSibling())
                        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
                            relistReferer(static_cast<xercesc::DOMElement*>(child), id, false);
        }
        return true;
    };
    if (!stale.empty() && !write(drop))
        return REPAIR_FAILED;
    return items.empty() && stale.empty() ? REPAIR_NONE : REPAIR_OLD;
}

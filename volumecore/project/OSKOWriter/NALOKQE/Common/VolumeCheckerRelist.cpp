// The volume check and repair of a whole clip the index does not list (an older index copied back
// over the volume): the clip's own files give the entry its recording wrote, and the repair lists
// it again in both files of the index.
#include "NALOKQE/VolumeChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include <NRTFileIO/XMLImpl.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/ClipTableInfo.h"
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

// "smpte-25=00:00:00:00" as frames of its rate ("0"); empty for any other form.
std::wstring relistFrames(const std::wstring& text)
{
    const std::size_t equals = text.find(L'=');
    if (text.compare(0, 6, L"smpte-") != 0 || equals == std::wstring::npos || equals + 12 != text.size() ||
        !relistIsNumber(text.substr(6, equals - 6)))
        return std::wstring();
    const unsigned long rate = std::stoul(text.substr(6, equals - 6));
    if (rate == 0 || rate > 1000)
        return std::wstring();
    unsigned long long frames = 0;
    const unsigned long limits[] = {100, 60, 60, rate};
    for (int part = 0; part < 4; ++part) {
        const std::wstring digits = text.substr(equals + 1 + part * 3, 2);
        if (!relistIsNumber(digits) || (part < 3 && text[equals + 3 + part * 3] != L':') ||
            std::stoul(digits) >= limits[part])
            return std::wstring();
        frames = frames * (part == 3 ? rate : 60) + std::stoul(digits);
    }
    return std::to_wstring(frames);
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
    entry.children.push_back({L"meta", {{L"file", id + L"M01.XML"}, {L"type", L"RV-Meta"}}, {}});
    if (relistIsFile(folder + id + L"I01.PPN"))
        entry.children.push_back({L"meta", {{L"file", id + L"I01.PPN"}, {L"type", L"RV-PP"}}, {}});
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
        const std::wstring& file = child.attributes.front().first == L"file" ? child.attributes.front().second
                                                                              : child.attributes[1].second;
        if (child.name != L"subStream" && !relistIsFile(folder + file))
            return false;
    }
    return true;
}

xercesc::DOMElement* relistElement(xercesc::DOMDocument* dom, const XMLCh* space, const RelistNode& node)
{
    xercesc::DOMElement* element = dom->createElementNS(space, xercesc_x::w2x(node.name.c_str()).c_str());
    for (const auto& attribute : node.attributes)
        element->setAttribute(xercesc_x::w2x(attribute.first.c_str()).c_str(),
                              xercesc_x::w2x(attribute.second.c_str()).c_str());
    for (const RelistNode& child : node.children)
        element->appendChild(relistElement(dom, space, child));
    return element;
}

// The index file at path with each entry added to its clip table before the first entry of a
// greater id, stored as an update stores the index; false when it does not load or has no clip table.
bool relistIndexWith(const std::wstring& path, const std::vector<RelistNode>& entries, std::string& bytes)
{
    std::string narrow;
    if (!fs::narrowPath(path, narrow))
        return false;
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        XMLImpl document;
        document.load(narrow.c_str());
        xercesc::DOMDocument* dom = document.getDocument();
        xercesc::DOMElement* root = dom != nullptr ? dom->getDocumentElement() : nullptr;
        if (root == nullptr)
            return false;
        xercesc::DOMElement* table = nullptr;
        for (xercesc::DOMNode* child = root->getFirstChild(); child != nullptr && table == nullptr;
             child = child->getNextSibling()) {
            const XMLCh* local = child->getLocalName();
            if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
                xercesc_x::x2w(local != nullptr ? local : child->getNodeName()) == L"clipTable")
                table = static_cast<xercesc::DOMElement*>(child);
        }
        if (table == nullptr)
            return false;
        // In the order of the ids, as the recordings listed them.
        const xercesc_x::XString idName = xercesc_x::w2x(L"clipId");
        for (const RelistNode& entry : entries) {
            xercesc::DOMNode* before = nullptr;
            const std::wstring& id = entry.attributes[2].second;
            for (xercesc::DOMNode* child = table->getFirstChild(); child != nullptr && before == nullptr;
                 child = child->getNextSibling()) {
                if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
                    xercesc_x::x2w(static_cast<xercesc::DOMElement*>(child)->getAttribute(idName.c_str())) > id)
                    before = child;
            }
            table->insertBefore(relistElement(dom, root->getNamespaceURI(), entry), before);
        }
        FileBuffer stored;
        document.store(stored, OSKOCORE_XML::XMLStoreImpl::INDEX);
        bytes.assign(reinterpret_cast<const char*>(stored.getBuffer()), stored.getBufferSize());
        return !bytes.empty();
    } catch (...) {
        return false;
    }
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

std::wstring VolumeChecker::unlistedWholeItemLine(const std::wstring& contents, const std::wstring& folder) const
{
    RelistNode entry;
    std::wstring umid;
    if (contents != L"CLPR" || !ClipTableInfo::checkContentsId(folder) || !fs::itemFolderStands(m_kestoPath, L"CLPR/", folder) ||
        !relistClipEntry(m_clipPath + folder + L"/", folder, entry, umid))
        return std::wstring();
    // Its id and its UMID free: no listed clip has either.
    std::vector<std::wstring> ids;
    std::vector<std::wstring> umids;
    std::vector<std::wstring> folders;
    if (!fs::readIndexEntries(m_kestoPath, IndexKind::Clip, ids, &umids) || !fs::getSubFolderList(m_clipPath, folders) ||
        std::find(ids.begin(), ids.end(), folder) != ids.end() || std::find(umids.begin(), umids.end(), umid) != umids.end())
        return std::wstring();
    // Nor another folder the index does not list (a copy of the clip): which one is the clip is the
    // user's to say.
    for (const std::wstring& other : folders) {
        fs::DocumentValues smil;
        if (other != folder && std::find(ids.begin(), ids.end(), other) == ids.end() &&
            fs::readDocumentValues(m_clipPath + other + L"/" + other + L"C01.SMI", smil) &&
            relistValue(smil, L"smil@umid") != nullptr && relistUmid(*relistValue(smil, L"smil@umid"), false) == umid)
            return std::wstring();
    }
    return L"clip folder KESTO/CLPR/" + folder + L": not listed in the index; it holds a whole clip, whose own files "
           L"give its entry: the repair lists it again";
}

std::int32_t VolumeChecker::relistWholeItems() const
{
    std::vector<std::wstring> folders;
    if (!fs::getSubFolderList(m_clipPath, folders))
        return REPAIR_NONE;
    std::sort(folders.begin(), folders.end());
    std::vector<RelistNode> entries;
    for (const std::wstring& folder : folders) {
        RelistNode entry;
        std::wstring umid;
        if (unlistedWholeItemLine(L"CLPR", folder).empty())
            continue;
        if (!relistClipEntry(m_clipPath + folder + L"/", folder, entry, umid))
            return REPAIR_FAILED;
        KQE_LOG_INFO(L"KESTO/CLPR/%ls holds a whole clip the index does not list. Listed again from its files.",
                     folder.c_str());
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return REPAIR_NONE;
    // Both files from the one the updates read, in one step each: INDEX.XML, then its backup.
    std::string kesto;
    std::string bytes;
    if (!fs::narrowPath(m_kestoPath, kesto))
        return REPAIR_FAILED;
    const std::string name = fs::chosenIndexName(kesto);
    if (!relistIndexWith(m_kestoPath + std::wstring(name.begin(), name.end()), entries, bytes) ||
        !relistWriteIndex(m_kestoPath, L"INDEX.XML", bytes) || !relistWriteIndex(m_kestoPath, L"INDEX.BUP", bytes))
        return REPAIR_FAILED;
    IndexFile::clear();
    return REPAIR_OLD;
}

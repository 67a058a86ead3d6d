// The volume check: copies of the index and the alias list that list items whose folders stand
// (or aliases of such items) while the file the updates read lacks them, and an alias list that
// loads from neither of its files.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include <NRTFileIO/AliasStreamWriter.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/TableInfoBase.h"
#include "NALOKQE/VolumeFile.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

namespace fs = VolumeCheckerUtil;

// What a copy lists of the items whose folders stand under their own names: the item ("clip
// C5000"), by which copies are compared, and the text that names the entry ("clip C5000", "the
// alias Interview of clip C5000").
using CopyListing = std::map<std::wstring, std::wstring>;

bool isIndexCopy(const std::wstring& name)
{
    const std::wstring file = !name.empty() && (name.front() == L'~' || name.front() == L'$') ? name.substr(1) : name;
    return file == L"INDEX.XML" || file == L"INDEX.BUP";
}

bool indexCopyListing(const std::wstring& kestoPath, const std::wstring& name, CopyListing& out)
{
    std::set<std::wstring> ids;
    if (!fs::listedItemIds(kestoPath, kestoPath + name, true, ids))
        return false;
    for (const std::wstring& id : ids) {
        const std::wstring item = (id.front() == L'E' ? L"edit list " : L"clip ") + id;
        out[item] = item;
    }
    return true;
}

bool aliasCopyListing(const std::wstring& kestoPath, const std::wstring& name, CopyListing& out)
{
    const XercesInitializer xerces;
    std::string path;
    try {
        path = xercesc_x::w2c((kestoPath + name).c_str());
    } catch (...) {
        return false;
    }
    if (!xerces.good())
        return false;
    AliasStreamWriterImpl list;
    unsigned int code = 0;
    const Alias::AliasData* data = list.load(path.c_str()) == 0 ? list.getAliasData(code) : nullptr;
    if (data == nullptr)
        return false;
    const auto add = [&](const wchar_t* kind, const wchar_t* folder, const wchar_t* id, const wchar_t* value) {
        if (!fs::itemFolderStands(kestoPath, folder, id))
            return;
        const std::wstring item = std::wstring(kind) + L" " + id;
        out[item] = L"the alias " + std::wstring(value) + L" of " + item;
    };
    for (const Alias::ClipAlias& alias : data->clipTable.alias)
        add(L"clip", L"CLPR/", alias.clipId, alias.value);
    for (const Alias::EditlistAlias& alias : data->editlistTable.alias)
        add(L"edit list", L"EDTR/", alias.EditlistId, alias.value);
    for (const Alias::ComponentAlias& alias : data->componentTable.alias)
        add(L"component", L"CMPTR/", alias.ComponentId, alias.value);
    return true;
}

// The copy's listing when it is a regular file that loads (the index as a parse takes it).
bool copyListing(const std::wstring& kestoPath, const std::wstring& name, CopyListing& out)
{
    std::string path;
    try {
        path = xercesc_x::w2c((kestoPath + name).c_str());
    } catch (...) {
        return false;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    try {
        return isIndexCopy(name) ? indexCopyListing(kestoPath, name, out) : aliasCopyListing(kestoPath, name, out);
    } catch (...) {
        return false;
    }
}

// "KESTO/<copy> lists <entries>, whose folder stands, while KESTO/<read> does not" for what the
// listing of copy holds and that of read lacks; empty when there is nothing.
std::wstring listedOnlyByLine(const std::wstring& copy, const CopyListing& listed, const std::wstring& read,
                              const CopyListing& readListing)
{
    std::wstring texts;
    std::size_t count = 0;
    for (const auto& entry : listed) {
        if (readListing.count(entry.first) != 0)
            continue;
        texts += (texts.empty() ? L"" : L", ") + entry.second;
        ++count;
    }
    if (count == 0)
        return texts;
    return L"KESTO/" + copy + L" lists " + texts + (count == 1 ? L", whose folder stands," : L", whose folders stand,") +
           L" while KESTO/" + read + L" does not";
}

bool indexLoadsAsRead(const std::wstring& path)
{
    try {
        return fs::indexFileLoads(xercesc_x::w2c(path.c_str()));
    } catch (...) {
        return false;
    }
}

// A name that nothing stands under, made of name and a suffix: name + ".aside", else ".aside2"...
std::wstring freeAsideName(const std::wstring& kestoPath, const std::wstring& name)
{
    for (int n = 1; n < 10000; ++n) {
        const std::wstring aside = name + L".aside" + (n == 1 ? std::wstring() : std::to_wstring(n));
        if (!Util::nameTaken(kestoPath + aside))
            return aside;
    }
    return std::wstring();
}

// Where a value of the index lies: in an item (its element "clip", "component" or "editlist", its
// id, and the part below it, "video" or "audio 2", empty for the item itself), with the element's
// place and the attribute ("umid", "#text" for a text).
struct ValuePlace {
    std::wstring item;
    std::wstring id;
    std::wstring part;
    std::wstring element;
    std::wstring attribute;
};

ValuePlace valuePlace(const std::wstring& key)
{
    ValuePlace place;
    const std::size_t at = key.find_last_of(L"@#");
    place.element = key.substr(0, at);
    place.attribute = at == std::wstring::npos ? std::wstring() : key.substr(key[at] == L'@' ? at + 1 : at);
    for (std::size_t start = 0; start < place.element.size();) {
        const std::size_t end = std::min(place.element.find(L'/', start), place.element.size());
        const std::wstring segment = place.element.substr(start, end - start);
        const std::size_t space = segment.find(L' ');
        const std::wstring name = segment.substr(0, space);
        if (!place.item.empty()) {
            place.part += (place.part.empty() ? L"" : L"/") + segment;
        } else if (space != std::wstring::npos && (name == L"clip" || name == L"component" || name == L"editlist")) {
            place.item = name;
            place.id = segment.substr(space + 1);
        }
        start = end + 1;
    }
    return place;
}

// The place M01.XML gives a clip's value that the index gives as the clip's attribute.
const wchar_t* clipMetaPlace(const std::wstring& attribute)
{
    if (attribute == L"dur")
        return L"NonRealTimeMeta/Duration@value";
    if (attribute == L"fps")
        return L"NonRealTimeMeta/VideoFormat/VideoFrame@formatFps";
    if (attribute == L"ch")
        return L"NonRealTimeMeta/AudioFormat@numOfChannel";
    return nullptr;
}

// The text naming the value at its place ("clip C0001", "clip C0001's video C0001V01.MXF").
std::wstring placeText(const ValuePlace& place, const fs::DocumentValues& values)
{
    if (place.item.empty())
        return L"the index's " + place.element.substr(place.element.rfind(L'/') + 1);
    std::wstring text = (place.item == L"editlist" ? L"edit list" : place.item) + L" " + place.id;
    if (place.part.empty())
        return text;
    const auto file = values.find(place.element + L"@file");
    return text + L"'s " + place.part.substr(0, place.part.find(L' ')) +
           (file == values.end() ? std::wstring() : L" " + file->second);
}

std::wstring valueText(const std::wstring& attribute, const fs::DocumentValues& values, const std::wstring& key)
{
    const std::wstring name = attribute == L"#text" ? L"text" : attribute;
    const auto value = values.find(key);
    return value == values.end() ? L"no " + name : name + L"=\"" + value->second + L"\"";
}

} // namespace

std::pair<std::wstring, std::wstring> VolumeChecker::listedOnlyByEach(const std::wstring& a,
                                                                     const std::wstring& b) const
{
    // Two files of the same bytes (what every update writes) list the same: nothing is parsed.
    std::vector<unsigned char> bytesA;
    std::vector<unsigned char> bytesB;
    try {
        if (VolumeFile::read(xercesc_x::w2c((m_kestoPath + a).c_str()), bytesA) &&
            VolumeFile::read(xercesc_x::w2c((m_kestoPath + b).c_str()), bytesB) && bytesA == bytesB)
            return {};
    } catch (...) {
        return {};
    }
    CopyListing listedA;
    CopyListing listedB;
    if (!copyListing(m_kestoPath, a, listedA) || !copyListing(m_kestoPath, b, listedB))
        return {};
    return {listedOnlyByLine(a, listedA, b, listedB), listedOnlyByLine(b, listedB, a, listedA)};
}

VolumeChecker::IndexValues VolumeChecker::indexValuesDiffering() const
{
    IndexValues result;
    const wchar_t* const files[] = {L"INDEX.XML", L"INDEX.BUP"};
    std::vector<unsigned char> bytes[2];
    fs::DocumentValues values[2];
    for (int copy = 0; copy < 2; ++copy) {
        std::string path;
        struct stat status {};
        if (!fs::narrowPath(m_kestoPath + files[copy], path) || ::lstat(path.c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode) || !fs::indexFileLoads(path) || !VolumeFile::read(path, bytes[copy]))
            return result;
    }
    // Two files of the same bytes (what every update writes) give the same: nothing is parsed.
    if (bytes[0] == bytes[1] || !fs::readDocumentValues(m_kestoPath + files[0], values[0]) ||
        !fs::readDocumentValues(m_kestoPath + files[1], values[1]))
        return result;
    std::set<std::wstring> keys;
    for (const auto& copy : values) {
        for (const auto& value : copy)
            keys.insert(value.first);
    }
    // The clips' M01.XML values, read once each.
    std::map<std::wstring, fs::DocumentValues> clipMeta;
    const auto metaOf = [&](const std::wstring& id) -> const fs::DocumentValues& {
        const auto known = clipMeta.find(id);
        if (known != clipMeta.end())
            return known->second;
        fs::DocumentValues& meta = clipMeta[id];
        fs::readDocumentValues(m_clipPath + id + L"/" + id + L"M01.XML", meta);
        return meta;
    };
    // Whether the item's own files attest the value one copy gives at a place.
    const auto attests = [&](const ValuePlace& place, const fs::DocumentValues& copy, const std::wstring& key) {
        const auto value = copy.find(key);
        const wchar_t* folder = place.item == L"clip"        ? L"CLPR/"
                                : place.item == L"component" ? L"CMPTR/"
                                : place.item == L"editlist"  ? L"EDTR/"
                                                             : nullptr;
        if (value == copy.end() || folder == nullptr || !fs::itemFolderStands(m_kestoPath, folder, place.id))
            return false;
        const std::wstring itemFolder = m_kestoPath + folder + place.id + L"/";
        if (place.attribute == L"umid") {
            std::vector<std::wstring> own;
            const auto file = copy.find(place.element + L"@file");
            if (!place.part.empty() && file != copy.end())
                own.push_back(file->second);
            else if (!place.part.empty() || !fs::getFileList(itemFolder, own))
                return false;
            return fs::carriesUmid(itemFolder, own, value->second);
        }
        if (place.attribute == L"file") {
            std::string path;
            struct stat status {};
            return value->second.find(L'/') == std::wstring::npos && value->second != L"." &&
                   value->second != L".." && fs::narrowPath(itemFolder + value->second, path) &&
                   ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        }
        const wchar_t* metaPlace = place.item == L"clip" && place.part.empty() ? clipMetaPlace(place.attribute) : nullptr;
        if (metaPlace == nullptr)
            return false;
        const fs::DocumentValues& meta = metaOf(place.id);
        const auto attested = meta.find(metaPlace);
        return attested != meta.end() && attested->second == value->second;
    };
    // Each value that differs, with the copy its item's files attest (-1 neither, or both).
    std::vector<std::pair<std::wstring, int>> differing;
    std::set<std::wstring> items;
    for (const std::wstring& key : keys) {
        const auto a = values[0].find(key);
        const auto b = values[1].find(key);
        if (a != values[0].end() && b != values[1].end() && a->second == b->second)
            continue;
        const ValuePlace place = valuePlace(key);
        const bool attested[] = {attests(place, values[0], key), attests(place, values[1], key)};
        differing.emplace_back(key, attested[0] == attested[1] ? -1 : attested[0] ? 0 : 1);
        items.insert(place.item + place.id);
    }
    if (differing.empty())
        return result;
    const int sound = differing.front().second;
    const bool one = sound >= 0 && std::all_of(differing.begin(), differing.end(),
                                               [sound](const std::pair<std::wstring, int>& value) {
                                                   return value.second == sound;
                                               });
    const bool allNeither = std::all_of(differing.begin(), differing.end(),
                                        [](const std::pair<std::wstring, int>& value) { return value.second < 0; });
    if (one)
        result.sound = files[sound];
    // The file written over first, the sound one second; the index's own file first otherwise.
    const int first = one ? 1 - sound : 0;
    const std::wstring shown[] = {L"KESTO/" + std::wstring(files[first]), L"KESTO/" + std::wstring(files[1 - first])};
    std::wstring line = shown[0] + L" and " + shown[1] + L" give ";
    const std::size_t kShown = 8;
    for (std::size_t i = 0; i < differing.size() && i < kShown; ++i) {
        const std::wstring& key = differing[i].first;
        const ValuePlace place = valuePlace(key);
        line += (i == 0 ? L"" : L", ") + placeText(place, values[first].count(place.element + L"@file") != 0
                                                              ? values[first]
                                                              : values[1 - first]) +
                L" " + valueText(place.attribute, values[first], key) + L" and " +
                valueText(place.attribute, values[1 - first], key);
    }
    if (differing.size() > kShown)
        line += L" and " + std::to_wstring(differing.size() - kShown) + L" more values";
    const std::wstring whose = items.size() == 1 ? L"; the files of the item " : L"; the files of the items ";
    result.line = line + whose +
                  (one ? L"attest those of " + shown[1] + L": the repair writes " + shown[0] + L" from " + shown[1]
                       : std::wstring(allNeither ? L"attest neither" : L"attest neither file in every value") +
                             L": the repair leaves both as they are (copy the one that is right over the other by "
                             L"hand)");
    return result;
}

std::vector<std::wstring> VolumeChecker::copiesListingMore() const
{
    std::vector<std::wstring> lines;
    std::string kesto;
    if (!fs::narrowPath(m_kestoPath, kesto))
        return lines;
    // Each copy of a pair beside the file of the pair that the updates read.
    const std::wstring read[] = {xercesc_x::c2w(fs::chosenIndexName(kesto).c_str()),
                                 fs::managementFileLoads(m_kestoPath + L"ALIAS.XML") ? L"ALIAS.XML" : L"ALIAS.BUP"};
    const std::vector<std::wstring> copies[] = {
        {L"INDEX.XML", L"INDEX.BUP", L"~INDEX.XML", L"~INDEX.BUP", L"$INDEX.XML", L"$INDEX.BUP"},
        {L"ALIAS.XML", L"ALIAS.BUP", L"~ALIAS.XML", L"~ALIAS.BUP"}};
    for (int pair = 0; pair < 2; ++pair) {
        CopyListing readListing;
        if (!copyListing(m_kestoPath, read[pair], readListing))
            continue;
        for (const std::wstring& copy : copies[pair]) {
            CopyListing listed;
            const std::wstring line = copy != read[pair] && copyListing(m_kestoPath, copy, listed)
                                          ? listedOnlyByLine(copy, listed, read[pair], readListing)
                                          : std::wstring();
            if (!line.empty())
                lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::wstring> VolumeChecker::pairsDiverging(bool indexOnly) const
{
    std::vector<std::wstring> lines;
    for (const bool index : {true, false}) {
        if (!index && indexOnly)
            continue;
        const std::wstring file = index ? L"INDEX.XML" : L"ALIAS.XML";
        const std::wstring backup = index ? L"INDEX.BUP" : L"ALIAS.BUP";
        const std::pair<std::wstring, std::wstring> only = listedOnlyByEach(file, backup);
        if (only.first.empty() || only.second.empty())
            continue;
        // The index as the updates read it: a file they refuse is mended from the other.
        if (!index || (indexLoadsAsRead(m_kestoPath + file) && indexLoadsAsRead(m_kestoPath + backup)))
            lines.push_back(only.first + L", and " + only.second);
    }
    return lines;
}

std::vector<std::wstring> VolumeChecker::unstorableAliases() const
{
    const XercesInitializer xerces;
    if (!xerces.good())
        return {};
    for (const wchar_t* name : {L"ALIAS.XML", L"ALIAS.BUP"}) {
        std::string path;
        try {
            path = xercesc_x::w2c((m_kestoPath + name).c_str());
        } catch (...) {
            return {};
        }
        AliasStreamWriterImpl list;
        if (list.load(path.c_str()) == 0)
            return AliasStreamWriterImpl::unfitAliases(path);
    }
    return {};
}

std::vector<std::pair<std::wstring, std::wstring>> VolumeChecker::aliasListSetAside() const
{
    std::vector<std::pair<std::wstring, std::wstring>> aside;
    for (const wchar_t* name : {L"ALIAS.XML", L"ALIAS.BUP"}) {
        std::string path;
        try {
            path = xercesc_x::w2c((m_kestoPath + name).c_str());
        } catch (...) {
            return {};
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT)
                continue;
            return {};
        }
        // What is no file under either name is the entries' check's; a file that loads is the list.
        if (!S_ISREG(status.st_mode) || fs::managementFileLoads(m_kestoPath + name))
            return {};
        const std::wstring free = freeAsideName(m_kestoPath, name);
        if (free.empty())
            return {};
        aside.emplace_back(name, free);
    }
    return aside;
}

std::int32_t VolumeChecker::setAliasListAside() const
{
    const std::vector<std::pair<std::wstring, std::wstring>> aside = aliasListSetAside();
    for (const auto& file : aside) {
        // Renamed, never written over: the list's bytes stay whole under the name check gave.
        KQE_LOG_INFO(L"%ls does not load, nor its copy: set aside as %ls", file.first.c_str(), file.second.c_str());
        if (!fs::renameFile(m_kestoPath + file.first, m_kestoPath + file.second))
            return REPAIR_FAILED;
    }
    return aside.empty() ? REPAIR_NONE : REPAIR_OLD;
}

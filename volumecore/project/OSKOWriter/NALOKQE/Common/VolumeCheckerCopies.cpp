// The volume check: copies of the index and the alias list that list items whose folders stand
// (or aliases of such items) while the file the updates read lacks them, and an alias list that
// loads from neither of its files.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <cwchar>
#include <map>
#include <set>

#include <NRTFileIO/AliasStreamWriter.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/IndexFile.h"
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

// The timecode rate of a rate the index gives ("50i" 25, "59.94p" 60, "23.98p" 24); 0 for none.
int timecodeRate(const std::wstring& fps)
{
    if (fps.size() < 2 || (fps.back() != L'i' && fps.back() != L'p'))
        return 0;
    double rate = 0;
    try {
        std::size_t used = 0;
        rate = std::stod(fps.substr(0, fps.size() - 1), &used);
        if (used != fps.size() - 1 || !(rate > 0 && rate <= 240))
            return 0;
    } catch (...) {
        return 0;
    }
    return static_cast<int>(rate / (fps.back() == L'i' ? 2 : 1) + 0.5);
}

// A SMIL time ("smpte-25=00:00:02:00"): its rate and frame count; false for another form (a drop-
// frame count among them).
bool smilTime(const std::wstring& text, int& rate, long long& frames)
{
    int parts[5] = {};
    wchar_t end = 0;
    if (text.compare(0, 6, L"smpte-") != 0 ||
        std::swscanf(text.c_str() + 6, L"%d=%d:%d:%d:%d%lc", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                     &end) != 5 ||
        parts[0] <= 0 || parts[0] > 120)
        return false;
    for (int i = 1; i < 5; ++i) {
        if (parts[i] < 0 || parts[i] > 1000000)
            return false;
    }
    rate = parts[0];
    frames = ((parts[1] * 60LL + parts[2]) * 60 + parts[3]) * rate + parts[4];
    return true;
}

// What the items of a SMIL give: its one rate (0 where its times give none, or several), the
// frame its last item ends at, and the channels its items output by their trackDst.
struct SmilSummary {
    int rate = 0;
    long long end = 0;
    int channels = 0;
};

SmilSummary smilSummary(const fs::DocumentValues& smil)
{
    SmilSummary summary;
    bool mixed = false;
    std::set<std::wstring> channels;
    for (const auto& value : smil) {
        const std::size_t at = value.first.rfind(L"@clipEnd");
        if (at == std::wstring::npos || at + 8 != value.first.size())
            continue;
        const std::wstring element = value.first.substr(0, at);
        int rate[3] = {};
        long long frames[3] = {};
        const auto begin = smil.find(element + L"@begin");
        const auto clipBegin = smil.find(element + L"@clipBegin");
        if (!smilTime(value.second, rate[0], frames[0]) ||
            (begin != smil.end() && !smilTime(begin->second, rate[1], frames[1])) ||
            (clipBegin != smil.end() && !smilTime(clipBegin->second, rate[2], frames[2]))) {
            mixed = true;
            continue;
        }
        for (int r : rate)
            mixed = mixed || (r != 0 && r != rate[0]) || (summary.rate != 0 && summary.rate != rate[0]);
        summary.rate = rate[0];
        summary.end = std::max(summary.end, frames[1] + frames[0] - frames[2]);
        const auto track = smil.find(element + L"@trackDst");
        for (std::size_t start = 0; track != smil.end() && start < track->second.size();) {
            const std::size_t comma = std::min(track->second.find(L',', start), track->second.size());
            channels.insert(track->second.substr(start, comma - start));
            start = comma + 1;
        }
    }
    if (mixed)
        summary.rate = 0;
    summary.channels = static_cast<int>(channels.size());
    return summary;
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

// Whether the values of a copy hold an attribute of the element at this place.
bool holdsElement(const fs::DocumentValues& values, const std::wstring& element)
{
    const auto next = values.lower_bound(element + L"@");
    return next != values.end() && next->first.compare(0, element.size() + 1, element + L"@") == 0;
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
        if (id == m_metaGiven.first)
            meta = m_metaGiven.second;
        else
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
        if (!place.part.empty())
            return false;
        // An edit list's duration and rate as its M01.XML and its SMIL give them, a component's
        // as its SMIL does, and the channels its SMIL's items output.
        if (place.item != L"clip") {
            fs::DocumentValues smil;
            fs::readDocumentValues(itemFolder + place.id + (place.item == L"editlist" ? L"E01.SMI" : L"C01.SMI"), smil);
            const SmilSummary summary = smilSummary(smil);
            if (place.item == L"editlist") {
                fs::DocumentValues meta;
                fs::readDocumentValues(itemFolder + place.id + L"M01.XML", meta);
                const auto duration = meta.find(L"NonRealTimeMeta/Duration@value");
                const auto rate = meta.find(L"NonRealTimeMeta/LtcChangeTable@tcFps");
                if (place.attribute == L"dur")
                    return (duration != meta.end() && duration->second == value->second) ||
                           (summary.rate != 0 && std::to_wstring(summary.end) == value->second);
                if (place.attribute == L"fps")
                    return timecodeRate(value->second) != 0 &&
                           ((rate != meta.end() && rate->second == std::to_wstring(timecodeRate(value->second))) ||
                            summary.rate == timecodeRate(value->second));
                return false;
            }
            if (place.attribute == L"dur")
                return summary.rate != 0 && std::to_wstring(summary.end) == value->second;
            if (place.attribute == L"fps")
                return summary.rate != 0 && summary.rate == timecodeRate(value->second);
            return place.attribute == L"ch" && summary.channels != 0 &&
                   std::to_wstring(summary.channels) == value->second;
        }
        const wchar_t* metaPlace = clipMetaPlace(place.attribute);
        if (metaPlace == nullptr)
            return false;
        const fs::DocumentValues& meta = metaOf(place.id);
        const auto attested = meta.find(metaPlace);
        return attested != meta.end() && attested->second == value->second;
    };
    // Each value that differs, with the copy its item's files attest (-1 neither, or both). A value
    // of the one copy is taken into the other only where that one holds the element it lies on.
    std::vector<std::pair<std::wstring, int>> differing;
    std::set<std::wstring> items;
    for (const std::wstring& key : keys) {
        const auto a = values[0].find(key);
        const auto b = values[1].find(key);
        if (a != values[0].end() && b != values[1].end() && a->second == b->second)
            continue;
        const ValuePlace place = valuePlace(key);
        const bool attested[] = {attests(place, values[0], key), attests(place, values[1], key)};
        int sound = attested[0] == attested[1] ? -1 : attested[0] ? 0 : 1;
        if (sound >= 0 && !holdsElement(values[1 - sound], place.element))
            sound = -1;
        differing.emplace_back(key, sound);
        items.insert(place.item + place.id);
        if (sound >= 0)
            (sound == 0 ? result.toBup : result.toXml)[key] = values[sound].at(key);
    }
    if (differing.empty())
        return result;
    const int sound = differing.front().second;
    const bool one = sound >= 0 && std::all_of(differing.begin(), differing.end(),
                                               [sound](const std::pair<std::wstring, int>& value) {
                                                   return value.second == sound;
                                               });
    result.unsettled = std::any_of(differing.begin(), differing.end(),
                                   [](const std::pair<std::wstring, int>& value) { return value.second < 0; });
    if (one)
        result.sound = files[sound];
    // The file written over first, the sound one second; the index's own file first otherwise.
    const int first = one ? 1 - sound : 0;
    const std::wstring shown[] = {L"KESTO/" + std::wstring(files[first]), L"KESTO/" + std::wstring(files[1 - first])};
    // The values named: where some are attested by neither file, those alone.
    std::vector<std::wstring> named;
    for (const auto& value : differing) {
        if (!result.unsettled || value.second < 0)
            named.push_back(value.first);
    }
    std::wstring line = shown[0] + L" and " + shown[1] + L" give ";
    const std::size_t kShown = 8;
    for (std::size_t i = 0; i < named.size() && i < kShown; ++i) {
        const ValuePlace place = valuePlace(named[i]);
        line += (i == 0 ? L"" : L", ") + placeText(place, values[first].count(place.element + L"@file") != 0
                                                              ? values[first]
                                                              : values[1 - first]) +
                L" " + valueText(place.attribute, values[first], named[i]) + L" and " +
                valueText(place.attribute, values[1 - first], named[i]);
    }
    if (named.size() > kShown)
        line += L" and " + std::to_wstring(named.size() - kShown) + L" more values";
    const std::set<std::wstring> namedItems = [&named]() {
        std::set<std::wstring> of;
        for (const std::wstring& key : named)
            of.insert(valuePlace(key).item + valuePlace(key).id);
        return of;
    }();
    const std::wstring whose = namedItems.size() == 1 ? L"; the files of the item " : L"; the files of the items ";
    if (one) {
        result.line = line + whose + L"attest those of " + shown[1] + L": the repair writes " + shown[0] + L" from " +
                      shown[1];
    } else if (!result.unsettled) {
        // Which file each value is taken from.
        std::wstring taken;
        for (std::size_t i = 0; i < differing.size() && i < kShown; ++i) {
            const ValuePlace place = valuePlace(differing[i].first);
            taken += (i == 0 ? L"" : L", ") + shown[differing[i].second] + L"'s " +
                     placeText(place, values[0].count(place.element + L"@file") != 0 ? values[0] : values[1]) +
                     L" " + (place.attribute == L"#text" ? L"text" : place.attribute);
        }
        if (differing.size() > kShown)
            taken += L" and " + std::to_wstring(differing.size() - kShown) + L" more";
        result.line = line + whose + L"attest " + taken +
                      L": the repair writes both files whole, each value from the file they attest";
    } else {
        result.line = line + whose + L"attest neither: no update is made until the file that gives the right " +
                      (named.size() == 1 ? L"value" : L"values") +
                      L" is copied over the other by hand" +
                      (result.toXml.empty() && result.toBup.empty()
                           ? std::wstring()
                           : L", once the repair has given each file the values of the other that the files of the "
                             L"items attest");
        // A clip's M01.XML that does not load attests nothing: its rewrite with a sound one does.
        std::set<std::wstring> unread;
        for (const std::wstring& key : named) {
            const ValuePlace place = valuePlace(key);
            if (place.item == L"clip" && place.part.empty() && clipMetaPlace(place.attribute) != nullptr &&
                metaOf(place.id).empty() && fs::isFileExist(m_clipPath + place.id + L"/" + place.id + L"M01.XML"))
                unread.insert(place.id);
        }
        for (const std::wstring& id : unread)
            result.line += L"; KESTO/CLPR/" + id + L"/" + id + L"M01.XML does not load: vnt_volume rewrite-nrt with " +
                           id + L"'s sound M01.XML settles its values too";
    }
    return result;
}

VolumeChecker::IndexValuesAlike VolumeChecker::indexValuesContradicted() const
{
    IndexValuesAlike result;
    const wchar_t* const files[] = {L"INDEX.XML", L"INDEX.BUP"};
    fs::DocumentValues values[2];
    for (int copy = 0; copy < 2; ++copy) {
        std::string path;
        struct stat status {};
        if (!fs::narrowPath(m_kestoPath + files[copy], path) || ::lstat(path.c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode) || !fs::indexFileLoads(path) ||
            !fs::readDocumentValues(m_kestoPath + files[copy], values[copy]))
            return result;
    }
    const auto alike = [&values](const std::wstring& key) {
        const auto a = values[0].find(key);
        const auto b = values[1].find(key);
        return a != values[0].end() && b != values[1].end() && a->second == b->second ? a->second : std::wstring();
    };
    // The clips' M01.XML values, read once each; empty where it does not parse.
    std::map<std::wstring, fs::DocumentValues> clipMeta;
    std::wstring named;
    std::size_t count = 0;
    for (const auto& value : values[0]) {
        const ValuePlace place = valuePlace(value.first);
        if (place.item != L"clip" || value.second.empty() || alike(value.first) != value.second ||
            !fs::itemFolderStands(m_kestoPath, L"CLPR/", place.id))
            continue;
        const std::wstring folder = m_clipPath + place.id + L"/";
        const std::wstring shownFolder = L"KESTO/CLPR/" + place.id + L"/";
        std::wstring own;
        std::wstring because;
        if (place.part.empty() && clipMetaPlace(place.attribute) != nullptr) {
            // The clip's own M01.XML gives the value otherwise, as a number (or a rate) of its own.
            if (clipMeta.count(place.id) == 0 &&
                !fs::readDocumentValues(folder + place.id + L"M01.XML", clipMeta[place.id]))
                clipMeta[place.id].clear();
            const fs::DocumentValues& meta = clipMeta[place.id];
            const auto attested = meta.find(clipMetaPlace(place.attribute));
            if (attested == meta.end() || attested->second.empty() || attested->second == value.second ||
                (place.attribute != L"fps" && attested->second.find_first_not_of(L"0123456789") != std::wstring::npos))
                continue;
            own = attested->second;
            because = shownFolder + place.id + L"M01.XML gives " + place.attribute + L"=\"" + own + L"\"";
        } else if (!place.part.empty() && place.attribute == L"file") {
            // A part's file that its folder lacks, where one file of the folder alone, named by no
            // other part, carries the UMID both copies give the part.
            std::vector<std::wstring> standing;
            const std::wstring umid = alike(place.element + L"@umid");
            if (umid.empty() || value.second.find(L'/') != std::wstring::npos || Util::nameTaken(folder + value.second) ||
                !fs::getFileList(folder, standing))
                continue;
            const std::wstring clipElement =
                place.element.substr(0, place.element.find(L"clip " + place.id) + 5 + place.id.size());
            // The named file under its name in another case is moved back, the index kept.
            if (!VolumeChecker::fileInOtherCase(folder, value.second).empty())
                continue;
            std::vector<std::wstring> carrying;
            for (const std::wstring& file : standing) {
                bool namedByIndex = false;
                for (auto other = values[0].lower_bound(clipElement);
                     other != values[0].end() && other->first.compare(0, clipElement.size(), clipElement) == 0; ++other)
                    namedByIndex = namedByIndex || (other->first.size() > 5 &&
                                                    other->first.compare(other->first.size() - 5, 5, L"@file") == 0 &&
                                                    other->second == file);
                if (!namedByIndex && fs::carriesUmid(folder, {file}, umid))
                    carrying.push_back(file);
            }
            if (carrying.size() != 1)
                continue;
            own = carrying.front();
            because = shownFolder + value.second + L" does not stand, while " + shownFolder + own +
                      L" alone carries that part's UMID";
        } else {
            continue;
        }
        result.changes[value.first] = own;
        if (++count <= 8)
            named += (named.empty() ? L"" : L", ") + placeText(place, values[0]) + L" " +
                     valueText(place.attribute, values[0], value.first) + L" (" + because + L")";
    }
    if (count > 8)
        named += L" and " + std::to_wstring(count - 8) + L" more values";
    if (!result.changes.empty())
        result.line = L"KESTO/INDEX.XML and KESTO/INDEX.BUP both give " + named +
                      (count == 1 ? L", which the clip's own files contradict"
                                  : L", which the clips' own files contradict") +
                      L": the repair writes both files whole with the values those files give, KESTO/INDEX.BUP first";
    return result;
}

std::int32_t VolumeChecker::mendIndexValuesContradicted() const
{
    const IndexValuesAlike values = indexValuesContradicted();
    if (values.changes.empty())
        return REPAIR_NONE;
    // INDEX.BUP first: killed before INDEX.XML is written, the two differ in those values alone, which
    // the clips' files attest in INDEX.BUP, and the repair writes INDEX.XML from it.
    for (const wchar_t* name : {L"INDEX.BUP", L"INDEX.XML"}) {
        std::string bytes;
        KQE_LOG_INFO(L"%ls given the values its clips' own files give where both index files agree otherwise.", name);
        if (!fs::indexWithValues(m_kestoPath + name, values.changes, bytes) ||
            !fs::replaceWithNewCopy(m_kestoPath, name, bytes))
            return REPAIR_FAILED;
        IndexFile::clear();
    }
    return REPAIR_OLD;
}

std::int32_t VolumeChecker::settleIndexValuesBy(const std::wstring& clipId, const std::string& meta)
{
    fs::DocumentValues given;
    if (checkVolume() != CHECK_PENDING || !pendingByValuesAlone() || !fs::readDocumentValuesOf(meta, given))
        return REPAIR_NONE;
    // The clip's own: its target is the UMID both files of the index give the clip.
    const std::wstring umid = fs::indexUmidOf(m_kestoPath, clipId, L"INDEX.XML");
    const auto target = given.find(L"NonRealTimeMeta/TargetMaterial@umidRef");
    std::wstring reference = target == given.end() ? std::wstring() : target->second;
    std::transform(reference.begin(), reference.end(), reference.begin(), ::towupper);
    if (umid.empty() || umid != fs::indexUmidOf(m_kestoPath, clipId, L"INDEX.BUP") || reference.size() < umid.size() ||
        reference.compare(reference.size() - umid.size(), umid.size(), umid) != 0)
        return REPAIR_NONE;
    m_metaGiven = {clipId, given};
    const IndexValues values = indexValuesDiffering();
    // Kept to be written back where the rewrite then refuses the M01.XML given.
    std::vector<std::pair<const wchar_t*, std::string>> before;
    for (const wchar_t* name : {L"INDEX.BUP", L"INDEX.XML"}) {
        std::vector<unsigned char> bytes;
        if (!VolumeFile::read(xercesc_x::w2c((m_kestoPath + name).c_str()), bytes))
            return REPAIR_NONE;
        before.emplace_back(name, std::string(bytes.begin(), bytes.end()));
    }
    // Written as the repair writes them once that M01.XML stands: both files whole.
    const std::int32_t result = values.unsettled || (values.toXml.empty() && values.toBup.empty()) ? REPAIR_NONE
                                                                                                  : mendPairs();
    m_metaGiven = {};
    if (result != REPAIR_NONE)
        m_indexBeforeSettled = std::move(before);
    return result;
}

std::int32_t VolumeChecker::undoIndexValuesSettled()
{
    if (m_indexBeforeSettled.empty())
        return REPAIR_NONE;
    for (const auto& file : m_indexBeforeSettled) {
        KQE_LOG_INFO(L"%ls written back as it was: the M01.XML its values were taken from is refused.", file.first);
        if (!fs::replaceWithNewCopy(m_kestoPath, file.first, file.second))
            return REPAIR_FAILED;
        IndexFile::clear();
    }
    m_indexBeforeSettled.clear();
    return fs::syncTouchedFolders() ? REPAIR_OLD : REPAIR_FAILED;
}

std::int32_t VolumeChecker::mendIndexValues() const
{
    const IndexValues values = indexValuesDiffering();
    if (values.sound != nullptr || (values.toXml.empty() && values.toBup.empty()))
        return REPAIR_NONE;
    // Where every differing value is attested, INDEX.BUP is written first and INDEX.XML then from the
    // whole INDEX.BUP (mendPairs): killed between, INDEX.XML stays pending and is written again.
    const bool both = !values.unsettled;
    for (const bool xml : {true, false}) {
        const wchar_t* name = xml ? L"INDEX.XML" : L"INDEX.BUP";
        const std::map<std::wstring, std::wstring>& changes = xml ? values.toXml : values.toBup;
        if (changes.empty() || (both && xml))
            continue;
        std::string bytes;
        KQE_LOG_INFO(L"%ls given the values of the other file of the index that the items' files attest.", name);
        if (!fs::indexWithValues(m_kestoPath + name, changes, bytes) || !fs::replaceWithNewCopy(m_kestoPath, name, bytes))
            return REPAIR_FAILED;
        IndexFile::clear();
    }
    return REPAIR_OLD;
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

// The volume check: copies of the index and the alias list that list items whose folders stand
// (or aliases of such items) while the file the updates read lacks them, and an alias list that
// loads from neither of its files.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>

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

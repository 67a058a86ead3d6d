// File, folder and index services of the volume check and repair.
#include "VolumeCheckerUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/XMLImpl.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <idx/idx_parse.h>
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>
#include <platform/boundedfile.h>

#include "CommonLog.h"
#include "NALOKQE/IndexFile.h"
#include "NALOKQE/TableInfoBase.h"
#include "NALOKQE/VolumeFile.h"
#include "NALOKQE/WriterUtil.h"

namespace VolumeCheckerUtil {

bool narrowPath(const std::wstring& path, std::string& out)
{
    try {
        out = xercesc_x::w2c(path.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// Names of the folder's entries that are (or are not) folders.
bool listEntries(const std::wstring& folder, bool folders, std::vector<std::wstring>& names)
{
    std::string path;
    if (!narrowPath(folder, path))
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir)
        return false;
    if (path.empty() || path.back() != '/')
        path += '/';
    std::vector<std::wstring> found;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A symbolic link is neither: the repair never follows one out of the volume.
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat((path + name).c_str(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type != (folders ? DT_DIR : DT_REG))
            continue;
        try {
            found.push_back(xercesc_x::c2w(name.c_str()));
        } catch (...) {
            // A file whose name is no text is no file of an update (they are all named in UTF-8):
            // it stays with its folder. A folder is one the check cannot name.
            if (folders)
                return false;
        }
    }
    if (errno != 0)
        return false;
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

// The folders whose entries the repair on this thread changed since the last sync, each ending
// with "/".
thread_local std::set<std::wstring> t_touched;

std::wstring parentOf(const std::wstring& path)
{
    std::wstring trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == L'/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring(L"./") : trimmed.substr(0, slash + 1);
}

std::wstring asFolder(const std::wstring& path)
{
    return !path.empty() && path.back() == L'/' ? path : path + L"/";
}

void touch(const std::wstring& path)
{
    t_touched.insert(parentOf(path));
}

// A folder moved from `from` to `to`: the folders recorded inside it follow it.
void follow(const std::wstring& from, const std::wstring& to)
{
    const std::wstring oldPrefix = asFolder(from);
    const std::wstring newPrefix = asFolder(to);
    std::set<std::wstring> moved;
    for (auto it = t_touched.begin(); it != t_touched.end();) {
        if (it->compare(0, oldPrefix.size(), oldPrefix) == 0) {
            moved.insert(newPrefix + it->substr(oldPrefix.size()));
            it = t_touched.erase(it);
        } else {
            ++it;
        }
    }
    t_touched.insert(moved.begin(), moved.end());
}

// Whether the process has set up the metadata libraries (their memory): only then can they judge
// a file. Every writer's process has; the judgement does not depend on anything else it has set.
bool metaLibrariesReady()
{
    return DataMemBuf != nullptr;
}

// Recent index texts of this thread and what was read from each: a check and its repair read the
// same copies many times over, and a parse is most of their time. The key is the text's exact
// bytes (and a tag for what was read); a text above a megabyte is not kept (its key is empty). Per
// thread, so a forked child finds it as its thread left it.
constexpr std::size_t kMostKeptIndexBytes = 1024u * 1024u;

template <class Value>
class RecentIndexTexts {
public:
    const Value* find(const std::string& key)
    {
        if (key.empty())
            return nullptr;
        const auto it = std::find_if(m_texts.begin(), m_texts.end(), [&key](const auto& t) { return t.first == key; });
        if (it == m_texts.end())
            return nullptr;
        m_texts.splice(m_texts.begin(), m_texts, it);
        return &m_texts.front().second;
    }
    void add(std::string key, Value value)
    {
        if (key.empty() || find(key) != nullptr)
            return;
        m_texts.emplace_front(std::move(key), std::move(value));
        if (m_texts.size() > kMostTexts)
            m_texts.pop_back();
    }

private:
    static constexpr std::size_t kMostTexts = 6;
    std::list<std::pair<std::string, Value>> m_texts; // most recent first
};

std::string indexTextKey(const IndexFile::FileStream& stream, const std::string& tag)
{
    if (stream.size() > kMostKeptIndexBytes)
        return std::string();
    return std::string(reinterpret_cast<const char*>(stream.data()), stream.size()) + '\0' + tag;
}

// The texts found to load, with how they were judged. One that did not load is judged again (a
// failure may have been the memory's, not the text's).
thread_local RecentIndexTexts<bool> t_loadingIndexTexts;

// The index file at path parses (asUpdates: and loads as every writer loads it: read into its
// entries and taken by the index library). Xerces is the caller's to start.
bool indexLoads(const std::string& path, bool asUpdates)
{
    auto stream = std::make_unique<IndexFile::FileStream>();
    if (!stream->open(path))
        return false;
    const bool judgedByLibrary = asUpdates && metaLibrariesReady();
    const std::int32_t limit = OSKO_IDX_MAX_CLIP_NUM > 0 ? OSKO_IDX_MAX_CLIP_NUM : Util::kMostClipsOfAVolume;
    std::string key = indexTextKey(*stream, !asUpdates         ? std::string("parses")
                                            : !judgedByLibrary ? std::string("reads")
                                                               : "loads " + std::to_string(limit));
    if (t_loadingIndexTexts.find(key) != nullptr)
        return true;
    IndexFile file(stream.release());
    IndexStreamWriterImpl index;
    if (index.load(&file) != 0)
        return false;
    bool loads = index.getDocument() != nullptr;
    if (asUpdates) {
        unsigned int code = 0;
        loads = index.getIndexData(code) != nullptr;
    }
    if (loads && judgedByLibrary) {
        // A parse that found the library's memory or work buffer taken did not judge the text.
        if (index.IndexParse(&file, limit) != 0)
            return index.getLastMetaResult() == META_OUTOFMEMORY;
    }
    if (loads)
        t_loadingIndexTexts.add(std::move(key), true);
    return loads;
}

// The disc meta at path loads as an update loads it. Xerces is the caller's to start.
bool discMetaLoads(const std::string& path)
{
    DiscMetaStreamWriterImpl discMeta;
    return discMeta.load(path.c_str()) == 0;
}

const wchar_t* elementName(VolumeChecker::IndexKind kind)
{
    switch (kind) {
    case VolumeChecker::IndexKind::Clip: return L"clip";
    case VolumeChecker::IndexKind::Component: return L"component";
    case VolumeChecker::IndexKind::Editlist: return L"editlist";
    default: return nullptr;
    }
}

const wchar_t* idAttributeName(VolumeChecker::IndexKind kind)
{
    switch (kind) {
    case VolumeChecker::IndexKind::Clip: return L"clipId";
    case VolumeChecker::IndexKind::Component: return L"componentId";
    case VolumeChecker::IndexKind::Editlist: return L"editlistId";
    default: return nullptr;
    }
}

} // namespace

bool getFileList(const std::wstring& folder, std::vector<std::wstring>& names)
{
    return listEntries(folder, false, names);
}

bool getSubFolderList(const std::wstring& folder, std::vector<std::wstring>& names)
{
    return listEntries(folder, true, names);
}

bool deleteFile(const std::wstring& path)
{
    touch(path);
    return Util::deleteFile(path);
}

bool renameFile(const std::wstring& from, const std::wstring& to)
{
    // Plain rename would replace an existing file or empty folder.
    if (Util::isFileExist(to)) {
        KQE_LOG_INFO(L"::MoveFileW(%ls, %ls) error: the target exists\n", from.c_str(), to.c_str());
        errno = EEXIST;
        return false;
    }
    return replaceFile(from, to);
}

bool replaceFile(const std::wstring& from, const std::wstring& to)
{
    touch(from);
    touch(to);
    if (!Util::renameFile(from, to))
        return false;
    follow(from, to);
    return true;
}

bool deleteFolder(const std::wstring& folder)
{
    touch(folder);
    return Util::deleteItemFolder(folder);
}

bool deleteEntry(const std::wstring& folder, const std::string& name, bool isFolder)
{
    std::string path;
    if (!narrowPath(asFolder(folder), path))
        return false;
    t_touched.insert(asFolder(folder));
    return isFolder ? Util::deleteItemFolder(path + name) : VolumeFile::clearForNewFile(path + name);
}

bool isFileExist(const std::wstring& path)
{
    return Util::isFileExist(path);
}

bool createFolder(const std::wstring& path)
{
    if (!Util::createFolder(path))
        return false;
    touch(path);
    return true;
}

bool syncTouchedFolders()
{
    std::set<std::wstring> folders;
    folders.swap(t_touched);
    bool synced = true;
    for (const std::wstring& folder : folders) {
        std::string path;
        if (!narrowPath(folder, path))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder the repair removed afterwards has nothing left to sync.
        if (fd < 0)
            continue;
        if (!syncFileDescriptor(fd)) {
            KQE_LOG_INFO(L"fsync(%ls) error errno=%d\n", folder.c_str(), errno);
            synced = false;
        }
        ::close(fd);
    }
    return synced;
}

bool replaceWithNewCopy(const std::wstring& kestoPath, const wchar_t* name, const std::string& bytes)
{
    std::string copy;
    try {
        copy = xercesc_x::w2c(kestoPath.c_str()) + "~" + xercesc_x::w2c(name);
    } catch (...) {
        return false;
    }
    const int fd = VolumeFile::createNew(copy, O_WRONLY, 0644);
    if (fd < 0)
        return false;
    const bool written = VolumeFile::writeAndSync(fd, bytes.data(), bytes.size());
    if (::close(fd) == 0 && written && replaceFile(kestoPath + L"~" + name, kestoPath + name))
        return true;
    // A copy that failed is taken away again (the file it was for stays as it was); should that
    // fail too, the next repair drops it.
    const int saved = errno;
    ::unlink(copy.c_str());
    errno = saved;
    return false;
}

bool managementFileLoads(const std::wstring& path)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return false;
    const std::size_t slash = narrow.rfind('/');
    std::string name = slash == std::string::npos ? narrow : narrow.substr(slash + 1);
    if (!name.empty() && (name.front() == '~' || name.front() == '$'))
        name.erase(0, 1);
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        if (name == "INDEX.XML" || name == "INDEX.BUP")
            return indexLoads(narrow, false);
        if (name == "ALIAS.XML" || name == "ALIAS.BUP") {
            AliasStreamWriterImpl list;
            return list.load(narrow.c_str()) == 0;
        }
        if (name == "DISCMETA.XML")
            return discMetaLoads(narrow);
    } catch (...) {
        return false;
    }
    // The disc information is derived data: any copy will do.
    return true;
}

bool readIndexIds(const std::wstring& kestoPath, VolumeChecker::IndexKind kind, std::vector<std::wstring>& ids)
{
    return readIndexEntries(kestoPath, kind, ids, nullptr);
}

std::wstring indexUmidOf(const std::wstring& kestoPath, const std::wstring& id, const wchar_t* fileName)
{
    for (const auto kind :
         {VolumeChecker::IndexKind::Clip, VolumeChecker::IndexKind::Component, VolumeChecker::IndexKind::Editlist}) {
        std::vector<std::wstring> ids, umids;
        if (!readIndexEntries(kestoPath, kind, ids, &umids, fileName))
            continue;
        for (std::size_t i = 0; i < ids.size() && i < umids.size(); ++i) {
            if (ids[i] == id)
                return umids[i];
        }
    }
    return std::wstring();
}

namespace {

// What visit reads from the document of the index of the KESTO folder (INDEX.XML, else INDEX.BUP;
// the file of that name alone when fileName is given), read afresh past the process-wide cache
// (the repair renames INDEX.XML in place), or kept from an earlier visit of the same text with the
// same tag; false when it cannot be read or parsed, or visit throws.
template <class Value, class Visit>
bool readIndexDocument(const std::wstring& kestoPath, const wchar_t* fileName, const std::string& tag,
                       RecentIndexTexts<Value>& recent, Value& value, Visit visit)
{
    if (kestoPath.empty())
        return false;
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        const std::string folder = xercesc_x::w2c(kestoPath.c_str());
        auto stream = std::make_unique<IndexFile::FileStream>();
        if (!stream->open(folder + (fileName != nullptr ? xercesc_x::w2c(fileName) : chosenIndexName(folder))))
            return false;
        std::string key = indexTextKey(*stream, tag);
        if (const Value* known = recent.find(key)) {
            value = *known;
            return true;
        }
        const IndexFile file(stream.release());
        IndexStreamWriterImpl index;
        if (index.load(&file) != 0 || index.getDocument() == nullptr)
            return false;
        Value read{};
        visit(*index.getDocument(), read);
        value = read;
        recent.add(std::move(key), std::move(read));
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

std::wstring attributeOf(const xercesc::DOMElement& element, const wchar_t* name)
{
    const xercesc_x::XString text = xercesc_x::w2x(name);
    return xercesc_x::x2w(element.getAttribute(text.c_str()));
}

} // namespace

bool readIndexEntries(const std::wstring& kestoPath, VolumeChecker::IndexKind kind, std::vector<std::wstring>& ids,
                      std::vector<std::wstring>* umids, const wchar_t* fileName)
{
    const wchar_t* element = elementName(kind);
    const wchar_t* attribute = idAttributeName(kind);
    if (element == nullptr)
        return false;
    struct Entries {
        std::vector<std::wstring> ids, umids;
    };
    thread_local RecentIndexTexts<Entries> t_entries;
    Entries entries;
    const bool read = readIndexDocument(kestoPath, fileName, xercesc_x::w2c(element), t_entries, entries,
                                        [&](xercesc::DOMDocument& document, Entries& out) {
        const xercesc_x::XString any = xercesc_x::w2x(L"*");
        const xercesc_x::XString name = xercesc_x::w2x(element);
        xercesc::DOMNodeList* nodes = document.getElementsByTagNameNS(any.c_str(), name.c_str());
        const XMLSize_t count = nodes ? nodes->getLength() : 0;
        out.ids.reserve(count);
        out.umids.reserve(count);
        for (XMLSize_t i = 0; i < count; ++i) {
            const auto* item = static_cast<const xercesc::DOMElement*>(nodes->item(i));
            out.ids.push_back(attributeOf(*item, attribute));
            out.umids.push_back(attributeOf(*item, L"umid"));
        }
    });
    if (!read)
        return false;
    ids.insert(ids.end(), entries.ids.begin(), entries.ids.end());
    if (umids != nullptr)
        umids->insert(umids->end(), entries.umids.begin(), entries.umids.end());
    return true;
}

bool itemFolderStands(const std::wstring& kestoPath, const wchar_t* folder, const std::wstring& id)
{
    std::string path;
    if (id.empty() || id.find(L'/') != std::wstring::npos || id == L"." || id == L".." ||
        !narrowPath(kestoPath + folder + id, path))
        return false;
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool listedItemIds(const std::wstring& kestoPath, const std::wstring& path, bool standingOnly,
                   std::set<std::wstring>& ids)
{
    const std::wstring name = path.substr(kestoPath.size());
    const std::pair<VolumeChecker::IndexKind, const wchar_t*> kinds[] = {
        {VolumeChecker::IndexKind::Clip, L"CLPR/"}, {VolumeChecker::IndexKind::Editlist, L"EDTR/"}};
    for (const auto& kind : kinds) {
        std::vector<std::wstring> listed;
        if (!readIndexEntries(kestoPath, kind.first, listed, nullptr, name.c_str()))
            return false;
        for (const std::wstring& id : listed) {
            if (!standingOnly || itemFolderStands(kestoPath, kind.second, id))
                ids.insert(id);
        }
    }
    return true;
}

bool readIndexClipFiles(const std::wstring& kestoPath, std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& clips,
                        const wchar_t* fileName, VolumeChecker::IndexKind kind)
{
    using ClipFiles = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;
    thread_local RecentIndexTexts<ClipFiles> t_clipFiles;
    ClipFiles read;
    const std::string tag = kind == VolumeChecker::IndexKind::Clip ? "files" : "component files";
    if (!readIndexDocument(kestoPath, fileName, tag, t_clipFiles, read, [&](xercesc::DOMDocument& document, ClipFiles& out) {
        const xercesc_x::XString any = xercesc_x::w2x(L"*");
        const xercesc_x::XString name = xercesc_x::w2x(elementName(kind));
        xercesc::DOMNodeList* nodes = document.getElementsByTagNameNS(any.c_str(), name.c_str());
        const XMLSize_t count = nodes ? nodes->getLength() : 0;
        for (XMLSize_t i = 0; i < count; ++i) {
            const auto* clip = static_cast<const xercesc::DOMElement*>(nodes->item(i));
            std::vector<std::wstring> files;
            if (!attributeOf(*clip, L"file").empty())
                files.push_back(attributeOf(*clip, L"file"));
            // The proxy (subStream) is listed also where none was recorded.
            const xercesc_x::XString proxy = xercesc_x::w2x(L"subStream");
            for (const xercesc::DOMElement* part = clip->getFirstElementChild(); part != nullptr;
                 part = part->getNextElementSibling()) {
                if (!xercesc::XMLString::equals(part->getLocalName(), proxy.c_str()) &&
                    !attributeOf(*part, L"file").empty())
                    files.push_back(attributeOf(*part, L"file"));
            }
            out.emplace_back(attributeOf(*clip, idAttributeName(kind)), std::move(files));
        }
    }))
        return false;
    clips.insert(clips.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

std::vector<std::pair<std::wstring, std::vector<std::wstring>>> indexItemFiles(const std::wstring& kestoPath,
                                                                               VolumeChecker::IndexKind kind)
{
    using ItemFiles = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;
    thread_local RecentIndexTexts<ItemFiles> t_itemFiles[4];
    const std::string tag = "item files " + std::to_string(static_cast<int>(kind));
    ItemFiles read;
    const bool known = readIndexDocument(kestoPath, nullptr, tag, t_itemFiles[static_cast<int>(kind) & 3], read,
                                         [&](xercesc::DOMDocument& document, ItemFiles& out) {
        const xercesc_x::XString any = xercesc_x::w2x(L"*");
        const xercesc_x::XString name = xercesc_x::w2x(elementName(kind));
        xercesc::DOMNodeList* nodes = document.getElementsByTagNameNS(any.c_str(), name.c_str());
        const XMLSize_t count = nodes ? nodes->getLength() : 0;
        for (XMLSize_t i = 0; i < count; ++i) {
            const auto* item = static_cast<const xercesc::DOMElement*>(nodes->item(i));
            std::vector<std::wstring> files;
            if (!attributeOf(*item, L"file").empty())
                files.push_back(attributeOf(*item, L"file"));
            for (const xercesc::DOMElement* part = item->getFirstElementChild(); part != nullptr;
                 part = part->getNextElementSibling()) {
                if (!attributeOf(*part, L"file").empty())
                    files.push_back(attributeOf(*part, L"file"));
            }
            out.emplace_back(attributeOf(*item, idAttributeName(kind)), std::move(files));
        }
    });
    return known ? read : ItemFiles{};
}

std::string chosenIndexName(const std::string& kesto)
{
    // As the updates read it: INDEX.XML whenever it loads, else a backup that does; where neither
    // loads, the first that parses at all.
    XercesInitializer xerces;
    for (bool asUpdates : {true, false}) {
        for (const char* name : {"INDEX.XML", "INDEX.BUP"}) {
            try {
                if (xerces.good() && indexLoads(kesto + name, asUpdates))
                    return name;
            } catch (...) {
            }
        }
    }
    return "INDEX.XML";
}

bool indexFileLoads(const std::string& path)
{
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        return indexLoads(path, true);
    } catch (...) {
        return false;
    }
}

bool discMetaFileLoads(const std::string& path)
{
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        if (!discMetaLoads(path))
            return false;
        // Where the process has set up the metadata libraries (every writer's has), also as the
        // volume's opening judges it and the updates of the disc's key frames parse it: taken by the
        // library, for the index's kesto id.
        if (!metaLibrariesReady())
            return true;
        std::vector<unsigned char> bytes;
        if (!VolumeFile::read(path, bytes))
            return false;
        const std::size_t slash = path.rfind('/');
        const std::string kestoId = indexKestoId(xercesc_x::c2w(path.substr(0, slash + 1).c_str()));
        // Without an index there is nothing to judge it by.
        if (kestoId.empty())
            return true;
        bool osko23 = false;
        return DiscMetaStreamWriter::parseDiscmeta(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<int>(bytes.size()), kestoId, osko23);
    } catch (const std::length_error&) {
        // Out of the parser's memory the text was not judged: not taken for a broken one.
        return true;
    } catch (...) {
        return false;
    }
}

std::string indexKestoId(const std::wstring& kestoPath)
{
    XercesInitializer xerces;
    if (!xerces.good())
        return std::string();
    try {
        const std::string folder = xercesc_x::w2c(kestoPath.c_str());
        auto stream = std::make_unique<IndexFile::FileStream>();
        if (!stream->open(folder + chosenIndexName(folder)))
            return std::string();
        const IndexFile file(stream.release());
        IndexStreamWriterImpl index;
        if (index.load(&file) != 0 || index.getDocument() == nullptr)
            return std::string();
        const xercesc::DOMElement* root = index.getDocument()->getDocumentElement();
        const xercesc_x::XString name = xercesc_x::w2x(L"kestoId");
        return root == nullptr ? std::string() : xercesc_x::w2c(xercesc_x::x2w(root->getAttribute(name.c_str())).c_str());
    } catch (...) {
        return std::string();
    }
}

std::size_t readUpTo(int fd, std::string& piece, bool& failed)
{
    std::size_t got = 0;
    while (got < piece.size()) {
        const ssize_t n = ::read(fd, &piece[got], piece.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = failed || n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool carriesUmid(const std::wstring& folder, const std::vector<std::wstring>& files, const std::wstring& umid)
{
    std::string text;
    try {
        text = xercesc_x::w2c(umid.c_str());
    } catch (...) {
        return false;
    }
    if (text.empty() || text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const auto upper = [](unsigned char c) { return static_cast<char>(std::toupper(c)); };
    std::transform(text.begin(), text.end(), text.begin(), upper);
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    for (const std::wstring& file : files) {
        std::string path;
        try {
            path = xercesc_x::w2c((folder + file).c_str());
        } catch (...) {
            continue;
        }
        const int fd = platform::openRegularFile(path, O_RDONLY | O_NOFOLLOW);
        if (fd < 0)
            continue;
        std::string head(64 * 1024, '\0');
        bool failed = false;
        head.resize(readUpTo(fd, head, failed));
        ::close(fd);
        if (head.find(bytes) != std::string::npos)
            return true;
        std::transform(head.begin(), head.end(), head.begin(), upper);
        if (head.find(text) != std::string::npos)
            return true;
    }
    return false;
}

namespace {

std::wstring trimmed(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

std::wstring nodeName(const xercesc::DOMNode& node)
{
    const XMLCh* local = node.getLocalName();
    return xercesc_x::x2w(local != nullptr ? local : node.getNodeName());
}

// Calls visit(element, place) for each element of the document, placed as readDocumentValues
// places its values, walked without recursion.
template <class Element, class Visit>
void visitPlacedElements(Element* root, Visit visit)
{
    std::vector<std::pair<Element*, std::wstring>> pending{{root, nodeName(*root)}};
    while (!pending.empty()) {
        Element* element = pending.back().first;
        const std::wstring place = pending.back().second;
        pending.pop_back();
        visit(*element, place);
        std::map<std::wstring, int> seen;
        std::vector<std::pair<Element*, std::wstring>> children;
        for (auto* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                continue;
            auto* item = static_cast<Element*>(child);
            const std::wstring name = nodeName(*item);
            const xercesc_x::XString idName = xercesc_x::w2x((name + L"Id").c_str());
            const std::wstring id = item->hasAttribute(idName.c_str())
                                        ? xercesc_x::x2w(item->getAttribute(idName.c_str()))
                                        : std::wstring();
            const int count = ++seen[name];
            children.emplace_back(item, place + L"/" + name +
                                            (!id.empty()   ? L" " + id
                                             : count > 1 ? L" " + std::to_wstring(count)
                                                         : std::wstring()));
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// The values of the document held by the path (a volume file) or, without one, by the bytes.
bool documentValues(const std::string* path, const std::string& bytes, DocumentValues& values)
{
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        XMLImpl document;
        if (path != nullptr)
            document.load(path->c_str());
        else
            document.load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                                    "document"));
        const xercesc::DOMDocument* dom = document.getDocument();
        const xercesc::DOMElement* root = dom != nullptr ? dom->getDocumentElement() : nullptr;
        if (root == nullptr)
            return false;
        visitPlacedElements(root, [&values](const xercesc::DOMElement& element, const std::wstring& place) {
            const xercesc::DOMNamedNodeMap* attributes = element.getAttributes();
            for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
                const xercesc::DOMNode* attribute = attributes->item(i);
                values[place + L"@" + xercesc_x::x2w(attribute->getNodeName())] =
                    xercesc_x::x2w(attribute->getNodeValue());
            }
            std::wstring text;
            for (const xercesc::DOMNode* child = element.getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                const auto type = child->getNodeType();
                if (type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE)
                    text += xercesc_x::x2w(child->getNodeValue());
            }
            if (!trimmed(text).empty())
                values[place + L"#text"] = trimmed(text);
        });
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool readDocumentValues(const std::wstring& path, DocumentValues& values)
{
    std::string narrow;
    return narrowPath(path, narrow) && documentValues(&narrow, std::string(), values);
}

bool readDocumentValuesOf(const std::string& bytes, DocumentValues& values)
{
    // As a volume file of that size would be refused.
    return bytes.size() < VolumeFile::kMaxSize && documentValues(nullptr, bytes, values);
}

bool withXmlDocument(const std::wstring& path,
                     const std::function<bool(xercesc::DOMDocument& dom, xercesc::DOMElement& root)>& use,
                     std::string* stored)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return false;
    XercesInitializer xerces;
    if (!xerces.good())
        return false;
    try {
        XMLImpl document;
        document.load(narrow.c_str());
        xercesc::DOMDocument* dom = document.getDocument();
        xercesc::DOMElement* root = dom != nullptr ? dom->getDocumentElement() : nullptr;
        if (root == nullptr || !use(*dom, *root))
            return false;
        if (stored == nullptr)
            return true;
        FileBuffer buffer;
        document.store(buffer, OSKOCORE_XML::XMLStoreImpl::INDEX);
        stored->assign(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
        return !stored->empty();
    } catch (...) {
        return false;
    }
}

bool indexWithValues(const std::wstring& path, const DocumentValues& changes, std::string& bytes)
{
    return withXmlDocument(
        path,
        [&changes](xercesc::DOMDocument&, xercesc::DOMElement& root) {
            std::size_t set = 0;
            visitPlacedElements(&root, [&changes, &set](xercesc::DOMElement& element, const std::wstring& place) {
                for (auto change = changes.lower_bound(place + L"@");
                     change != changes.end() && change->first.compare(0, place.size() + 1, place + L"@") == 0;
                     ++change) {
                    const std::wstring name = change->first.substr(place.size() + 1);
                    if (name.find(L'/') != std::wstring::npos)
                        continue;
                    element.setAttribute(xercesc_x::w2x(name.c_str()).c_str(),
                                         xercesc_x::w2x(change->second.c_str()).c_str());
                    ++set;
                }
            });
            // A place that names no attribute of an element of the document is not set: no document.
            return set == changes.size();
        },
        &bytes);
}

} // namespace VolumeCheckerUtil


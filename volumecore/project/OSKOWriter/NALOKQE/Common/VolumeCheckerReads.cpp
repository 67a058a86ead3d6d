// The volume check: files of the listed items that the read-only view cannot read although they
// stand: an MXF file that ends before its own structure says, a clip's M01.XML that does not load
// or gives a duration that is no number, an edit list's file past what the view reads whole.
#include "NALOKQE/VolumeChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include <NRTFileIO/ClipNRTMetaStreamWriter.h>

#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/EditListTableInfo.h"
#include "NALOKQE/TableInfoBase.h"
#include "NALOKQE/VolumeFile.h"
#include "VolumeCheckerUtil.h"

namespace {

// The size from which the view refuses to read a file whole, as for a clip's.
constexpr long long kViewReadsWholeBelow = 64LL << 20;

// A partition pack's key up to its kind (byte 13: 2 header, 3 body, 4 footer).
constexpr unsigned char kPartitionKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                             0x0D, 0x01, 0x02, 0x01, 0x01};

// The run-in before the header partition is below 64 KiB.
constexpr std::size_t kRunInBytes = 65536;

std::uint64_t bigEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The bytes of fd at offset, as many as there are up to size.
std::string readAt(int fd, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, &bytes[got], size - got, static_cast<off_t>(offset + got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The end of the partition pack whose key begins bytes (read at offset), of the kind given, past
// the key and its length; 0 when bytes hold no such key or length. valueAt takes the value's offset.
std::uint64_t partitionPackEnd(const std::string& bytes, std::uint64_t offset, unsigned char kind,
                               std::uint64_t& valueAt)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 17 || std::memcmp(b, kPartitionKey, sizeof kPartitionKey) != 0 || b[13] != kind)
        return 0;
    const unsigned form = b[16];
    const int octets = form < 0x80 ? 0 : static_cast<int>(form & 0x7F);
    if (form == 0x80 || octets > 8 || bytes.size() < 17u + octets)
        return 0;
    const std::uint64_t length = form < 0x80 ? form : bigEndian(b + 17, octets);
    valueAt = offset + 17 + octets;
    return length > UINT64_MAX - valueAt ? UINT64_MAX : valueAt + length;
}

// Where the MXF file at path says it goes on past its last byte: the end of its header partition
// pack, of the header metadata and index after it, or of its footer partition pack, whichever its
// bytes do not reach first; 0 when they reach them all, and for a file that is empty or holds no
// header partition pack to judge by. Reads its first bytes and its footer partition pack alone.
std::uint64_t mxfCutShortAt(const std::string& path, std::uint64_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat status {};
    std::uint64_t claimed = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        size = static_cast<std::uint64_t>(status.st_size);
        const std::string head = readAt(fd, 0, kRunInBytes + 128);
        const std::size_t at = head.find(std::string(reinterpret_cast<const char*>(kPartitionKey), 4));
        std::uint64_t value = 0;
        const std::uint64_t packEnd =
            at == std::string::npos || at >= kRunInBytes ? 0 : partitionPackEnd(head.substr(at, 32), at, 2, value);
        if (packEnd > size) {
            claimed = packEnd;
        } else if (packEnd != 0 && packEnd - value >= 48) {
            const std::string pack = readAt(fd, value, 48);
            const auto* p = reinterpret_cast<const unsigned char*>(pack.data());
            const std::uint64_t footer = pack.size() == 48 ? bigEndian(p + 24, 8) : 0;
            const std::uint64_t metadata = pack.size() == 48 ? bigEndian(p + 32, 8) + bigEndian(p + 40, 8) : 0;
            std::uint64_t footerValue = 0;
            if (metadata > size - packEnd)
                claimed = packEnd + metadata;
            else if (footer != 0 && footer > size - at - 17)
                claimed = at + footer + 17;
            else if (footer != 0) {
                const std::uint64_t footerEnd = partitionPackEnd(readAt(fd, at + footer, 32), at + footer, 4, footerValue);
                if (footerEnd > size)
                    claimed = footerEnd;
            }
        }
    }
    ::close(fd);
    return claimed;
}

// The text of the value attribute of the file's Duration element ("250"), as its bytes give it;
// none where they give no such attribute in a form read here.
std::optional<std::string> durationText(const std::string& bytes)
{
    for (std::size_t at = bytes.find("Duration"); at != std::string::npos; at = bytes.find("Duration", at + 1)) {
        // An element's name, possibly after a prefix, followed by blanks and its attributes.
        const std::size_t start = bytes.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:", at == 0 ? 0 : at - 1);
        if (start == std::string::npos || bytes[start] != '<' || at + 8 >= bytes.size() ||
            std::string(" \t\r\n/>").find(bytes[at + 8]) == std::string::npos)
            continue;
        const std::size_t end = bytes.find('>', at);
        const std::size_t value = bytes.find("value", at);
        if (end == std::string::npos || value == std::string::npos || value > end)
            return std::nullopt;
        const std::size_t equals = bytes.find_first_not_of(" \t\r\n", value + 5);
        const std::size_t quote = equals == std::string::npos ? equals : bytes.find_first_not_of(" \t\r\n", equals + 1);
        if (equals == std::string::npos || bytes[equals] != '=' || quote == std::string::npos ||
            (bytes[quote] != '"' && bytes[quote] != '\''))
            return std::nullopt;
        const std::size_t close = bytes.find(bytes[quote], quote + 1);
        if (close == std::string::npos || close > end)
            return std::nullopt;
        return bytes.substr(quote + 1, close - quote - 1);
    }
    return std::nullopt;
}

// Whether the clip's M01.XML loads as a recording loads it and gives its Duration as a number, as
// the view reads it (the XML library set up by the caller).
bool clipMetaReads(const std::wstring& clipFolder, const std::wstring& id)
{
    try {
        ClipNRTMetaStreamWriter meta;
        if (meta.load(clipFolder, id) != 0)
            return false;
        std::string narrow;
        std::vector<unsigned char> bytes;
        if (!VolumeCheckerUtil::narrowPath(clipFolder + id + L"M01.XML", narrow) || !VolumeFile::read(narrow, bytes))
            return false;
        if (const std::optional<std::string> duration = durationText(std::string(bytes.begin(), bytes.end())))
            return !duration->empty() && duration->find_first_not_of("0123456789") == std::string::npos;
        // A form not read above (a character reference, say): as the document gives it.
        VolumeCheckerUtil::DocumentValues values;
        if (!VolumeCheckerUtil::readDocumentValues(clipFolder + id + L"M01.XML", values))
            return false;
        const auto found = values.find(L"NonRealTimeMeta/Duration@value");
        return found != values.end() && !found->second.empty() &&
               found->second.find_first_not_of(L"0123456789") == std::wstring::npos;
    } catch (...) {
        return false;
    }
}

// The size of the regular file at path when the view refuses to read it whole; 0 otherwise.
long long sizePastWholeRead(const std::wstring& path)
{
    std::string narrow;
    struct stat status {};
    if (!VolumeCheckerUtil::narrowPath(path, narrow) || ::lstat(narrow.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size < kViewReadsWholeBelow)
        return 0;
    return static_cast<long long>(status.st_size);
}

bool endsWith(const std::wstring& text, const wchar_t* tail)
{
    const std::size_t length = std::wcslen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

} // namespace

std::vector<std::wstring> VolumeChecker::itemFilesNotReading() const
{
    // By the folders that stand under an item's id, in their order: a folder under another name, or
    // one the index does not list, is named by the other lines; what the index gives a folder that
    // lacks it, too.
    std::vector<std::wstring> lines;
    std::vector<std::wstring> clips;
    // Set up once for every clip's M01.XML.
    const XercesInitializer xerces;
    if (xerces.good() && VolumeCheckerUtil::getSubFolderList(m_clipPath, clips)) {
        std::sort(clips.begin(), clips.end());
        for (const std::wstring& id : clips) {
            const std::wstring folder = m_clipPath + id + L"/";
            std::vector<std::wstring> files;
            if (!ClipTableInfo::checkContentsId(id) || !VolumeCheckerUtil::getFileList(folder, files))
                continue;
            std::sort(files.begin(), files.end());
            const std::wstring shown = L"KESTO/CLPR/" + id + L"/";
            for (const std::wstring& file : files) {
                std::string narrow;
                std::uint64_t size = 0;
                if (file.compare(0, id.size(), id) != 0 || !endsWith(file, L".MXF") ||
                    !VolumeCheckerUtil::narrowPath(folder + file, narrow))
                    continue;
                const std::uint64_t claimed = mxfCutShortAt(narrow, size);
                if (claimed != 0)
                    lines.push_back(shown + file + L": " + std::to_wstring(size) +
                                    L" bytes, while its own structure goes on to byte " + std::to_wstring(claimed) +
                                    L" (cut short, as a copy that did not end leaves it; the whole file put back in "
                                    L"its place from a copy keeps the clip): clip " + id + L" does not read");
            }
            // One past what the view reads, and the last clip's that a recording cannot read, are
            // named with the files the index gives.
            const std::wstring meta = id + L"M01.XML";
            if (std::find(files.begin(), files.end(), meta) == files.end() || sizePastWholeRead(folder + meta) != 0 ||
                clipMetaReads(folder, id))
                continue;
            const std::wstring line = shown + meta + L": does not load";
            bool named = false;
            for (const std::wstring& other : listedFilesMissing())
                named = named || other.compare(0, line.size(), line) == 0;
            if (!named)
                lines.push_back(line + L" (or gives a Duration that is no number): clip " + id + L" does not read");
        }
    }
    std::vector<std::wstring> editlists;
    if (VolumeCheckerUtil::getSubFolderList(m_editlistPath, editlists)) {
        std::sort(editlists.begin(), editlists.end());
        for (const std::wstring& id : editlists) {
            if (!EditListTableInfo::NameChecker::checkEditListId(id, false))
                continue;
            for (const wchar_t* suffix : {L"E01.SMI", L"M01.XML"}) {
                const long long size = sizePastWholeRead(m_editlistPath + id + L"/" + id + suffix);
                if (size != 0)
                    lines.push_back(L"KESTO/EDTR/" + id + L"/" + id + suffix + L": " + std::to_wstring(size) +
                                    L" bytes, 64 MiB or more, which the view does not read: edit list " + id +
                                    L" does not read");
            }
        }
    }
    return lines;
}

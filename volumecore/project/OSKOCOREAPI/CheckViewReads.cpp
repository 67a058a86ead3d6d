// The volume check's reading through the read-only view: the volume opened as a host opens it,
// each listed item's file opened, its header, index and first and last edit units read, and closed.
// Set as the check's last step when the library loads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <NALOKQE/VolumeChecker.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>

namespace {

// What is read at each edge of an MXF file's body: the first and the last edit units' bytes.
constexpr std::uint32_t kCheckEdgeBytes = 64u << 10;
// The run-in before the header partition is below 64 KiB.
constexpr std::uint32_t kCheckRunIn = 64u << 10;
constexpr std::uint32_t kCheckChunk = 1u << 20;
// A partition pack's key up to its kind.
constexpr unsigned char kCheckPartitionKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                                  0x0D, 0x01, 0x02, 0x01, 0x01};

std::uint64_t checkBigEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The view's last error as a reason: its code and its text without the source place.
std::wstring checkViewReason(const std::wstring& what)
{
    wchar_t text[512] = {};
    const OSKO_ERROR code = OSKO_GetLastErrorWithMessage(text, 512, nullptr);
    std::wstring message(text);
    const std::size_t at = message.rfind(L" @");
    if (at != std::wstring::npos)
        message.erase(at);
    return what + L": error " + std::to_wstring(code) + message;
}

// Reads the file's bytes [from, to) in chunks; false with the reason at the first that fails or
// comes short.
bool checkReadRange(OSKO_HANDLE file, std::uint64_t from, std::uint64_t to, std::vector<unsigned char>& buffer,
                    const std::wstring& path, std::wstring& reason)
{
    for (std::uint64_t at = from; at < to;) {
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(to - at, buffer.size()));
        std::int64_t position = 0;
        std::uint32_t got = 0;
        if (!OSKO_SetFilePointer(file, static_cast<std::int64_t>(at), &position, OSKOCORE::OSKO_Whence(0)) ||
            !OSKO_ReadFile(file, buffer.data(), want, &got)) {
            reason = checkViewReason(path + L" at byte " + std::to_wstring(at));
            return false;
        }
        if (got != want) {
            reason = path + L" at byte " + std::to_wstring(at) + L": " + std::to_wstring(got) + L" bytes of " +
                     std::to_wstring(want);
            return false;
        }
        at += got;
    }
    return true;
}

// Opens the view's file at path, reads what a host reads first and at the edges, and closes it:
// an MXF file's header partition with its header metadata and index, the first and last bytes of
// its body and its footer; any other file whole.
bool checkReadsAsHost(OSKO_HANDLE volume, const std::wstring& path, std::wstring& reason)
{
    const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
    if (file == -1) {
        reason = checkViewReason(path + L" does not open");
        return false;
    }
    std::int64_t signedSize = 0;
    bool read = OSKO_GetFileSize(file, &signedSize) != OSKO_FALSE && signedSize >= 0;
    if (!read)
        reason = checkViewReason(path + L" gives no size");
    const std::uint64_t size = read ? static_cast<std::uint64_t>(signedSize) : 0;
    std::vector<unsigned char> buffer(kCheckChunk);
    const std::uint64_t head = std::min<std::uint64_t>(size, kCheckRunIn + 64);
    read = read && checkReadRange(file, 0, head, buffer, path, reason);
    // An MXF file's header partition pack: where its header metadata and index end and where its
    // footer is, each within the file.
    const bool mxf = path.size() > 4 && path.compare(path.size() - 4, 4, L".MXF") == 0;
    const unsigned char* bytes = buffer.data();
    const unsigned char* key = read ? std::search(bytes, bytes + head, kCheckPartitionKey, kCheckPartitionKey + 13)
                                    : bytes + head;
    const std::uint64_t at = static_cast<std::uint64_t>(key - bytes);
    std::uint64_t body = 0;
    std::uint64_t footer = size;
    std::uint64_t claimed = 0;
    if (read && at < kCheckRunIn && at + 17 <= head && key[13] == 0x02) {
        const unsigned form = key[16];
        const int octets = form < 0x80 ? 0 : static_cast<int>(form & 0x7F);
        const std::uint64_t value = at + 17 + octets;
        if (form != 0x80 && octets <= 8 && value + 48 <= head) {
            const unsigned char* pack = bytes + value;
            const std::uint64_t length = form < 0x80 ? form : checkBigEndian(key + 17, octets);
            const std::uint64_t metadata = checkBigEndian(pack + 32, 8) + checkBigEndian(pack + 40, 8);
            const std::uint64_t footerAt = checkBigEndian(pack + 24, 8);
            const std::uint64_t packEnd = length > size ? size + 1 : value + length;
            body = metadata > size ? size + 1 : packEnd + metadata;
            if (footerAt != 0)
                footer = footerAt > size ? size + 1 : at + footerAt;
            claimed = std::max({packEnd, body, footer == size ? 0 : footer + 17});
        }
    }
    if (read && mxf && body == 0) {
        reason = path + L": no header partition pack in its first " + std::to_wstring(head) + L" bytes";
        read = false;
    } else if (read && mxf && claimed > size) {
        reason = path + L": " + std::to_wstring(size) + L" bytes, while its own structure goes on past them";
        read = false;
    } else if (read && mxf) {
        read = checkReadRange(file, head, std::max(head, body), buffer, path, reason) &&
               checkReadRange(file, body, std::min(footer, body + kCheckEdgeBytes), buffer, path, reason) &&
               checkReadRange(file, std::max(body, footer - std::min<std::uint64_t>(footer, kCheckEdgeBytes)), size,
                              buffer, path, reason);
    } else if (read) {
        read = checkReadRange(file, head, size, buffer, path, reason);
    }
    if (!OSKO_CloseHandle(file) && read) {
        reason = checkViewReason(path + L" does not close");
        read = false;
    }
    return read;
}

std::vector<VolumeChecker::ViewFailure> checkViewReads(const std::wstring& root, const VolumeChecker::ListedItems& items)
{
    // The host's last error is its own: the check's reading leaves it as it was.
    wchar_t hostText[1024] = {};
    const OSKO_ERROR hostCode = OSKO_GetLastErrorWithMessage(hostText, 1024, nullptr);
    std::vector<VolumeChecker::ViewFailure> failures;
    _SystemProf_Param params{};
    params.namingMode = 1;
    params.tcMode = 1;
    std::strcpy(params.modelName, "A&B");
    std::strcpy(params.serialNo, "10001");
    std::strcpy(params.oskoVersion, "1.00");
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(root.c_str(), &params, &checkOK);
    if (volume == -1) {
        failures.push_back({VolumeChecker::IndexKind::None, std::wstring(),
                            checkViewReason(L"the volume does not open")});
    } else {
        const auto readEach = [&](VolumeChecker::IndexKind kind, const std::vector<std::wstring>& ids) {
            for (const std::wstring& id : ids) {
                std::vector<std::wstring> paths;
                if (kind == VolumeChecker::IndexKind::Clip)
                    paths = {L"/Clip/" + id + L".MXF"};
                else if (kind == VolumeChecker::IndexKind::Component)
                    paths = {L"/Component/" + id + L".MXF"};
                else
                    paths = {L"/Edit/" + id + L"E01.SMI", L"/Edit/" + id + L"M01.XML"};
                std::wstring reason;
                for (const std::wstring& path : paths) {
                    if (!checkReadsAsHost(volume, path, reason)) {
                        failures.push_back({kind, id, reason});
                        break;
                    }
                }
            }
        };
        // Edit lists first: their ways out go before those of the clips they use.
        readEach(VolumeChecker::IndexKind::Editlist, items.editlists);
        readEach(VolumeChecker::IndexKind::Clip, items.clips);
        readEach(VolumeChecker::IndexKind::Component, items.components);
        OSKO_CloseVolume(volume);
    }
    OSKO_SetLastErrorWithMessage(hostCode, hostText);
    return failures;
}

// Set once as the library loads, before any check runs.
const bool kCheckViewReadsSet = (VolumeChecker::setViewReads(&checkViewReads), true);

} // namespace

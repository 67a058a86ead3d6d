// The metadata-file editors and the user metadata writer: the common edit buffer and each file
// kind's target and rewrite.
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/UserMetaWriter.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <NALOKQE/OContents.h>
#include <NALOKQE/OEditList.h>
#include <NALOKQE/OUserMeta.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <VolumeManager/VolumeManager.h>
#include <VolumeManager/VolumeManagerImpl.h>

// Edits a volume's metadata files in memory and hands the result to the volume manager. A factory
// builds an editor and runs setUp, which creates the target object, works out the path and, if
// asked, loads the present file into the buffer. Read, Write, Seek and SetFileSize then work on
// that buffer and one shared position, and the file's rewrite is requested only by Close. Each
// derived editor supplies its target, its file name and its rewrite call, and the base class does
// the rest.
#define EDT_WIDEN2(x) L##x
// The extra step lets __FILE__ expand before L is pasted on; pasting directly would produce the
// unknown name L__FILE__.
#define EDT_WIDEN(x) EDT_WIDEN2(x)
#define EDT_FILE EDT_WIDEN(__FILE__)
// Function and line are taken where the macro is used, so a log line written inside a helper names
// the helper and not its caller.
#define EDT_DEBUG(...) \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_DEBUG, 0, EDT_FILE, __FUNCTION__, __LINE__, __VA_ARGS__)
#define EDT_THROW_CODE(text, code) \
    VolumeManagerWrapper::throwExceptionOSKOCodeFunc((text), (code), EDT_FILE, __PRETTY_FUNCTION__, __LINE__)
#define EDT_THROW_RESULT(text, result) \
    VolumeManagerWrapper::throwExceptionFunc((text), (result), EDT_FILE, __PRETTY_FUNCTION__, __LINE__)

namespace OSKOWriter {

namespace {

constexpr unsigned kEditBufferCapacity = 1024;
// An ASCII space, passed to the two buffer calls that can change the file's length, writeData and
// setFileSize.
constexpr std::uint8_t kEditBlank = 0x20;

// The target of a rewrite: the volume manager's answer logged, a failure thrown with text.
void editorStatus(const char* text, const NALOKQE::VolumeManagerStatus& status, bool log, const char* function,
                  int line)
{
    // Switching the log off silences only this message; a non-zero result below still throws.
    if (log)
        EDT_DEBUG(L"NALOKQE::VolumeManagerStatus=%ls\n",
                  VolumeManagerWrapper::getVolumeManagerStatusMessage(status).c_str());
    // The caller passes its own function name and line, so the exception points at the Close that
    // failed and not at this helper.
    if (status.result != 0)
        VolumeManagerWrapper::throwExceptionFunc(text, status, EDT_FILE, function, line);
}

// A target object logged as getNewOBase logs it.
template <class Target, class... Args>
std::shared_ptr<OBase> editorTarget(const wchar_t* kind, const std::wstring& rootPath, const std::wstring& targetId,
                                    _OSKO_NAMING_MODE namingMode, int writeMode, int fileType, bool log,
                                    Args&&... args)
{
    // kind is a format string that needs exactly one %ls. The line is written before construction,
    // so it is already in the log if the constructor throws.
    if (log)
        EDT_DEBUG(kind, VolumeManagerWrapper::getNewOBaseMessage(rootPath, targetId, namingMode, writeMode, fileType)
                            .c_str());
    // Only args reach the constructor. The named parameters feed the log message alone, which is
    // why callers give the path, id and modes twice.
    auto target = std::make_shared<Target>(std::forward<Args>(args)...);
    // The state is logged but not judged here; setUp tests good() and throws when it is not zero.
    if (log)
        EDT_DEBUG(L"OBase.good()=0x%08X\n", static_cast<unsigned>(target->good()));
    return target;
}

// The editor set up by its factory; setUp throws, and the half-built editor goes with the pointer.
template <class Editor>
std::shared_ptr<Editor> editorMade(std::shared_ptr<Editor> editor, const std::wstring& rootPath,
                                   const std::wstring& targetId, _OSKO_NAMING_MODE namingMode, int writeMode,
                                   bool read)
{
    // This cannot move into the base constructor: setUp calls getNewOBase and getTargetFileName of
    // the derived editor, and virtual calls made during base construction do not reach a derived
    // class.
    editor->setUp(rootPath, targetId, namingMode, writeMode, read);
    return editor;
}

} // namespace

XMLReaderWriter::XMLReaderWriter()
    : m_buffer(std::make_unique<VolumeManagerWrapper::FileBuffer>(kEditBufferCapacity))
{
}

XMLReaderWriter::~XMLReaderWriter() = default;

std::int64_t XMLReaderWriter::GetFileSize()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(static_cast<std::int64_t>(m_buffer->getFileSize()));
}
// This closes the function try block, so exceptions from the body, refuseInherited's among them,
// arrive here. The body's locals, call included, are already destroyed by then.
OSKOLOGGER_HAND_OVER_ON_THROW

void XMLReaderWriter::Read(void* buffer, std::uint32_t size, std::uint32_t* read)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto fileSize = static_cast<std::int64_t>(m_buffer->getFileSize());
    // Standing exactly at the end is allowed and reads nothing; only a position beyond it throws.
    // With 100 bytes, position 100 gives a count of 0 and position 101 an exception.
    if (m_position > fileSize)
        EDT_THROW_CODE("XMLReaderWriter::Read seek offset size over", XMLRW_READ_OFFSET_OVER);
    // The smaller of the request and what is left, compared in 64 bits. With 100 bytes in the file
    // and position 80, a request for 50 yields 20. A short count is therefore the normal sign of
    // the end, not an error.
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(size, fileSize - m_position));
    // Skipping the copy for a zero count means buffer is not touched when there is nothing to
    // deliver.
    if (count != 0)
        std::memcpy(buffer, m_buffer->getBuffer() + m_position, count);
    if (read != nullptr)
        *read = count;
    // Moves by the bytes delivered, not by the bytes requested, so the position cannot pass the
    // end through reading.
    m_position += count;
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void XMLReaderWriter::Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    // Stays 0 for a seek from the beginning; the other two cases replace it with the position or
    // the file size.
    std::int64_t origin = 0;
    switch (whence) {
    case OSKOCORE::OSKO_WHENCE_BEGIN:
        break;
    case OSKOCORE::OSKO_WHENCE_CURRENT:
        origin = m_position;
        break;
    case OSKOCORE::OSKO_WHENCE_END:
        origin = static_cast<std::int64_t>(m_buffer->getFileSize());
        break;
    default:
        EDT_THROW_CODE("unknown parameter", XMLRW_UNKNOWN_PARAMETER);
    }
    // Both lie within [0, kMaxFileSize], so only the offset needs bounds before the sum.
    if (offset < -origin)
        EDT_THROW_CODE("SeekOffset is less than zero", XMLRW_SEEK_OFFSET_INVALID);
    // With an origin of 100, offsets from -100 up to kMaxFileSize - 100 are accepted. The file's
    // present size is not a limit: a position past the end is valid for a following Write, while
    // Read throws there.
    if (offset > kMaxFileSize - origin)
        EDT_THROW_CODE("SeekOffset is over the file size limit", XMLRW_SEEK_OFFSET_INVALID);
    // Reached only after both bounds hold, so a refused seek leaves the old position in place.
    // newPosition is required, unlike the optional outputs of Read and Write.
    m_position = origin + offset;
    *newPosition = m_position;
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void XMLReaderWriter::Write(const void* data, std::uint32_t size, std::uint32_t* written)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    // Comparing with the room left avoids forming position plus size first. The difference is not
    // negative, because Seek and Write both keep the position at or below kMaxFileSize.
    if (size > kMaxFileSize - m_position)
        EDT_THROW_CODE("XMLReaderWriter::Write size is over the file size limit", XMLRW_SEEK_OFFSET_INVALID);
    m_buffer->writeData(static_cast<const std::uint8_t*>(data), static_cast<std::uint64_t>(m_position), size,
                        kEditBlank);
    // Reached only if writeData did not throw, so written and the position change together with a
    // completed write. The whole size is reported; there are no partial writes.
    if (written != nullptr)
        *written = size;
    m_position += size;
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void XMLReaderWriter::SetFileSize(std::int64_t size)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    // The sign is tested before the cast below, which would turn -1 into the largest 64-bit value.
    if (size < 0 || size > kMaxFileSize)
        EDT_THROW_CODE("XMLReaderWriter::SetFileSize size is out of range", XMLRW_SEEK_OFFSET_INVALID);
    // The position is left alone. After shrinking the file to 10 bytes with the position at 50,
    // Read throws until a Seek brings the position back to 10 or less.
    m_buffer->setFileSize(static_cast<std::uint64_t>(size), kEditBlank);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void XMLReaderWriter::setUp(const std::wstring& rootPath, const std::wstring& targetId, _OSKO_NAMING_MODE namingMode,
                            int writeMode, bool readExisting)
try {
    OSKOLogger::LibraryCall call;
    // The updates' refusal comes before any file is read: an editor of a volume with an update
    // pending answers as every update does (its Close makes a DISCMETA.XML that does not load new).
    if (const KQE_RESULT refused = VolumeManagerImpl::updateRefusal(rootPath, replacesAliasList()))
        EDT_THROW_RESULT("XMLReaderWriter::setUp: the volume refuses updates", refused);
    // The target has to exist before the path is worked out, since both the folder and, for most
    // editors, the file name are asked of it.
    m_target = getNewOBase(rootPath, targetId, namingMode, writeMode);
    if (m_target->good() != 0)
        EDT_THROW_RESULT("XMLReaderWriter::setUp: OBase error", m_target->good());
    // Keeps the id as the caller gave it. File names use the target's own getTargetId(), while the
    // rewrites that take an id receive this one.
    m_targetId = targetId;
    // Calls the derived version where there is one, so an alias editor also tries its backup file.
    // Without readExisting no load is attempted and this cannot fail for want of a file.
    if (!pathSetAndReadFile(readExisting))
        EDT_THROW_CODE("XMLReaderWriter::setUp readFile error", XMLRW_READ_FILE_ERROR);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring XMLReaderWriter::targetFolder() const
{
    const std::wstring folder = m_target->getTargetFolderPath();
    // A target without a folder of its own falls back to its getKestoPath().
    return folder.empty() ? m_target->getKestoPath() : folder;
}

bool XMLReaderWriter::pathSetAndReadFile(bool read)
try {
    OSKOLogger::LibraryCall call;
    // Folder and name are joined with nothing between them, so the folder string has to end in a
    // separator already.
    m_path = targetFolder() + getTargetFileName();
    // When read is false the load is skipped and the answer is true, so false means exactly that a
    // load was tried and failed.
    return call.returns(!read || loadPath());
}
OSKOLOGGER_HAND_OVER_ON_THROW

bool XMLReaderWriter::loadPath()
{
    return m_buffer->readFile(m_path, 0, 0);
}

std::wstring XMLReaderWriter::getDataBufferMessage(std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    // Long enough for the fixed text, a 64-bit pointer and a 20-character number, which together
    // come to about 54 characters.
    wchar_t text[128];
    // The limit counts wide characters, not bytes, hence the division. A null buffer is reported
    // with size 0 and is not dereferenced.
    std::swprintf(text, sizeof text / sizeof text[0], L"(get()=%p,size()=%lld)", static_cast<const void*>(buffer.get()),
                  static_cast<long long>(buffer ? buffer->m_length : 0));
    return text;
}

std::shared_ptr<NALOKQE::DataBuffer> XMLReaderWriter::makeDataBuffer() const
{
    // Built from the buffer's bytes and length at the moment of the call, so Close must ask for it
    // after the last edit.
    return std::make_shared<NALOKQE::DataBuffer>(m_buffer->getBuffer(), m_buffer->getFileSize());
}

// ALIAS.XML ---------------------------------------------------------------------------------------

std::shared_ptr<AliasWriter> AliasWriter::create(const std::wstring& rootPath)
try {
    OSKOLogger::LibraryCall call;
    // Set up without reading, because a missing file is the expected case here and would make
    // setUp throw.
    auto editor = editorMade(handOut(new AliasWriter()), rootPath, L"", 1, 3, false);
    // The load serves as the test for existence: if either ALIAS.XML or ALIAS.BUP can be read,
    // creation is refused. When both fail, the editor is returned for a new file.
    if (editor->pathSetAndReadFile(true))
        EDT_THROW_CODE("AliasWriter::create ALIAS.XML or ALIAS.BUP is already exist", XMLRW_ALREADY_EXISTS);
    return call.returns(editor);
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<AliasWriter> AliasWriter::open(const std::wstring& rootPath)
try {
    OSKOLogger::LibraryCall call;
    // Reads at once; setUp throws XMLRW_READ_FILE_ERROR if neither the file nor its backup loads.
    return call.returns(editorMade(handOut(new AliasWriter()), rootPath, L"", 1, 3, true));
}
OSKOLOGGER_HAND_OVER_ON_THROW

bool AliasWriter::pathSetAndReadFile(bool read)
try {
    OSKOLogger::LibraryCall call;
    // With read false the base version answers true, so the backup name is tried only after a real
    // load has failed.
    if (XMLReaderWriter::pathSetAndReadFile(read))
        return call.returns(true);
    // m_path now names the backup, yet Close is unaffected: it passes the root path and the
    // target, not m_path.
    m_path = targetFolder() + L"ALIAS.BUP";
    return call.returns(loadPath());
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<OBase> AliasWriter::getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                                _OSKO_NAMING_MODE namingMode, int writeMode)
try {
    OSKOLogger::LibraryCall call;
    // The list is given twice, first for the log and then for the constructor, so a changed file
    // type must be changed in both places.
    return call.returns(editorTarget<OBase>(L"new OBase(%ls)\n", rootPath, targetId, namingMode, writeMode, 0, true,
                                            rootPath, targetId, namingMode, writeMode, 0, 0));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring AliasWriter::getTargetFileName()
try {
    OSKOLogger::LibraryCall call;
    return call.returns(L"ALIAS.XML");
}
OSKOLOGGER_HAND_OVER_ON_THROW

void AliasWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto data = makeDataBuffer();
    const std::wstring& root = m_target->getKestoRootPath();
    EDT_DEBUG(L"NALOKQE::RewriteAliasFile(\"%ls\",%p,DataBuffer(%ls))\n", root.c_str(),
              static_cast<const void*>(m_target.get()), getDataBufferMessage(data).c_str());
    // Close neither empties the buffer nor marks the editor as closed. Later edits are still
    // accepted, and another Close sends the contents again.
    editorStatus("AliasWriter::Close: RewriteAliasFile error", NALOKQE::RewriteAliasFile(root, m_target, data), true,
                 __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

// DISCMETA.XML ------------------------------------------------------------------------------------

std::shared_ptr<DiscMetaWriter> DiscMetaWriter::open(const std::wstring& rootPath, bool read)
try {
    OSKOLogger::LibraryCall call;
    // With read false the editor starts without loading, so a missing or unreadable DISCMETA.XML
    // does not stop it from opening.
    return call.returns(editorMade(handOut(new DiscMetaWriter()), rootPath, L"", 1, 3, read));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<OBase> DiscMetaWriter::getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                                   _OSKO_NAMING_MODE namingMode, int writeMode)
try {
    OSKOLogger::LibraryCall call;
    // File type 1 is what sets this target apart from the alias target, which is built the same
    // way with 0.
    return call.returns(editorTarget<OBase>(L"new OBase(%ls)\n", rootPath, targetId, namingMode, writeMode, 1, true,
                                            rootPath, targetId, namingMode, writeMode, 1, 0));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring DiscMetaWriter::getTargetFileName()
try {
    OSKOLogger::LibraryCall call;
    return call.returns(L"DISCMETA.XML");
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DiscMetaWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto data = makeDataBuffer();
    const std::wstring& root = m_target->getKestoRootPath();
    EDT_DEBUG(L"NALOKQE::RewriteDiscMetaFile(\"%ls\",%p,DataBuffer(%ls))\n", root.c_str(),
              static_cast<const void*>(m_target.get()), getDataBufferMessage(data).c_str());
    editorStatus("DiscMetaWriter::Close: RewriteDiscMetaFile error",
                 NALOKQE::RewriteDiscMetaFile(root, m_target, data), true, __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

// A clip's M01.XML --------------------------------------------------------------------------------

std::shared_ptr<ClipNRTMetaWriter> ClipNRTMetaWriter::open(const std::wstring& rootPath, const std::wstring& clipId,
                                                           _OSKO_NAMING_MODE namingMode)
try {
    OSKOLogger::LibraryCall call;
    // Reading is not optional here: a clip whose file cannot be loaded makes open throw.
    return call.returns(editorMade(handOut(new ClipNRTMetaWriter()), rootPath, clipId, namingMode, 3, true));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<OBase> ClipNRTMetaWriter::getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                                      _OSKO_NAMING_MODE namingMode, int writeMode)
try {
    OSKOLogger::LibraryCall call;
    auto clip = editorTarget<OClip>(L"new OClip(%ls)\n", rootPath, targetId, namingMode, writeMode, 3, true, rootPath,
                                    targetId, namingMode, writeMode, 3);
    // The clip target settles the id only; the clip's files lie in the folder named by it.
    if (clip->good() == 0)
        clip->setTargetFolderName(clip->getTargetId());
    return call.returns(clip);
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring ClipNRTMetaWriter::getTargetFileName()
try {
    OSKOLogger::LibraryCall call;
    // The id comes from the target, which settles it under the naming mode. An id of C0001 gives
    // C0001M01.XML.
    return call.returns(m_target->getTargetId() + L"M01.XML");
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ClipNRTMetaWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto data = makeDataBuffer();
    const std::wstring& root = m_target->getKestoRootPath();
    // getNewOBase made the target as an OClip, so the cast finds one. The result shares ownership
    // with m_target.
    const auto clip = std::dynamic_pointer_cast<OClip>(m_target);
    EDT_DEBUG(L"NALOKQE::RewriteClipNRTMetaFile(\"%ls\",\"%ls\",%p,DataBuffer(%ls),%d )\n", root.c_str(),
              m_targetId.c_str(), static_cast<const void*>(clip.get()), getDataBufferMessage(data).c_str(),
              static_cast<int>(m_target->getNamingMode()));
    editorStatus("ClipNRTMetaWriter: RewriteClipNRTMetaFile error",
                 NALOKQE::RewriteClipNRTMetaFile(root, m_targetId, clip, data, m_target->getNamingMode()), true,
                 __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

// An edit list's E01.SMI --------------------------------------------------------------------------

std::shared_ptr<EditlistWriter> EditlistWriter::create(const std::wstring& rootPath, const std::wstring& editListId,
                                                       _OSKO_NAMING_MODE namingMode, _OSKO_UMID_MODE umidMode)
try {
    OSKOLogger::LibraryCall call;
    auto editor = handOut(new EditlistWriter());
    // Set before setUp but not used by it; the mode matters only when Close passes it to
    // RewriteEdlFile.
    editor->m_umidMode = umidMode;
    // Write mode 0 and no reading mark a new edit list; open below uses mode 3 and loads the
    // present file.
    return call.returns(editorMade(std::move(editor), rootPath, editListId, namingMode, 0, false));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<EditlistWriter> EditlistWriter::open(const std::wstring& rootPath, const std::wstring& editListId,
                                                     _OSKO_NAMING_MODE namingMode, _OSKO_UMID_MODE umidMode)
try {
    OSKOLogger::LibraryCall call;
    auto editor = handOut(new EditlistWriter());
    editor->m_umidMode = umidMode;
    return call.returns(editorMade(std::move(editor), rootPath, editListId, namingMode, 3, true));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<OBase> EditlistWriter::getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                                   _OSKO_NAMING_MODE namingMode, int writeMode)
try {
    OSKOLogger::LibraryCall call;
    // File type 4 selects the edit list itself. EdlNRTMetaWriter builds the same class with 5 for
    // the metadata file.
    return call.returns(editorTarget<OEditList>(L"new OEditList(%ls)\n", rootPath, targetId, namingMode, writeMode, 4,
                                                true, rootPath, targetId, namingMode, writeMode, 4));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring EditlistWriter::getTargetFileName()
try {
    OSKOLogger::LibraryCall call;
    return call.returns(m_target->getTargetId() + L"E01.SMI");
}
OSKOLOGGER_HAND_OVER_ON_THROW

void EditlistWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto data = makeDataBuffer();
    const std::wstring& root = m_target->getKestoRootPath();
    // The rewrite needs the derived type, while the base class holds the target as an OBase.
    const auto editList = std::dynamic_pointer_cast<OEditList>(m_target);
    EDT_DEBUG(L"NALOKQE::RewriteEdlFile(\"%ls\",\"%ls\",%p,DataBuffer(%ls),%d,%d )\n", root.c_str(),
              m_targetId.c_str(), static_cast<const void*>(editList.get()), getDataBufferMessage(data).c_str(),
              static_cast<int>(m_target->getNamingMode()), static_cast<int>(m_umidMode));
    editorStatus("EditlistWriter: RewriteEdlFile error",
                 NALOKQE::RewriteEdlFile(root, m_targetId, editList, data, m_target->getNamingMode(), m_umidMode),
                 true, __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

// An edit list's M01.XML --------------------------------------------------------------------------

std::shared_ptr<EdlNRTMetaWriter> EdlNRTMetaWriter::open(const std::wstring& rootPath, const std::wstring& editListId,
                                                         _OSKO_NAMING_MODE namingMode)
try {
    OSKOLogger::LibraryCall call;
    return call.returns(editorMade(handOut(new EdlNRTMetaWriter()), rootPath, editListId, namingMode, 3, true));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<OBase> EdlNRTMetaWriter::getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                                     _OSKO_NAMING_MODE namingMode, int writeMode)
try {
    OSKOLogger::LibraryCall call;
    // Logging is off, so the empty format string is never used. setUp still checks the target's
    // state.
    return call.returns(editorTarget<OEditList>(L"", rootPath, targetId, namingMode, writeMode, 5, false, rootPath,
                                                targetId, namingMode, writeMode, 5));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring EdlNRTMetaWriter::getTargetFileName()
try {
    OSKOLogger::LibraryCall call;
    return call.returns(m_target->getTargetId() + L"M01.XML");
}
OSKOLOGGER_HAND_OVER_ON_THROW

void EdlNRTMetaWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto editList = std::dynamic_pointer_cast<OEditList>(m_target);
    // The only rewrite here that runs without log lines; a failure is still thrown with this
    // method's name and line.
    editorStatus("EdlNRTMetaWriter: RewriteEdlNRTMetaFile error",
                 NALOKQE::RewriteEdlNRTMetaFile(m_target->getKestoRootPath(), m_targetId, editList, makeDataBuffer(),
                                                m_target->getNamingMode()),
                 false, __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

// A clip's M02.KLV ---------------------------------------------------------------------------------

std::shared_ptr<UserMetaWriter> UserMetaWriter::create(const std::wstring& rootPath, const std::wstring& clipName,
                                                       _OSKO_NAMING_MODE namingMode)
try {
    OSKOLogger::LibraryCall call;
    // Unlike AliasWriter::create, this does not try to load a file first, so one already present
    // is not reported as an error here.
    return call.returns(editorMade(handOut(new UserMetaWriter()), rootPath, clipName, namingMode, 0, false));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<UserMetaWriter> UserMetaWriter::open(const std::wstring& rootPath, const std::wstring& clipName,
                                                     _OSKO_NAMING_MODE namingMode)
try {
    OSKOLogger::LibraryCall call;
    return call.returns(editorMade(handOut(new UserMetaWriter()), rootPath, clipName, namingMode, 3, true));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::shared_ptr<OBase> UserMetaWriter::getNewOBase(const std::wstring& rootPath, const std::wstring& clipName,
                                                   _OSKO_NAMING_MODE namingMode, int writeMode)
try {
    OSKOLogger::LibraryCall call;
    // The 7 appears only in the log message; OUserMeta's constructor is given no file type.
    return call.returns(editorTarget<OUserMeta>(L"new OUserMeta(%ls)\n", rootPath, clipName, namingMode, writeMode, 7,
                                                true, rootPath, clipName, namingMode, writeMode));
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::wstring UserMetaWriter::getTargetFileName()
try {
    OSKOLogger::LibraryCall call;
    // An id of C0001 gives C0001M02.KLV, beside the M01.XML name that the clip's metadata editor
    // builds.
    return call.returns(m_target->getTargetId() + L"M02.KLV");
}
OSKOLOGGER_HAND_OVER_ON_THROW

void UserMetaWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    const auto data = makeDataBuffer();
    // The target was created as an OUserMeta, so the cast succeeds and adds a second owner for the
    // length of the call.
    const auto userMeta = std::dynamic_pointer_cast<OUserMeta>(m_target);
    const std::wstring& root = m_target->getKestoRootPath();
    EDT_DEBUG(L"NALOKQE::RewriteUserMetaFile(\"%ls\",\"%ls\",%p,DataBuffer(%ls),%d)\n", root.c_str(),
              m_targetId.c_str(), static_cast<const void*>(userMeta.get()), getDataBufferMessage(data).c_str(),
              static_cast<int>(m_target->getNamingMode()));
    editorStatus("UserMetaWriter: RewriteUserMetaFile error",
                 NALOKQE::RewriteUserMetaFile(root, m_targetId, userMeta, data, m_target->getNamingMode()), true,
                 __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

} // namespace OSKOWriter

/*
 * Turns the volume API's file operations into calls on writer objects, one WriterFile class per
 * kind of file. A static create, open or createFile picks the class from the path's type, fills in
 * the shared state and runs the first operation; a failed start drops the object and hands back
 * just the status. Later calls go from a public method through invokeWriterFunction to the
 * matching Impl override, which calls the writer held in m_writer, often through the shared
 * "Through" helpers. Operations a kind does not override end in a not-implemented status. The
 * m_modified flag, set by writes and resizes, decides at close whether an in-memory file is
 * stored.
 */
#include <OSKOCOREAPI/WriterFile.h>

#include <stdexcept>

#include <boost/format.hpp>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/WriterVolume.h>
#include <OSKOWriter/ClipWriter.h>
#include <OSKOWriter/ComponentWriter.h>
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/UserMetaWriter.h>

#include "ApiLog.h"
#include "WriterGuard.h"

// Debug lines of the writer files, located at the operation's full declaration.
#define WRITER_FILE_DEBUG(...)                                                                                     \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, OSKOAPI_WIDEN(__FILE__), __PRETTY_FUNCTION__, __LINE__, \
                         __VA_ARGS__)
// The same, located at the function the caller names (a shared operation logging for its caller).
#define WRITER_FILE_DEBUG_AT(function, ...)                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, OSKOAPI_WIDEN(__FILE__), function, __LINE__, __VA_ARGS__)

namespace {

// Success with nothing cut short. The clip close builds its own status instead, because it has a
// truncation to report.
WriterStatus writerFileOk()
{
    return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
}

// Tells whether the file object survives its creation or opening. An unchanged file counts as
// success; every other status makes create_or_open and createFile give up the object.
bool writerFileKept(const WriterStatus& status)
{
    return status.m_status == WriterStatus::STATUS_OK || status.m_status == WriterStatus::STATUS_OK_UNCHANGED;
}

// The one guard of every writer-file operation. A writer exception whose text is "invalid run-in"
// is logged here rather than at its own location.
template <typename Call>
WriterStatus invokeWriterFunction(Call&& call)
{
    // The macros expand inside this template, so the location passed on is this helper's and not
    // that of the operation in the lambda. The operation's own place shows in the debug lines it
    // writes before calling the writer.
    return runWriterCall(std::forward<Call>(call),
                         WriterGuardLocation{OSKOAPI_WIDEN(__FILE__), __PRETTY_FUNCTION__, __LINE__}, "invalid run-in");
}

// The writer object of a file, which an operation on a file never created or opened lacks.
template <typename Writer>
Writer& writerOf(const std::shared_ptr<Writer>& writer)
{
    // The overrides call this from inside the guarded lambda, so the exception reaches
    // runWriterCall instead of leaving the public method directly.
    if (!writer)
        throw std::logic_error("writer file without a writer");
    // The file keeps ownership; the reference holds as long as m_writer is not reassigned, which
    // covers the single operation it is used for.
    return *writer;
}

// The same check for the volume, which a file refers to by a plain pointer and does not own. It is
// needed while a writer is being created or opened; the later operations here work on m_writer
// alone.
const WriterVolume& volumeOf(const WriterVolume* volume)
{
    if (volume == nullptr)
        throw std::logic_error("writer file without a writer volume");
    return *volume;
}

// Log texts of parameter records.
struct ParamLog {
    // Two digits and a space per byte, so the bytes 0A and FF give "(0A FF )" and a count of zero
    // gives "()". The cast to unsigned makes the format print a number; a byte-sized type would be
    // printed as a character.
    static std::wstring getHexMessage(const std::uint8_t* bytes, std::size_t count)
    {
        std::wstring text = L"(";
        for (std::size_t i = 0; i < count; ++i)
            text += (boost::wformat(L"%02X ") % static_cast<unsigned>(bytes[i])).str();
        return text + L")";
    }
    // Goes through unsigned bytes because plain char may be signed: the byte 80 would otherwise
    // widen to FFFFFF80 and print eight digits instead of two.
    static std::wstring getHexMessage(const char* bytes, std::size_t count)
    {
        return getHexMessage(reinterpret_cast<const std::uint8_t*>(bytes), count);
    }
    // Reads four entries whatever count is given, so the array must have at least four. Modes 1,
    // 1, 0, 0 give "([1][1][0][0])".
    static std::wstring getAudioMessage(const _OSKO_AudioMode* modes, std::size_t /*count*/)
    {
        std::wstring text = L"(";
        for (std::size_t i = 0; i < 4; ++i)
            text += (boost::wformat(L"[%d]") % static_cast<int>(modes[i])).str();
        return text + L")";
    }
    // Builds the parameter text from the inside out: owner, then volume record, then the pair of
    // record and UMID mode. The mode is a separate argument because the record is seen here just
    // as its Volume_Param part.
    static std::wstring getRecordMessage(const Volume_Param& p, _OSKO_UMID_MODE umidMode)
    {
        // The three owner fields are logged as four raw bytes each, so unprintable or unterminated
        // contents cannot upset the log text.
        const std::wstring owner = (boost::wformat(L"(country=%ls organization=%ls user=%ls)") %
                                    getHexMessage(p.ownerInfo[0], 4) % getHexMessage(p.ownerInfo[1], 4) %
                                    getHexMessage(p.ownerInfo[2], 4))
                                       .str();
        // Placeholders and operands pair up by position, so a new field needs both at the same
        // place. By default boost::format throws when their numbers differ, and as this text is
        // built before the writer is created, such a mismatch would make the creation itself fail.
        const std::wstring volume =
            (boost::wformat(L"(namingMode=%d audioMode=%ls tcMode=%d dfndfMode=%d ownerInfo=%ls dataItemMode=%d "
                            L"alignMode=%d recInhMode=%d kestoHdnMode=%d modelName=%ls serialNo=%ls "
                            L"oskoVersion=%ls mixedRecMode=%d)") %
             static_cast<int>(p.namingMode) % getAudioMessage(p.audioMode, 4) % static_cast<int>(p.tcMode) %
             static_cast<int>(p.dfndfMode) % owner % static_cast<int>(p.dataItemMode) % static_cast<int>(p.alignMode) %
             static_cast<int>(p.recInhMode) % static_cast<int>(p.kestoHdnMode) %
             getHexMessage(p.modelName, sizeof p.modelName) % getHexMessage(p.serialNo, sizeof p.serialNo) %
             getHexMessage(p.oskoVersion, sizeof p.oskoVersion) % static_cast<int>(p.mixedRecMode))
                .str();
        return (boost::wformat(L"(volumeParam=%ls umidMode=%ls)") % volume % std::to_wstring(umidMode)).str();
    }
};

// Where a shared operation's lines say they come from: the writer class and the calling override.
struct WriterFileSite {
    // Becomes part of the log format string itself, so it must not contain a percent sign.
    const wchar_t* writerClass;
    // Points at the calling function's own name array, which has static lifetime; nothing is
    // copied or freed.
    const char* function;
};
// Has to be expanded in the override itself. Inside a shared helper, __PRETTY_FUNCTION__ would
// name the helper and the log would lose track of the calling class.
#define WRITER_FILE_SITE(writerClass) WriterFileSite{writerClass, __PRETTY_FUNCTION__}

// Creation of a clip or component writer with the volume's whole parameter record.
template <typename Writer, typename Param>
std::shared_ptr<Writer> createRecordingWriter(const WriterVolume& volume, const FileNameManage& path,
                                              _OSKO_UMID_MODE umidMode, const WriterFileSite& site)
{
    Param param{};
    // Assigning through the base reference copies the volume's common settings and leaves the
    // fields that Param adds as initialised above. The UMID mode follows, so the value chosen for
    // this file is the one that stands.
    static_cast<Volume_Param&>(param) = volume.m_volumeParam;
    param.umidMode = umidMode;
    const std::wstring record = ParamLog::getRecordMessage(param, umidMode);
    // The joined format text is a temporary. Its c_str stays valid because the macro expands to a
    // single call, and the temporary lives until that call has finished.
    WRITER_FILE_DEBUG_AT(site.function,
                         (std::wstring(site.writerClass) + L"::create(\"%ls\", \"%ls\", \"%ls\" )\n").c_str(),
                         volume.m_rootPath.c_str(), path.m_strWriterName.c_str(), record.c_str());
    // If this throws, the caller's assignment to m_writer does not happen, so the file is left
    // without a writer, and the call line above has no SUCCESS line after it.
    std::shared_ptr<Writer> writer = Writer::create(volume.m_rootPath, path.m_strWriterName, param);
    WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS result=%p\n", static_cast<void*>(writer.get()));
    return writer;
}

// The byte operations shared by every writer object, with the writer's class in the lines.
WriterStatus writeThrough(OSKOWriter::GenericReaderWriter& writer, const WriterFileSite& site, const void* data,
                          std::uint32_t length, std::uint32_t* written)
{
    // A caller may pass null for the count. The writer then gets this local instead, so it has a
    // place to store the number and the success line has one to print; the call line still shows
    // the caller's own pointer.
    std::uint32_t none = 0;
    std::uint32_t* out = written ? written : &none;
    WRITER_FILE_DEBUG_AT(site.function, (std::wstring(site.writerClass) + L"::Write(%p,%u,%p)\n").c_str(), data,
                      static_cast<unsigned>(length), static_cast<void*>(written));
    // Failure is expected as an exception. A count below length still ends in STATUS_OK, so a
    // caller who cares about short writes must pass written and compare it.
    writer.Write(data, length, out);
    WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS bytesWritten=%u\n", static_cast<unsigned>(*out));
    return writerFileOk();
}

// Mirrors writeThrough, with the same local standing in for a null count. Any count the writer
// reports, zero or less than length included, comes back as STATUS_OK, so the end of the data
// shows in read and not in the status.
WriterStatus readThrough(OSKOWriter::GenericReaderWriter& writer, const WriterFileSite& site, void* buffer,
                         std::uint32_t length, std::uint32_t* read)
{
    std::uint32_t none = 0;
    std::uint32_t* out = read ? read : &none;
    WRITER_FILE_DEBUG_AT(site.function, (std::wstring(site.writerClass) + L"::Read(%p,%u,%p)\n").c_str(), buffer,
                      static_cast<unsigned>(length), static_cast<void*>(read));
    writer.Read(buffer, length, out);
    WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS bytesRead=%u\n", static_cast<unsigned>(*out));
    return writerFileOk();
}

// The offset is signed and is handed on with whence unchanged, so range checks are left to the
// writer. The resulting position is logged even when the caller passes null and does not want it.
WriterStatus seekThrough(OSKOWriter::GenericReaderWriter& writer, const WriterFileSite& site, std::int64_t offset,
                         std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
{
    std::int64_t none = 0;
    std::int64_t* out = newPosition ? newPosition : &none;
    WRITER_FILE_DEBUG_AT(site.function, (std::wstring(site.writerClass) + L"::Seek(%lld,%p,%d)\n").c_str(),
                         static_cast<long long>(offset),
                      static_cast<void*>(newPosition), static_cast<int>(whence));
    writer.Seek(offset, out, whence);
    WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS newPosition=%lld\n", static_cast<long long>(*out));
    return writerFileOk();
}

// Writer is taken as const where it offers a const size and type (clip, component, user data).
template <typename Writer>
WriterStatus sizeThrough(Writer& writer, const WriterFileSite& site, std::int64_t* size)
{
    WRITER_FILE_DEBUG_AT(site.function, (std::wstring(site.writerClass) + L"::GetFileSize()\n").c_str());
    // Taken into a local first, so that a null size is allowed and the log line needs no second
    // query.
    const std::int64_t value = writer.GetFileSize();
    if (size)
        *size = value;
    WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS fileSize=%lld\n", static_cast<long long>(value));
    return writerFileOk();
}

// The success format is a parameter because user data files word that line differently from clips
// and components. It must hold exactly one integer placeholder, since the type is the one value
// passed with it.
template <typename Writer>
WriterStatus typeThrough(const Writer& writer, const WriterFileSite& site, const wchar_t* successFormat,
                         OSKOWriter::OSKO_FileType* type)
{
    WRITER_FILE_DEBUG_AT(site.function, (std::wstring(site.writerClass) + L"::GetFileType()\n").c_str());
    const auto value = static_cast<OSKOWriter::OSKO_FileType>(writer.GetFileType());
    if (type)
        *type = value;
    WRITER_FILE_DEBUG_AT(site.function, successFormat, static_cast<int>(value));
    return writerFileOk();
}

// Close of an in-memory file: stored only when written to or resized.
WriterStatus closeInMemory(OSKOWriter::XMLReaderWriter& writer, const WriterFileSite& site, bool modified)
{
    WRITER_FILE_DEBUG_AT(site.function, (std::wstring(site.writerClass) + L"::Close()\n").c_str());
    // Without a write or resize the writer's Close is skipped altogether. A file that is created
    // and closed at once therefore ends here with STATUS_OK_UNCHANGED, which callers must treat as
    // success, as writerFileKept does.
    if (!modified) {
        WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS(No modify)\n");
        return WriterStatus(WriterStatus::STATUS_OK_UNCHANGED, OSKO_TRUNCATE_NONE);
    }
    writer.Close();
    WRITER_FILE_DEBUG_AT(site.function, L"SUCCESS\n");
    return writerFileOk();
}

} // namespace

// WriterFile

WriterFile::WriterFile() : m_umidMode(1), m_volume(nullptr), m_modified(false) {}

// Runs no closeImpl. Whoever wants an in-memory file's changes stored has to call close before
// letting the object go.
WriterFile::~WriterFile() = default;

// Gives an object that has no writer yet; create, open or createFileImpl must succeed before other
// operations can work. A null result means that the type has no writer file, which callers turn
// into STATUS_NOT_IMPLEMENTED.
std::unique_ptr<WriterFile> WriterFile::factory(const FileNameManage& path)
{
    switch (path.m_type) {
    case FileNameManage::TYPE_ALIAS: return std::unique_ptr<WriterFile>(new WriterAliasFile);
    case FileNameManage::TYPE_DISCMETA: return std::unique_ptr<WriterFile>(new WriterDiscMetaFile);
    case FileNameManage::TYPE_CLIP: return std::unique_ptr<WriterFile>(new WriterClipFile);
    case FileNameManage::TYPE_CLIP_NRTMETA: return std::unique_ptr<WriterFile>(new WriterClipNRTMetaFile);
    case FileNameManage::TYPE_CLIP_USERMETA: return std::unique_ptr<WriterFile>(new WriterUserMetaFile);
    case FileNameManage::TYPE_COMPONENT: return std::unique_ptr<WriterFile>(new WriterComponentFile);
    case FileNameManage::TYPE_EDITLIST: return std::unique_ptr<WriterFile>(new WriterEditlistFile);
    case FileNameManage::TYPE_EDITLIST_NRTMETA: return std::unique_ptr<WriterFile>(new WriterEdlNRTMetaFile);
    // Both types share one class; createFileImpl tells them apart again from the path's type and
    // passes the difference to the writer.
    case FileNameManage::TYPE_USERDATA:
    case FileNameManage::TYPE_GENERAL: return std::unique_ptr<WriterFile>(new WriterUserDataFile);
    default: return nullptr;
    }
}

WriterFileResult WriterFile::create(WriterVolume* volume, const FileNameManage& path, _OSKO_UMID_MODE umidMode)
{
    return create_or_open(volume, path, umidMode, true);
}

WriterFileResult WriterFile::open(WriterVolume* volume, const FileNameManage& path, _OSKO_UMID_MODE umidMode)
{
    return create_or_open(volume, path, umidMode, false);
}

// Common body of the static create and open. The result holds either a usable file with a success
// status or a null file with the status that explains why.
WriterFileResult WriterFile::create_or_open(WriterVolume* volume, const FileNameManage& path,
                                            _OSKO_UMID_MODE umidMode, bool create)
{
    std::unique_ptr<WriterFile> file = factory(path);
    if (!file)
        return {nullptr, WriterStatus(WriterStatus::STATUS_NOT_IMPLEMENTED, OSKO_TRUNCATE_NONE)};
    // Mode and volume must be in place before the next step, because the createImpl and openImpl
    // overrides read them; without the volume, volumeOf would throw.
    file->m_umidMode = umidMode;
    file->m_volume = volume;
    // These are the member overloads taking just a path, which run the kind's createImpl or
    // openImpl under the guard. They are not the static functions of the same names.
    WriterStatus status = create ? file->create(path) : file->open(path);
    if (!writerFileKept(status))
        file.reset();
    return {std::move(file), status};
}

// Way in for user data and general files, which take access, share and disposition values instead
// of a plain create or open. Other kinds, a clip for example, get their object from factory, but
// the inherited createFileImpl answers not implemented and the object is dropped. The UMID mode
// keeps its constructor value, as this path does not use it.
WriterFileResult WriterFile::createFile(WriterVolume* volume, const FileNameManage& path, std::uint32_t access,
                                        std::uint32_t share, const void* security, std::uint32_t disposition,
                                        std::uint32_t flags, const void* templateFile)
{
    std::unique_ptr<WriterFile> file = factory(path);
    if (!file)
        return {nullptr, WriterStatus(WriterStatus::STATUS_NOT_IMPLEMENTED, OSKO_TRUNCATE_NONE)};
    file->m_volume = volume;
    WriterFile* target = file.get();
    // Guarded right here, since createFileImpl has no public member wrapper of its own as
    // createImpl and openImpl have.
    WriterStatus status = invokeWriterFunction([&] {
        return target->createFileImpl(path, access, share, security, disposition, flags, templateFile);
    });
    if (!writerFileKept(status))
        file.reset();
    return {std::move(file), status};
}

// Reports an unsupported operation as a status and not as an exception, so the guard has nothing
// to translate. The debug line names this function, not the operation that was asked for.
WriterStatus WriterFile::returnNoImplement()
{
    WRITER_FILE_DEBUG(L"ERROR_NOIMPLEMENT\n");
    return WriterStatus(WriterStatus::STATUS_NOT_IMPLEMENTED, OSKO_TRUNCATE_NONE);
}

// Leaves m_writer and m_modified as they are, so a second close would run the kind's closeImpl
// again. Close a file once, then let the object go.
WriterStatus WriterFile::close()
{
    return invokeWriterFunction([&] { return closeImpl(); });
}

WriterStatus WriterFile::getClipId(std::wstring& id)
{
    return invokeWriterFunction([&] { return getClipIdImpl(id); });
}

WriterStatus WriterFile::getFileSize(std::int64_t* size)
{
    return invokeWriterFunction([&] { return getFileSizeImpl(size); });
}

WriterStatus WriterFile::getFileType(OSKOWriter::OSKO_FileType* type)
{
    return invokeWriterFunction([&] { return getFileTypeImpl(type); });
}

WriterStatus WriterFile::readFile(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    return invokeWriterFunction([&] { return readFileImpl(buffer, length, read); });
}

WriterStatus WriterFile::setFileSize(std::int64_t size)
{
    // Set before the attempt, so a resize that fails still counts as a change and a later close of
    // an in-memory file stores it.
    m_modified = true;
    return invokeWriterFunction([&] { return setFileSizeImpl(size); });
}

// Does not touch m_modified: moving the position changes no content, so a file that was just read
// and searched still closes as unchanged.
WriterStatus WriterFile::setFilePointer(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
{
    return invokeWriterFunction([&] { return setFilePointerImpl(offset, newPosition, whence); });
}

WriterStatus WriterFile::writeFile(const void* data, std::uint32_t length, std::uint32_t* written)
{
    // Marked ahead of the call whatever its outcome, and also for a length of zero. Kinds that
    // close without looking at the flag, such as clips and user data, are not affected by it.
    m_modified = true;
    return invokeWriterFunction([&] { return writeFileImpl(data, length, written); });
}

// Leaves m_modified alone. The kind that implements this, user data, closes its writer whether or
// not the flag is set.
WriterStatus WriterFile::setEndOfFile()
{
    return invokeWriterFunction([&] { return setEndOfFileImpl(); });
}

WriterStatus WriterFile::setFileTime(std::int64_t creation, std::int64_t access, std::int64_t write)
{
    return invokeWriterFunction([&] { return setFileTimeImpl(creation, access, write); });
}

WriterStatus WriterFile::create(const FileNameManage& path)
{
    return invokeWriterFunction([&] { return createImpl(path); });
}

WriterStatus WriterFile::open(const FileNameManage& path)
{
    return invokeWriterFunction([&] { return openImpl(path); });
}

// From here on, the defaults for what a kind does not support. A kind gains an operation by
// overriding its Impl method; reading a clip, for instance, finds no override and comes back as
// STATUS_NOT_IMPLEMENTED, with the file still usable.
WriterStatus WriterFile::createFileImpl(const FileNameManage&, std::uint32_t, std::uint32_t, const void*,
                                        std::uint32_t, std::uint32_t, const void*)
{
    return returnNoImplement();
}
WriterStatus WriterFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterFile::closeImpl() { return returnNoImplement(); }
WriterStatus WriterFile::getClipIdImpl(std::wstring&) { return returnNoImplement(); }
WriterStatus WriterFile::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterFile::getFileTypeImpl(OSKOWriter::OSKO_FileType*) { return returnNoImplement(); }
WriterStatus WriterFile::readFileImpl(void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterFile::setFileSizeImpl(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterFile::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence)
{
    return returnNoImplement();
}
WriterStatus WriterFile::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterFile::setEndOfFileImpl() { return returnNoImplement(); }
WriterStatus WriterFile::setFileTimeImpl(std::int64_t, std::int64_t, std::int64_t) { return returnNoImplement(); }

// WriterXMLReaderWriter

WriterStatus WriterXMLReaderWriter::closeImpl()
{
    // The flag comes from the base class, where writeFile and setFileSize set it before their Impl
    // methods run. The log names the common writer class, not the kind of file.
    return closeInMemory(writerOf(m_writer), WRITER_FILE_SITE(L"XMLReaderWriter"), m_modified);
}

WriterStatus WriterXMLReaderWriter::getFileSizeImpl(std::int64_t* size)
{
    return sizeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"XMLReaderWriter"), size);
}

WriterStatus WriterXMLReaderWriter::readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    return readThrough(writerOf(m_writer), WRITER_FILE_SITE(L"XMLReaderWriter"), buffer, length, read);
}

WriterStatus WriterXMLReaderWriter::setFileSizeImpl(std::int64_t size)
{
    WRITER_FILE_DEBUG(L"XMLReaderWriter::SetFileSize(%lld)\n", static_cast<long long>(size));
    // The public setFileSize has already set m_modified, so the new size is stored at close even
    // if nothing is written afterwards.
    writerOf(m_writer).SetFileSize(size);
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    return writerFileOk();
}

WriterStatus WriterXMLReaderWriter::setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                                       OSKOCORE::OSKO_Whence whence)
{
    return seekThrough(writerOf(m_writer), WRITER_FILE_SITE(L"XMLReaderWriter"), offset, newPosition, whence);
}

WriterStatus WriterXMLReaderWriter::writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written)
{
    return writeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"XMLReaderWriter"), data, length, written);
}

// The management files

WriterStatus WriterAliasFile::createImpl(const FileNameManage&)
{
    // The path is ignored: this file is found from the volume's root alone. The same holds for
    // opening it and for the disc metadata.
    const std::wstring& root = volumeOf(m_volume).m_rootPath;
    WRITER_FILE_DEBUG(L"AliasWriter::create(\"%ls\")\n", root.c_str());
    m_writer = OSKOWriter::AliasWriter::create(root);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterAliasFile::openImpl(const FileNameManage&)
{
    const std::wstring& root = volumeOf(m_volume).m_rootPath;
    WRITER_FILE_DEBUG(L"AliasWriter::open(\"%ls\")\n", root.c_str());
    m_writer = OSKOWriter::AliasWriter::open(root);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterDiscMetaFile::createImpl(const FileNameManage&)
{
    const std::wstring& root = volumeOf(m_volume).m_rootPath;
    WRITER_FILE_DEBUG(L"DiscMetaWriter::create(\"%ls\")\n", root.c_str());
    // Creating and opening both go through the writer's open and differ in the flag, false here
    // and true in openImpl. The log line still says create, which keeps the two apart in a trace.
    m_writer = OSKOWriter::DiscMetaWriter::open(root, false);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterDiscMetaFile::openImpl(const FileNameManage&)
{
    const std::wstring& root = volumeOf(m_volume).m_rootPath;
    WRITER_FILE_DEBUG(L"DiscMetaWriter::open(\"%ls\")\n", root.c_str());
    m_writer = OSKOWriter::DiscMetaWriter::open(root, true);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

// This kind has an open but no createImpl, so asking to create one gives STATUS_NOT_IMPLEMENTED.
// The naming mode comes from the volume, so it is the same for all files opened through that
// volume's current settings.
WriterStatus WriterClipNRTMetaFile::openImpl(const FileNameManage& path)
{
    const WriterVolume& volume = volumeOf(m_volume);
    WRITER_FILE_DEBUG(L"ClipNRTMetaWriter::open(\"%ls\", \"%ls\", %d )\n", volume.m_rootPath.c_str(),
                      path.m_strWriterName.c_str(), static_cast<int>(volume.m_volumeParam.namingMode));
    m_writer = OSKOWriter::ClipNRTMetaWriter::open(volume.m_rootPath, path.m_strWriterName,
                                                   volume.m_volumeParam.namingMode);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterEditlistFile::createImpl(const FileNameManage& path)
{
    const WriterVolume& volume = volumeOf(m_volume);
    WRITER_FILE_DEBUG(L"EditlistWriter::create(\"%ls\", \"%ls\", %d, %d )\n", volume.m_rootPath.c_str(),
                      path.m_strWriterName.c_str(), static_cast<int>(volume.m_volumeParam.namingMode),
                      static_cast<int>(m_umidMode));
    // Uses the UMID mode that create_or_open stored in the file beforehand, next to the volume's
    // naming mode. Opening passes the same two values.
    m_writer = OSKOWriter::EditlistWriter::create(volume.m_rootPath, path.m_strWriterName,
                                                  volume.m_volumeParam.namingMode, m_umidMode);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterEditlistFile::openImpl(const FileNameManage& path)
{
    const WriterVolume& volume = volumeOf(m_volume);
    WRITER_FILE_DEBUG(L"EditlistWriter::open(\"%ls\", \"%ls\", %d, %d )\n", volume.m_rootPath.c_str(),
                      path.m_strWriterName.c_str(), static_cast<int>(volume.m_volumeParam.namingMode),
                      static_cast<int>(m_umidMode));
    m_writer = OSKOWriter::EditlistWriter::open(volume.m_rootPath, path.m_strWriterName,
                                                volume.m_volumeParam.namingMode, m_umidMode);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

// Like the clip's NRT metadata, it can be opened but not created through this class, and it passes
// no UMID mode.
WriterStatus WriterEdlNRTMetaFile::openImpl(const FileNameManage& path)
{
    const WriterVolume& volume = volumeOf(m_volume);
    WRITER_FILE_DEBUG(L"EdlNRTMetaWriter::open(\"%ls\", \"%ls\", %d )\n", volume.m_rootPath.c_str(),
                      path.m_strWriterName.c_str(), static_cast<int>(volume.m_volumeParam.namingMode));
    m_writer = OSKOWriter::EdlNRTMetaWriter::open(volume.m_rootPath, path.m_strWriterName,
                                                  volume.m_volumeParam.namingMode);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

// WriterClipFile

WriterStatus WriterClipFile::createImpl(const FileNameManage& path)
{
    // The clip has no openImpl, so this is its one way to a writer; a plain open answers not
    // implemented. The helper hands over the whole volume record, where the metadata files take
    // just the naming mode.
    m_writer = createRecordingWriter<OSKOWriter::ClipWriter, _Clip_Param>(volumeOf(m_volume), path, m_umidMode,
                                                                           WRITER_FILE_SITE(L"ClipWriter"));
    return writerFileOk();
}

WriterStatus WriterClipFile::closeImpl()
{
    // Must be a named object: it lasts until the function returns, so it covers the writer's Close
    // and is also destroyed if that throws. An unnamed temporary would be gone before Close runs.
    DebugModeChanger quiet;
    OSKO_TRUNCATE_STATUS truncation = OSKO_TRUNCATE_NONE;
    WRITER_FILE_DEBUG(L"ClipWriter::Close()\n");
    // Called whether or not anything was written, unlike the in-memory files. Close reports a
    // shortened recording through its argument, which starts as none.
    writerOf(m_writer).Close(truncation);
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    // A truncated clip still closes with STATUS_OK. Callers have to look at the truncation value
    // as well as the status to learn that the recording was cut short.
    return WriterStatus(WriterStatus::STATUS_OK, truncation);
}

WriterStatus WriterClipFile::getClipIdImpl(std::wstring& id)
{
    WRITER_FILE_DEBUG(L"ClipWriter::GetClipId()\n");
    // Assigned after the writer has answered, so id keeps its old value if the call throws.
    id = writerOf(m_writer).GetClipId();
    WRITER_FILE_DEBUG(L"SUCCESS clipid=%ls\n", id.c_str());
    return writerFileOk();
}

WriterStatus WriterClipFile::getFileSizeImpl(std::int64_t* size)
{
    // The cast makes the template deduce a const writer and so select the const GetFileSize.
    return sizeThrough(static_cast<const OSKOWriter::ClipWriter&>(writerOf(m_writer)), WRITER_FILE_SITE(L"ClipWriter"),
                       size);
}

WriterStatus WriterClipFile::getFileTypeImpl(OSKOWriter::OSKO_FileType* type)
{
    return typeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"ClipWriter"), L"SUCCESS fileType=%d\n", type);
}

WriterStatus WriterClipFile::setFileSizeImpl(std::int64_t size)
{
    WRITER_FILE_DEBUG(L"ClipWriter::SetFileSize(%lld)\n", static_cast<long long>(size));
    writerOf(m_writer).SetFileSize(size);
    return writerFileOk();
}

WriterStatus WriterClipFile::setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                                OSKOCORE::OSKO_Whence whence)
{
    return seekThrough(writerOf(m_writer), WRITER_FILE_SITE(L"ClipWriter"), offset, newPosition, whence);
}

WriterStatus WriterClipFile::writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written)
{
    return writeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"ClipWriter"), data, length, written);
}

// WriterComponentFile

WriterStatus WriterComponentFile::createImpl(const FileNameManage& path)
{
    // Follows the clip's creation with the component's own writer and parameter types. Here too
    // there is no openImpl, so components are created but not opened through this class.
    m_writer = createRecordingWriter<OSKOWriter::ComponentWriter, _Component_Param>(
        volumeOf(m_volume), path, m_umidMode, WRITER_FILE_SITE(L"ComponentWriter"));
    return writerFileOk();
}

WriterStatus WriterComponentFile::closeImpl()
{
    DebugModeChanger quiet;
    WRITER_FILE_DEBUG(L"ComponentWriter::Close()\n");
    // This Close takes no truncation argument, so a component's close reports none, while a clip's
    // may report a value.
    writerOf(m_writer).Close();
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    return writerFileOk();
}

WriterStatus WriterComponentFile::getFileSizeImpl(std::int64_t* size)
{
    return sizeThrough(static_cast<const OSKOWriter::ComponentWriter&>(writerOf(m_writer)),
                       WRITER_FILE_SITE(L"ComponentWriter"),
                       size);
}

WriterStatus WriterComponentFile::getFileTypeImpl(OSKOWriter::OSKO_FileType* type)
{
    return typeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"ComponentWriter"), L"SUCCESS fileType=%d\n", type);
}

WriterStatus WriterComponentFile::setFileSizeImpl(std::int64_t size)
{
    WRITER_FILE_DEBUG(L"ComponentWriter::SetFileSize(%lld)\n", static_cast<long long>(size));
    writerOf(m_writer).SetFileSize(size);
    return writerFileOk();
}

WriterStatus WriterComponentFile::setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                                     OSKOCORE::OSKO_Whence whence)
{
    return seekThrough(writerOf(m_writer), WRITER_FILE_SITE(L"ComponentWriter"), offset, newPosition, whence);
}

WriterStatus WriterComponentFile::writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written)
{
    return writeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"ComponentWriter"), data, length, written);
}

// WriterUserMetaFile

WriterStatus WriterUserMetaFile::createImpl(const FileNameManage& path)
{
    const WriterVolume& volume = volumeOf(m_volume);
    WRITER_FILE_DEBUG(L"UserMetaWriter::create(\"%ls\", \"%ls\", %d )\n", volume.m_rootPath.c_str(),
                      path.m_strWriterName.c_str(), static_cast<int>(volume.m_volumeParam.namingMode));
    // Takes the naming mode from the volume but no UMID mode, so the mode given to the static
    // create has no effect on this kind.
    m_writer = OSKOWriter::UserMetaWriter::create(volume.m_rootPath, path.m_strWriterName,
                                                  volume.m_volumeParam.namingMode);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterUserMetaFile::openImpl(const FileNameManage& path)
{
    const WriterVolume& volume = volumeOf(m_volume);
    WRITER_FILE_DEBUG(L"UserMetaWriter::open(\"%ls\", \"%ls\", %d )\n", volume.m_rootPath.c_str(),
                      path.m_strWriterName.c_str(), static_cast<int>(volume.m_volumeParam.namingMode));
    m_writer = OSKOWriter::UserMetaWriter::open(volume.m_rootPath, path.m_strWriterName,
                                                volume.m_volumeParam.namingMode);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

// This class has its own overrides, so its log lines carry the UserMetaWriter name, yet it follows
// the same rule as the other in-memory files: without a write or resize, closing gives
// STATUS_OK_UNCHANGED and leaves the writer's Close uncalled.
WriterStatus WriterUserMetaFile::closeImpl()
{
    return closeInMemory(writerOf(m_writer), WRITER_FILE_SITE(L"UserMetaWriter"), m_modified);
}

WriterStatus WriterUserMetaFile::getFileSizeImpl(std::int64_t* size)
{
    return sizeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserMetaWriter"), size);
}

WriterStatus WriterUserMetaFile::readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    return readThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserMetaWriter"), buffer, length, read);
}

WriterStatus WriterUserMetaFile::setFileSizeImpl(std::int64_t size)
{
    WRITER_FILE_DEBUG(L"UserMetaWriter::SetFileSize()\n");
    writerOf(m_writer).SetFileSize(size);
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    return writerFileOk();
}

WriterStatus WriterUserMetaFile::setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                                    OSKOCORE::OSKO_Whence whence)
{
    return seekThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserMetaWriter"), offset, newPosition, whence);
}

WriterStatus WriterUserMetaFile::writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written)
{
    return writeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserMetaWriter"), data, length, written);
}

// WriterUserDataFile

WriterStatus WriterUserDataFile::createFileImpl(const FileNameManage& path, std::uint32_t access, std::uint32_t share,
                                                const void* security, std::uint32_t disposition, std::uint32_t flags,
                                                const void* templateFile)
{
    // The factory creates this class for just these two types; the check keeps the rule if
    // createFileImpl is reached with another path, and it comes before the volume is used.
    if (path.m_type != FileNameManage::TYPE_USERDATA && path.m_type != FileNameManage::TYPE_GENERAL)
        return returnNoImplement();
    const std::wstring& root = volumeOf(m_volume).m_rootPath;
    const bool isGeneral = path.m_type == FileNameManage::TYPE_GENERAL;
    WRITER_FILE_DEBUG(L"UserDataWriter::createFile(\"%ls\", \"%ls\", 0x%08X, 0x%08X, %p, 0x%08X, 0x%08X, %p, %d )\n",
                      root.c_str(), path.m_strWriterName.c_str(), static_cast<unsigned>(access),
                      static_cast<unsigned>(share), security, static_cast<unsigned>(disposition),
                      static_cast<unsigned>(flags), templateFile, static_cast<int>(isGeneral));
    // Access, share, disposition and flags are passed on uninterpreted, so their meaning and any
    // conflict between them are settled by the writer. A refusal has to arrive as an exception;
    // otherwise the file is reported as created.
    m_writer = OSKOWriter::UserDataWriter::createFile(root, path.m_strWriterName, access, share, security, disposition,
                                                      flags, templateFile, isGeneral);
    WRITER_FILE_DEBUG(L"SUCCESS result=%p\n", static_cast<void*>(m_writer.get()));
    return writerFileOk();
}

WriterStatus WriterUserDataFile::closeImpl()
{
    WRITER_FILE_DEBUG(L"UserDataWriter::Close()\n");
    // Closed without regard to m_modified, so a file that was only read also goes through the
    // writer's Close and ends in STATUS_OK, not in the unchanged status.
    writerOf(m_writer).Close();
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    return writerFileOk();
}

WriterStatus WriterUserDataFile::getFileSizeImpl(std::int64_t* size)
{
    return sizeThrough(static_cast<const OSKOWriter::UserDataWriter&>(writerOf(m_writer)),
                       WRITER_FILE_SITE(L"UserDataWriter"), size);
}

WriterStatus WriterUserDataFile::getFileTypeImpl(OSKOWriter::OSKO_FileType* type)
{
    return typeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserDataWriter"), L"SUCCESS GetFileType=%d\n", type);
}

// User data can be read as well as written through the same object, whereas clips and components
// offer no read here.
WriterStatus WriterUserDataFile::readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    return readThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserDataWriter"), buffer, length, read);
}

WriterStatus WriterUserDataFile::setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                                    OSKOCORE::OSKO_Whence whence)
{
    return seekThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserDataWriter"), offset, newPosition, whence);
}

WriterStatus WriterUserDataFile::writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written)
{
    return writeThrough(writerOf(m_writer), WRITER_FILE_SITE(L"UserDataWriter"), data, length, written);
}

WriterStatus WriterUserDataFile::setEndOfFileImpl()
{
    WRITER_FILE_DEBUG(L"UserDataWriter::SetEndOfFile()\n");
    // Takes no size: user data has no setFileSizeImpl, so a size request is answered as not
    // implemented and this call is the one way to set the file's end through this class.
    writerOf(m_writer).SetEndOfFile();
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    return writerFileOk();
}

// The three times go to the writer as plain 64-bit numbers in the order creation, access, write.
// Nothing is converted or checked here, so a caller must supply them in the form the writer takes.
WriterStatus WriterUserDataFile::setFileTimeImpl(std::int64_t creation, std::int64_t access, std::int64_t write)
{
    WRITER_FILE_DEBUG(L"UserDataWriter::setFileTime(%lld, %lld, %lld)\n", static_cast<long long>(creation),
                      static_cast<long long>(access), static_cast<long long>(write));
    writerOf(m_writer).SetFileTime(creation, access, write);
    WRITER_FILE_DEBUG(L"SUCCESS\n");
    return writerFileOk();
}

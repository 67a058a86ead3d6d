// (interface stubs)
#include <OSKOCOREAPI/WriterFile.h>

#include <OSKOCOREAPI/WriterVolume.h>

std::unique_ptr<WriterFile> WriterFile::factory(const FileNameManage&) { return nullptr; }
WriterFileResult WriterFile::create(WriterVolume* v, const FileNameManage& p, _OSKO_UMID_MODE u) { return create_or_open(v, p, u, true); }
WriterFileResult WriterFile::open(WriterVolume* v, const FileNameManage& p, _OSKO_UMID_MODE u) { return create_or_open(v, p, u, false); }
WriterFileResult WriterFile::create_or_open(WriterVolume*, const FileNameManage&, _OSKO_UMID_MODE, bool) { return {nullptr, returnNoImplement()}; }
WriterFileResult WriterFile::createFile(WriterVolume*, const FileNameManage&, std::uint32_t, std::uint32_t, const void*, std::uint32_t, std::uint32_t, const void*) { return {nullptr, returnNoImplement()}; }
WriterFile::WriterFile() : m_umidMode(1), m_volume(nullptr), m_modified(false) {}
WriterFile::~WriterFile() = default;
WriterStatus WriterFile::close() { return returnNoImplement(); }
WriterStatus WriterFile::getClipId(std::wstring&) { return returnNoImplement(); }
WriterStatus WriterFile::getFileSize(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterFile::getFileType(OSKOWriter::OSKO_FileType*) { return returnNoImplement(); }
WriterStatus WriterFile::readFile(void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterFile::setFileSize(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterFile::setFilePointer(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterFile::writeFile(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterFile::setEndOfFile() { return returnNoImplement(); }
WriterStatus WriterFile::setFileTime(std::int64_t, std::int64_t, std::int64_t) { return returnNoImplement(); }
WriterStatus WriterFile::create(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterFile::open(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterFile::createFileImpl(const FileNameManage&, std::uint32_t, std::uint32_t, const void*, std::uint32_t, std::uint32_t, const void*) { return returnNoImplement(); }
WriterStatus WriterFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterFile::closeImpl() { return returnNoImplement(); }
WriterStatus WriterFile::getClipIdImpl(std::wstring&) { return returnNoImplement(); }
WriterStatus WriterFile::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterFile::getFileTypeImpl(OSKOWriter::OSKO_FileType*) { return returnNoImplement(); }
WriterStatus WriterFile::readFileImpl(void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterFile::setFileSizeImpl(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterFile::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterFile::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterFile::setEndOfFileImpl() { return returnNoImplement(); }
WriterStatus WriterFile::setFileTimeImpl(std::int64_t, std::int64_t, std::int64_t) { return returnNoImplement(); }
WriterStatus WriterXMLReaderWriter::closeImpl() { return returnNoImplement(); }
WriterStatus WriterXMLReaderWriter::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterXMLReaderWriter::readFileImpl(void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterXMLReaderWriter::setFileSizeImpl(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterXMLReaderWriter::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterXMLReaderWriter::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterAliasFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterAliasFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterDiscMetaFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterDiscMetaFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterClipNRTMetaFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterEditlistFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterEditlistFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterEdlNRTMetaFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterClipFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterClipFile::closeImpl() { return returnNoImplement(); }
WriterStatus WriterClipFile::getClipIdImpl(std::wstring&) { return returnNoImplement(); }
WriterStatus WriterClipFile::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterClipFile::getFileTypeImpl(OSKOWriter::OSKO_FileType*) { return returnNoImplement(); }
WriterStatus WriterClipFile::setFileSizeImpl(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterClipFile::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterClipFile::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterComponentFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterComponentFile::closeImpl() { return returnNoImplement(); }
WriterStatus WriterComponentFile::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterComponentFile::getFileTypeImpl(OSKOWriter::OSKO_FileType*) { return returnNoImplement(); }
WriterStatus WriterComponentFile::setFileSizeImpl(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterComponentFile::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterComponentFile::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::createImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::openImpl(const FileNameManage&) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::closeImpl() { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::readFileImpl(void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::setFileSizeImpl(std::int64_t) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterUserMetaFile::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::createFileImpl(const FileNameManage&, std::uint32_t, std::uint32_t, const void*, std::uint32_t, std::uint32_t, const void*) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::closeImpl() { return returnNoImplement(); }
WriterStatus WriterUserDataFile::getFileSizeImpl(std::int64_t*) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::getFileTypeImpl(OSKOWriter::OSKO_FileType*) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::readFileImpl(void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::setFilePointerImpl(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::writeFileImpl(const void*, std::uint32_t, std::uint32_t*) { return returnNoImplement(); }
WriterStatus WriterUserDataFile::setEndOfFileImpl() { return returnNoImplement(); }
WriterStatus WriterUserDataFile::setFileTimeImpl(std::int64_t, std::int64_t, std::int64_t) { return returnNoImplement(); }

// (interface stubs)
#include <OSKOCOREAPI/WriterVolume.h>

#include <OSKOCOREAPI/RealReaderWriter.h>

std::string Util::path2volume(const char* path) { return OSKOCORE::RealReaderWriterRR::path2volume(path ? path : ""); }

std::pair<std::unique_ptr<WriterVolume>, WriterStatus> WriterVolume::create(const std::wstring&, const Volume_Param&,
                                                                            Media_Param_&, OSKOWriter::OSKOCacheReader*)
{
    return {nullptr, WriterStatus(-3101L)};
}
WriterVolume::WriterVolume(const std::wstring& rootPath, const Volume_Param& param) : m_rootPath(rootPath), m_volumeParam(param) {}
WriterVolume::~WriterVolume() = default;
WriterStatus WriterVolume::CreateVolume(Media_Param_&, OSKOWriter::OSKOCacheReader*) { return WriterStatus(-3101L); }
void WriterVolume::CreateVolumeEnd() {}
void WriterVolume::close() {}
bool WriterVolume::registerPrivilegedProcess() { return false; }
WriterStatus WriterVolume::checkVolume() { return WriterStatus(-2L); }
WriterVolume::INDEX_STATUS WriterVolume::checkKestoFile(const Volume_Param&, std::string&) { return INDEX_BROKEN; }
WriterStatus WriterVolume::deleteFile(const FileNameManage&) { return WriterStatus(-2L); }
WriterStatus WriterVolume::moveFile(const FileNameManage&, const FileNameManage&) { return WriterStatus(-2L); }
WriterStatus WriterVolume::moveFileEx(const FileNameManage&, const FileNameManage&, std::uint32_t) { return WriterStatus(-2L); }
WriterStatus WriterVolume::lockFile(const FileNameManage&, bool) { return WriterStatus(-2L); }
WriterStatus WriterVolume::setVolumeLabel(const std::wstring&) { return WriterStatus(-2L); }
WriterStatus WriterVolume::createDirectory(const FileNameManage&, const void*) { return WriterStatus(-2L); }
WriterStatus WriterVolume::removeDirectory(const FileNameManage&) { return WriterStatus(-2L); }
WriterStatus WriterVolume::setFileAttributes(const FileNameManage&, OSKO_FileAttributes) { return WriterStatus(-2L); }
WriterStatus WriterVolume::flushVolume() { return WriterStatus(-2L); }
bool WriterVolume::parseDiscmeta(const char*, int, const std::string&, bool&) { return false; }
bool WriterVolume::checkCmptrFolder(bool& created) { created = false; return false; }

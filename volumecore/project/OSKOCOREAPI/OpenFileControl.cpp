// The open-file table of the volume API.
#include <OSKOCOREAPI/OpenFileControl.h>

#include <OSKOCOREAPI/HandleStruct.h>

OpenFileControl::OpenFileStruct::OpenFileStruct(FileNameManage::FileType kind, bool arbitraryNaming)
    : m_name(std::make_shared<FileNameManage>(kind, arbitraryNaming)) {}
OpenFileControl::OpenFileStruct::OpenFileStruct(std::shared_ptr<FileNameManage> name) : m_name(std::move(name)) {}
bool OpenFileControl::OpenFileStruct::operator==(const FileNameManage& name) const { return m_name->m_strID == name.m_strID; }
void OpenFileControl::OpenFileStruct::increment(OpenType, HandleStruct*) {}
bool OpenFileControl::OpenFileStruct::decrement(OpenType, HandleStruct*) { return false; }
HandleStruct* OpenFileControl::OpenFileStruct::getHandle(OpenType, const FileNameManage&) { return nullptr; }
bool OpenFileControl::OpenFileStruct::checkSharedRead(std::vector<HandleStruct*>&) const { return false; }

OpenFileControl::HashTabel::HashTabel(unsigned long count, unsigned mask, HashFunction hash)
    : m_hash(hash), m_buckets(new OpenFileStruct*[count]()), m_mask(mask), m_count(count) {}
OpenFileControl::HashTabel::~HashTabel() {}
bool OpenFileControl::HashTabel::findList(const FileNameManage&, OpenFileStruct**& slot) const { slot = nullptr; return false; }
OpenFileControl::OpenFileStruct* OpenFileControl::HashTabel::find(const FileNameManage&) const { return nullptr; }
OpenFileControl::OpenFileStruct* OpenFileControl::HashTabel::set(std::shared_ptr<FileNameManage>) { return nullptr; }
bool OpenFileControl::HashTabel::insertList(OpenFileStruct*) { return false; }
bool OpenFileControl::HashTabel::disconnectList(OpenFileStruct*) { return true; }
OpenFileControl::OpenFileStruct* OpenFileControl::HashTabel::findListPartial(unsigned long&, const FileNameManage&) { return nullptr; }
bool OpenFileControl::HashTabel::checkAll(OpenType, unsigned long) const { return false; }
bool OpenFileControl::HashTabel::checkSharedReadAll(std::vector<HandleStruct*>&) const { return false; }
std::vector<OpenFileControl::OpenFileStruct*> OpenFileControl::HashTabel::entries() const { return {}; }
unsigned OpenFileControl::HashTabel::bucketOf(const FileNameManage& name) const { return m_hash(name) & m_mask; }

OpenFileControl::OpenFileControl(bool arbitraryNaming) : m_arbitraryNaming(arbitraryNaming) {}
unsigned OpenFileControl::hashArbitrary(const FileNameManage&) { return 0; }
unsigned OpenFileControl::hashCanonical(const FileNameManage&) { return 0; }
void OpenFileControl::getTable(FileNameManage::FileType, const OpenFileStruct*&, const HashTabel*&) const {}
bool OpenFileControl::checkOpenFile(OpenType, FileNameManage::FileType, const FileNameManage*, unsigned long) const { return false; }
bool OpenFileControl::checkSharedOpenFile(std::vector<HandleStruct*>&, FileNameManage::FileType, const FileNameManage*) const { return false; }
HandleStruct* OpenFileControl::getHandle(OpenType, FileNameManage::FileType, const FileNameManage&) { return nullptr; }
OpenFileControl::OpenFileStruct* OpenFileControl::addOpenFile(OpenType, std::shared_ptr<FileNameManage>, HandleStruct*) { return nullptr; }
void OpenFileControl::delOpenFile(OpenFileStruct*) {}
bool OpenFileControl::setDirty(const FileNameManage&) { return false; }
bool OpenFileControl::renameOpenFile(FileNameManage::FileType, std::shared_ptr<FileNameManage>, std::shared_ptr<FileNameManage>, bool) { return false; }
OpenFileControl::OpenFileStruct* OpenFileControl::fixedEntry(FileNameManage::FileType) { return nullptr; }
const OpenFileControl::OpenFileStruct* OpenFileControl::fixedEntry(FileNameManage::FileType) const { return nullptr; }
OpenFileControl::HashTabel* OpenFileControl::table(FileNameManage::FileType) { return nullptr; }
const OpenFileControl::HashTabel* OpenFileControl::table(FileNameManage::FileType) const { return nullptr; }

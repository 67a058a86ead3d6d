// The classification of volume API paths into file kinds and names.
#include <OSKOCOREAPI/FileNameManage.h>

const wchar_t FileNameManage::DIR_SEPARATOR[3] = L"/\\";

FileNameManage::FileNameManage(const std::wstring& path, bool arbitraryNaming)
    : m_arbitraryNaming(arbitraryNaming), m_strOrgName(path), m_type(TYPE_NONE)
{
    analyze();
}

FileNameManage::FileNameManage(FileType, bool arbitraryNaming) : m_arbitraryNaming(arbitraryNaming), m_type(TYPE_NONE) {}

bool FileNameManage::isDirectorySeparator(const wchar_t& c) { return c == L'/' || c == L'\\'; }
std::wstring FileNameManage::toUpper(const std::wstring& text) { return text; }
std::wstring FileNameManage::replace(const std::wstring& text) { return text; }
void FileNameManage::replaceDirPath(const std::wstring&, const std::wstring&) {}
void FileNameManage::analyze() {}
bool FileNameManage::analyzeSub(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                                wchar_t, analyzeType)
{
    return false;
}

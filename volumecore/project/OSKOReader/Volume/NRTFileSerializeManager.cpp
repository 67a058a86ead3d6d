// The non-real-time file service: the stream of a volume's non-real-time files and its table.
#include <Volume/NRTFileSerializeManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {

namespace {
[[noreturn]] void throwNrtStub() { throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NRT")); }
}

NRTFileSerializeManager::NRTFileSerializeManager() = default;
NRTFileSerializeManager::~NRTFileSerializeManager() = default;
std::uint32_t NRTFileSerializeManager::GetNRTdata(const OSKO_REQ_GET_NRT_DATA_T&, OSKO_ANS_GET_NRT_DATA_T&,
                                                  const std::shared_ptr<RVXML::IndexFileManager>&,
                                                  const std::shared_ptr<VolumeMetadataCache>&) { throwNrtStub(); }
std::uint32_t NRTFileSerializeManager::GetNRTinfo(const OSKO_REQ_GET_NRT_INFO_T&, OSKO_ANS_GET_NRT_INFO_T&) { throwNrtStub(); }
void NRTFileSerializeManager::createNRTFileInfo(const std::shared_ptr<RVXML::IndexFileManager>&,
                                                const std::shared_ptr<VolumeMetadataCache>&) { throwNrtStub(); }
void NRTFileSerializeManager::addNRTFile(const std::wstring&, bool) { throwNrtStub(); }
std::uint32_t NRTFileSerializeManager::getNRTFileData(std::uint64_t, std::uint32_t, OSKO_ANS_GET_NRT_DATA_T&) { throwNrtStub(); }
void NRTFileSerializeManager::flushFileCache(const std::wstring&, std::uint32_t, std::uint32_t, unsigned char*) { throwNrtStub(); }
std::uint32_t NRTFileSerializeManager::getNRTFileInfo(std::uint32_t, std::uint32_t, OSKO_ANS_GET_NRT_INFO_T&) { throwNrtStub(); }
std::uint64_t NRTFileSerializeManager::getSerializedSize() const { return m_serializedSize; }
const std::vector<NRTFileSerializeManager::NRTFileInfo>& NRTFileSerializeManager::getFileInfos() const { return m_files; }

} // namespace OSKOCORE

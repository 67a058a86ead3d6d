#include <Volume/FSMUtil.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_FSMUTIL {

std::shared_ptr<RVXML::MediaProfileManager>
createMediaProfileManager(std::shared_ptr<VolumeMetadataCache>, std::shared_ptr<RVXML::IndexFileManager>,
                          std::shared_ptr<RVXML::DiscMetaManager>, std::shared_ptr<RVXML::AliasListManager>,
                          NamingMode, std::vector<char>&, const _OSKO_TIMESTAMP&, const std::wstring&,
                          const std::wstring&, bool)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("createMediaProfileManager"));
}

std::shared_ptr<RVXML::MediaProfileManager>
createMediaProfileManager(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                          std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                          std::shared_ptr<RVXML::AliasListManager> aliasList, NamingMode namingMode,
                          std::vector<char>& out, const std::wstring& softwareVersion,
                          const std::wstring& modelName, bool compatibility)
{
    return createMediaProfileManager(std::move(cache), std::move(index), std::move(discMeta), std::move(aliasList),
                                     namingMode, out, NS_TIMESTAMP::now(true), softwareVersion, modelName,
                                     compatibility);
}

} // namespace NS_FSMUTIL
} // namespace OSKOCORE

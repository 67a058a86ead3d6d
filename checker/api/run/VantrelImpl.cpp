// The checker object's life, its two small operations, its rule entries and the resolution test of its rules.
#include "run/VantrelImpl.h"

#include "messages/MessageCatalogue.h"
#include "messages/ValidatorHandler.h"
#include "messages/VantrelCallBack.h"
#include "rules/FileNameRules.h"
#include "rules/FormatRules.h"
#include "rules/MXFStatistics.h"
#include "run/SizeValidator.h"

namespace tamo {
namespace vantrel {

VantrelImpl::VantrelImpl(const std::string& creationArgument)
    : callBack(std::make_shared<VantrelCallBack>()),
      creationArgument(creationArgument),
      optionCheck(CheckOptions{}),
      statistics(std::make_shared<MXFStatistics>())
{
}

// Members go in reverse order of declaration: the size validator refers to this object's bases and
// is released before them.
VantrelImpl::~VantrelImpl() = default;

void VantrelImpl::setCallback(CheckCallback* callback)
{
    callBack->callback = callback;
}

void VantrelImpl::setLanguage(const char* localeName)
{
    messageLanguage = languageFromLocale(localeName ? std::string(localeName) : std::string());
}

bool VantrelImpl::checkFormat(const std::string& path)
{
    return vantrel::checkFormat(*callBack, *statistics, optionCheck, path);
}

util::uuid VantrelImpl::checkFileName(std::string path, bool strict)
{
    return vantrel::checkFileName(*callBack, path, strict);
}

bool VantrelImpl::is4K() const
{
    return statistics->resolution && *statistics->resolution == Resolution::UHD4K;
}

} // namespace vantrel
} // namespace tamo

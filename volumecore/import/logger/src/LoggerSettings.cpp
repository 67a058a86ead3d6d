// The logger's settings property list.
#include "LoggerSettings.h"

#include <cstdint>

#include <platform/plist.h>

namespace OSKOLogger {

void getFileVersion(std::wstring& version)
{
    version.clear();
}

std::shared_ptr<const platform::PropertyList> createPropertyListFromplistPath(const char* path)
{
    if (!path)
        return nullptr;
    auto list = platform::PropertyList::load(path);
    if (!list)
        return nullptr;
    return std::make_shared<const platform::PropertyList>(std::move(*list));
}

std::string getStringValueFromInfoplist(const platform::PropertyList* list, const char* key)
{
    if (!list)
        return std::string();
    // A missing key and a stored empty string look alike to the caller, so getSetting uses the
    // default folder for both.
    return list->getString(key).value_or(std::string());
}

bool getIntegerValueFromInfoplist(const platform::PropertyList* list, const char* key, unsigned int& value)
{
    if (!list)
        return false;
    const auto number = list->getInteger(key);
    // Negative numbers pass down to INT32_MIN and wrap in the cast below: -1 comes out as
    // 4294967295. On failure the caller's value is left unwritten.
    if (!number || *number < INT32_MIN || *number > std::int64_t(UINT32_MAX))
        return false;
    value = static_cast<unsigned int>(*number);
    return true;
}

void getSetting(const std::string& settingsPath, const std::string& defaultLogFolder, OSKOLoggerSettings& settings)
{
    const auto list = createPropertyListFromplistPath(settingsPath.c_str());
    if (!list)
        return;
    // Shared by the three integer reads; each condition looks at it only after a successful read,
    // so a number left from an earlier key is not reused.
    unsigned int value = 0;
    if (getIntegerValueFromInfoplist(list.get(), "LogLevel", value) && static_cast<int>(value) <= 2)
        settings.LogLevel = value;
    std::string folder = getStringValueFromInfoplist(list.get(), "LogFolder");
    if (folder.empty())
        folder = defaultLogFolder;
    // The empty test must come first because back() on an empty string is undefined. "/tmp/a"
    // becomes "/tmp/a/", and with no default either the folder becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    settings.logFolder = folder;
    // Zero counts as not set, so the earlier limit stays.
    if (getIntegerValueFromInfoplist(list.get(), "MaxLogFileNum", value) && value != 0)
        settings.MaxLogFileNum = value;
    if (getIntegerValueFromInfoplist(list.get(), "MaxLogFileSize", value) && value != 0)
        settings.MaxLogFileSize = value;
}

} // namespace OSKOLogger

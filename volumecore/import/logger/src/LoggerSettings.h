// Reading the logger's settings and the driver version from property lists.
#pragma once

#include <memory>
#include <string>

#include <OSKOCOREAPI/OSKOLogger.h>

namespace platform {
class PropertyList;
}

namespace OSKOLogger {

// The version of the disc file-system driver: none on this platform, so it is left empty.
void getFileVersion(std::wstring& version);

// Updates `settings` from the property list at `settingsPath`: LogLevel (integer up to 2),
// LogFolder (non-empty string, else `defaultLogFolder`; a '/' is appended when missing),
// MaxLogFileNum and MaxLogFileSize (integers, not 0). A missing list or key keeps the value.
void getSetting(const std::string& settingsPath, const std::string& defaultLogFolder, OSKOLoggerSettings& settings);

std::shared_ptr<const platform::PropertyList> createPropertyListFromplistPath(const char* path);
// Empty when the key is missing or not a string.
std::string getStringValueFromInfoplist(const platform::PropertyList* list, const char* key);
// True with the value when the key holds an integer that fits 32 bits (signed or unsigned).
bool getIntegerValueFromInfoplist(const platform::PropertyList* list, const char* key, unsigned int& value);

} // namespace OSKOLogger

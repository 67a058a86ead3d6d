// Log lines of the volume API's own units: debug lines (target level 2) and information lines
// (target level 1), each with the unit's file, function and line.
#pragma once

#include <OSKOCOREAPI/OSKOLogger.h>

#define OSKOAPI_WIDEN2(x) L##x
#define OSKOAPI_WIDEN(x) OSKOAPI_WIDEN2(x)
#define OSKOAPI_LOG_DEBUG(...)                                                                                     \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, OSKOAPI_WIDEN(__FILE__), __FUNCTION__, __LINE__,        \
                         __VA_ARGS__)
#define OSKOAPI_LOG_INFO(...)                                                                                      \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, OSKOAPI_WIDEN(__FILE__), __FUNCTION__, __LINE__,         \
                         __VA_ARGS__)
#define OSKOAPI_LOG_ERROR(...)                                                                                     \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_ERROR, 0, OSKOAPI_WIDEN(__FILE__), __FUNCTION__, __LINE__,        \
                         __VA_ARGS__)
// A trace line of an exported function; identity is the function's declaration text.
#define OSKOAPI_LOG_TRACE(identity, ...)                                                                           \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, OSKOAPI_WIDEN(__FILE__), identity, __LINE__, __VA_ARGS__)

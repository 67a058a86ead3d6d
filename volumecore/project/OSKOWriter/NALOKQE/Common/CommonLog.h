// Log lines of the writer's common layer, through the library's logger with module 0.
#pragma once

#include <OSKOCOREAPI/OSKOLogger.h>

#define KQE_WIDEN2(x) L##x
#define KQE_WIDEN(x) KQE_WIDEN2(x)
#define KQE_LOG(level, ...) \
    OSKOLogger::WriteLog(1, (level), 0, KQE_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
#define KQE_LOG_DEBUG(...) KQE_LOG(OSKOLogger::LOG_LEVEL_DEBUG, __VA_ARGS__)
#define KQE_LOG_INFO(...) KQE_LOG(OSKOLogger::LOG_LEVEL_INFO, __VA_ARGS__)
#define KQE_LOG_ERROR(...) KQE_LOG(OSKOLogger::LOG_LEVEL_ERROR, __VA_ARGS__)

// Error codes that the check run raises for its own rules (category EC_API).
#pragma once

#include <util/error_code.h>

// Each including module gets its own copy; codes are compared by value. None of them is in the
// catalogue's name map: detailed lines print them in hexadecimal.
constexpr util::uuid EC_API = createErrorCategory(0xa7d7, 0x83e6, 0x11e5, 0xa8, 0x00, 0x00, 0x23, 0x7d, 0x53, 0x5b, 0xd8);

constexpr util::uuid E_API_HEADER_PARTITION_SIZE = createErrorCode(EC_API, 0, 1);
constexpr util::uuid E_API_DATA_ITEM_SIZE = createErrorCode(EC_API, 0, 2);
constexpr util::uuid E_API_EDIT_UNIT_SIZE = createErrorCode(EC_API, 0, 3);
constexpr util::uuid E_API_ESSENCE_ELEMENT_SIZE = createErrorCode(EC_API, 0, 4);
constexpr util::uuid E_API_INVALID_OPTIONS = createErrorCode(EC_API, 1, 1);
constexpr util::uuid E_API_RESOLUTION_NOT_SELECTED = createErrorCode(EC_API, 1, 2);
constexpr util::uuid E_API_FRAME_RATE_NOT_SELECTED = createErrorCode(EC_API, 1, 3);
constexpr util::uuid E_API_CHECK_ABORTED = createErrorCode(EC_API, 1, 4);
// 2.2 is defined without a name and raised by nothing.
constexpr util::uuid E_API_AUDIO_CHANNEL_COUNT = createErrorCode(EC_API, 3, 1);
constexpr util::uuid E_API_UNSUPPORTED_AUDIO_FORMAT = createErrorCode(EC_API, 3, 2);
constexpr util::uuid E_API_AUDIO_CHANNELS_ADDED = createErrorCode(EC_API, 4, 1);
constexpr util::uuid E_API_AUDIO_CHANNELS_REMOVED = createErrorCode(EC_API, 4, 2);
// Major number 6: the file-name rules; the check run recognises them by it.
constexpr util::uuid E_API_FILENAME_EXTENSION = createErrorCode(EC_API, 6, 1);
constexpr util::uuid E_API_FILENAME_CHARACTERS = createErrorCode(EC_API, 6, 2);
constexpr util::uuid E_API_FILENAME_LENGTH = createErrorCode(EC_API, 6, 3);
constexpr util::uuid E_API_FILENAME_FIRST_CHARACTER = createErrorCode(EC_API, 6, 5);
constexpr util::uuid E_API_CHECK_CANCELLED = createErrorCode(EC_API, 7, 1);
constexpr util::uuid E_API_SYSTEM_ITEM_SIZE = createErrorCode(EC_API, 8, 1);
constexpr util::uuid E_API_UNSUPPORTED_VIDEO_FORMAT = createErrorCode(EC_API, 9, 1);

// Error codes of the clip-volume core: 0 is no error, every failure is negative; the positive
// OSKO_ERROR_NOT_FOUND tells that nothing was found.
#pragma once

constexpr long OSKO_ERROR_NONE = 0;
constexpr long OSKO_ERROR_INTERNAL = -1;                // broken internal state
constexpr long OSKO_ERROR_GENERAL = -3;                 // general failure
constexpr long OSKO_ERROR_INVALID_HANDLE = -4;          // a handle that names no live object
constexpr long OSKO_ERROR_INVALID_PARAMETER = -5;       // a bad argument
constexpr long OSKO_ERROR_UNSUPPORTED_OPERATION = -6;   // an operation the object does not offer
constexpr long OSKO_ERROR_OPERATION_IN_PROGRESS = -7;   // the object is still in use elsewhere
constexpr long OSKO_ERROR_ACCESS_DENIED = -8;           // access refused
constexpr long OSKO_ERROR_IO = -1000;                   // a failing system call of the file layer
constexpr long OSKO_ERROR_OPEN = -1100;                 // opening a file failed
constexpr long OSKO_ERROR_OPEN_VIDEO = -1108;           // opening the video essence file failed
constexpr long OSKO_ERROR_OPEN_AUDIO = -1109;           // opening an audio essence file failed
constexpr long OSKO_ERROR_OPEN_RTMETADATA = -1111;      // opening the real-time metadata file failed
constexpr long OSKO_ERROR_CLOSE = -1200;                // closing a file failed
constexpr long OSKO_ERROR_READ = -1300;                 // a read failed
constexpr long OSKO_ERROR_SEEK = -1500;                 // a seek failed
constexpr long OSKO_ERROR_DATA = -2000;                 // data of a file is bad
constexpr long OSKO_ERROR_INDEX = -2001;                // the volume index is bad
constexpr long OSKO_ERROR_DISCMETA = -2002;             // the disc meta file is bad
constexpr long OSKO_ERROR_ALIAS = -2003;                // the alias list is bad
constexpr long OSKO_ERROR_NRTMETADATA = -2006;          // a non-real-time metadata file is bad
constexpr long OSKO_ERROR_PICTUREPOINTER = -2007;       // a picture-pointer file is bad
constexpr long OSKO_ERROR_MEDIAPROFILE = -2014;         // the media profile is bad
constexpr long OSKO_ERROR_DISC_CORRUPTED = -3002;       // the volume is corrupted
constexpr long OSKO_ERROR_FILE_INVALID = -3011;         // a file is not valid for the operation
constexpr long OSKO_ERROR_NOT_FOUND = 1000;             // no node or no further match for a path or search

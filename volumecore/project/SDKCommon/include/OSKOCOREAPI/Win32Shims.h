// The Win32 file, text, version, timer, time-zone and debug-output calls that the writer side and
// the volume API use, over POSIX and the C library. Wide paths are converted to UTF-8. None throws;
// file calls report failure as false (all bits set for attributes) with the reason in errno,
// which GetLastError returns.
#pragma once

#include <ctime>

typedef unsigned long DWORD;

typedef struct _LARGE_INTEGER {
    long long QuadPart;
} LARGE_INTEGER;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20; // every regular file
constexpr DWORD INVALID_FILE_ATTRIBUTES = ~DWORD(0);

// Every step of a volume update that changes a name or an attribute (the calls below that delete,
// move, create or set attributes, and the writer's file creation) or syncs data to disc passes here
// first. With the environment
// variable VNT_STOP_BEFORE_STEP=k (read once) the process is killed, without any clean-up, just
// before its k-th step; with VNT_PAUSE_BEFORE_STEPS=1 it stops itself (SIGSTOP) before each step,
// so that a parent waiting for it (WUNTRACED) sees on disk what a kill there would leave, then lets
// it go on (SIGCONT); otherwise it does nothing. A test hook for interrupted updates. False when
// failVolumeUpdateStep asks this step to fail (errno is set): the caller fails it unmade.
bool volumeUpdateStep();
// From now on, call watcher at each step, once any stop of VNT_PAUSE_BEFORE_STEPS is over (null:
// none); a program's own look at what came meanwhile. Set it before any step runs.
void setVolumeUpdateStepWatcher(void (*watcher)());
// From now on, kill the process just before its k-th step counted from here (0: never), as the
// variable asks; for a test's forked child.
void stopBeforeVolumeUpdateStep(long k);
// From now on, stop the process before each step, as VNT_PAUSE_BEFORE_STEPS=1 asks; for a test's
// forked child.
void pauseBeforeVolumeUpdateSteps();
// From now on, make the k-th step counted from here fail with errno error (0: none); for a test
// of a step that fails (a delete, rename, new file or sync). VNT_FAIL_STEP=k (read with
// VNT_STOP_BEFORE_STEP) fails the process's k-th step with EIO.
void failVolumeUpdateStep(long k, int error);
// fsync after volumeUpdateStep; false with errno on failure.
bool syncFileDescriptor(int fd);

// Removes a file or a link (never what it names); a folder, empty or not, is refused (EACCES).
bool DeleteFileW(const wchar_t* path);
bool MoveFileW(const wchar_t* from, const wchar_t* to);
// Always fails.
bool MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags);
// mkdir, then mode 0777 on the new folder itself; the process's file-creation mask is left alone.
bool CreateDirectoryA(const char* path, void* security);
bool CreateDirectoryW(const wchar_t* path, void* security);
bool RemoveDirectoryW(const wchar_t* path);
// 0x10 for a directory, 0x20 for a regular file, plus 0x01 when no write bit is set (the mark that
// SetFileAttributesW leaves; the file-creation mask alone never makes a file read-only).
DWORD GetFileAttributesA(const char* path);
DWORD GetFileAttributesW(const wchar_t* path);
// Read-only (0x01) clears the write bits; without it the write bits come back for each class that
// may read. Other bits are ignored.
bool SetFileAttributesW(const wchar_t* path, DWORD attributes);
// No version resources on this platform.
DWORD GetFileVersionInfoSize(const char* fileName, DWORD* handle);
bool GetFileVersionInfo(const wchar_t* fileName, DWORD handle, DWORD length, void* data);
bool VerQueryValueA(const void* block, const char* subBlock, void** value, unsigned int* length);
bool VerQueryValueW(const void* block, const wchar_t* subBlock, void** value, unsigned int* length);
// UTF-8 (up to its NUL) to wide; code page, flags and source length are ignored. Returns the
// length + 1; with a buffer, copies the terminated text when it fits and returns 0 otherwise; 0
// for malformed UTF-8.
int MultiByteToWideChar(unsigned int codePage, DWORD flags, const char* source, int sourceLength, wchar_t* buffer,
                        int bufferLength);
// Wide (up to its NUL) to UTF-8, as MultiByteToWideChar.
int WideCharToMultiByte(unsigned int codePage, DWORD flags, const wchar_t* source, int sourceLength, char* buffer,
                        int bufferLength, const char* defaultChar, bool* usedDefault);
// Nanoseconds of the monotonic clock; the frequency 1,000,000,000.
bool QueryPerformanceCounter(LARGE_INTEGER* counter);
bool QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void _tzset();
// Seconds west of UTC of standard time; returns 0.
int _get_timezone(long* seconds);
int _get_daylight(int* hours);
// The broken-down time read as UTC (normalised, as timegm).
time_t _mkgmtime(struct tm* t);
// The local broken-down form of *t into *result; *t is left as it was. EINVAL for a null pointer
// or a time that has no broken-down form.
int localtime_s(struct tm* result, time_t* t);
DWORD GetLastError();
// The text as a debug line of the logger.
void OutputDebugStringA(const char* text);
void OutputDebugStringW(const wchar_t* text);

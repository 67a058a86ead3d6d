// The writer API's volume operations: a trace, the volume manager's call, its result, and an
// exception for a failure.
#include <OSKOWriter/VolumeFunctions.h>

#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/VolumeManagerWrapper.h>
#include <VolumeManager/VolumeManager.h>
#include <VolumeManager/VolumeManagerResult.h>

// Forwards edit, check and create requests for a recording volume to the NALOKQE library and turns
// its result codes into C++ exceptions. Most functions trace the arguments, run the operation,
// then hand its answer to one of two helpers, which trace it and throw when the code is not zero.
// The operations share no state here; a LibraryCall object spans each of them, and its returns()
// is reached only when nothing was thrown. CheckVolume departs from the pattern, since some
// non-zero codes there are answers and not failures.
#define VOL_WIDEN2(x) L##x
// The extra macro level lets __FILE__ expand to its string before L## is pasted on; pasting
// directly would give the unknown name L__FILE__.
#define VOL_WIDEN(x) VOL_WIDEN2(x)
#define VOL_FILE VOL_WIDEN(__FILE__)
// __FUNCTION__ and __LINE__ are taken where the macro is written, so a trace made inside a helper
// carries the helper's location, while the exception carries the location passed in by the caller.
#define VOL_DEBUG(...) \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_DEBUG, 0, VOL_FILE, __FUNCTION__, __LINE__, __VA_ARGS__)
// The status line of a volume manager's answer, and its exception; the location is the caller's.
#define VOL_STATUS(text, status) volumeStatusResult((text), (status), __PRETTY_FUNCTION__, __LINE__)
// The "result=" line of a bare result code, and its exception.
#define VOL_RESULT(text, code) volumeCodeResult((text), (code), false, __PRETTY_FUNCTION__, __LINE__)

namespace OSKOWriter {

namespace {

// Takes the whole status, so the exception keeps the repair status as well as the result code.
// Returns normally only for result 0.
void volumeStatusResult(const char* text, const NALOKQE::VolumeManagerStatus& status, const char* function, int line)
{
    // Traced before the test, so that a failing status is in the log ahead of its exception.
    VOL_DEBUG(L"NALOKQE::VolumeManagerStatus=%ls\n",
              VolumeManagerWrapper::getVolumeManagerStatusMessage(status).c_str());
    // Only the result decides: a repair status that comes with result 0 is traced but raises
    // nothing.
    if (status.result != 0)
        VolumeManagerWrapper::throwExceptionFunc(text, status, VOL_FILE, function, line);
}

// kqeLine: the line names the code KQE_RESULT instead of result.
void volumeCodeResult(const char* text, KQE_RESULT code, bool kqeLine, const char* function, int line)
{
    // Both branches print the same eight-digit value, so code 0x1F reads 0x0000001F; only the
    // label differs.
    if (kqeLine)
        VOL_DEBUG(L"KQE_RESULT=0x%08X\n", static_cast<unsigned>(code));
    else
        VOL_DEBUG(L"result=0x%08X\n", static_cast<unsigned>(code));
    // This picks the overload for a bare code, whose exception is marked OSKO_NOREPAIR because no
    // repair status is known here.
    if (code != 0)
        VolumeManagerWrapper::throwExceptionFunc(text, code, VOL_FILE, function, line);
}

} // namespace

// The body is a function try block, closed by the handler macro after it. Locals such as call are
// already destroyed when the handler runs, so the handler cannot use them.
void RenameClipFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                    _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::RenameClipFile(\"%ls\",\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), from.c_str(), to.c_str(),
              static_cast<int>(mode));
    // The operation is an argument of the helper and so has finished before the helper traces its
    // status. The order in the log is arguments, any traces of the operation, then status.
    VOL_STATUS("NALOKQE::RenameClipFile", NALOKQE::RenameClipFile(volumePath, from, to, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DeleteClipFile(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::DeleteClipFile(\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), name.c_str(),
              static_cast<int>(mode));
    // On a non-zero result this throws, and call.returns() below is skipped.
    VOL_STATUS("NALOKQE::DeleteClipFile", NALOKQE::DeleteClipFile(volumePath, name, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void LockClipFile(const std::wstring& volumePath, const std::wstring& name, bool lock, _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::LockClipFile(\"%ls\",\"%ls\",%d,%d)\n", volumePath.c_str(), name.c_str(),
              static_cast<int>(lock), static_cast<int>(mode));
    // The clip's lock answers with its code alone: a repair behind it is not reported.
    const KQE_RESULT result = NALOKQE::LockClipFile(volumePath, name, lock, mode).result;
    // Called directly because VOL_RESULT fixes kqeLine to false, and this function's trace line is
    // the KQE_RESULT one.
    volumeCodeResult("NALOKQE::LockClipFile", result, true, __PRETTY_FUNCTION__, __LINE__);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void CheckVolume(const std::wstring& volumePath, bool repair, std::uint32_t* result)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::CheckVolume(\"%ls\")\n", volumePath.c_str());
    // The check's repair status is dropped here; the code alone drives the rest of the function.
    const KQE_RESULT checked = NALOKQE::CheckVolume(volumePath).result;
    VOL_DEBUG(L"result=0x%08X\n", static_cast<unsigned>(checked));
    // Stored before the test below, so a caller that passed a pointer has the code even when the
    // exception follows. A null pointer means the code is not wanted.
    if (result != nullptr)
        *result = checked;
    // INTERRUPTED and INDEX_FOLDERS_DIFFER are findings about the volume, so they pass to the
    // caller through result without an exception. Any other non-zero code ends the function here,
    // before a repair is tried.
    if (checked != 0 && checked != VolumeManagerResult::INTERRUPTED
        && checked != VolumeManagerResult::INDEX_FOLDERS_DIFFER)
        VolumeManagerWrapper::throwExceptionFunc("NALOKQE::CheckVolume", checked, VOL_FILE, __PRETTY_FUNCTION__,
                                                 __LINE__);
    // Without repair the function ends normally even for the two tolerated codes, so a caller has
    // to read result to tell them from a check that returned 0.
    if (!repair)
        return call.returns();
    // The repair the check's answer asks for, as every caller of the library makes it.
    VOL_DEBUG(L"NALOKQE::RepairVolume(\"%ls\")\n", volumePath.c_str());
    // The check's code goes in, and the repair's result then replaces it in *result. For example,
    // a check giving INTERRUPTED and a repair giving 0 leave 0 there. The trace and the exception
    // text call this step RepairVolume.
    const NALOKQE::VolumeManagerStatus status = NALOKQE::RepairChecked(volumePath, checked);
    if (result != nullptr)
        *result = status.result;
    // An index and folders that differ stand after it as before: the check's answer, no failure.
    if (status.result != VolumeManagerResult::INDEX_FOLDERS_DIFFER)
        VOL_STATUS("NALOKQE::RepairVolume", status);
    else
        VOL_DEBUG(L"NALOKQE::VolumeManagerStatus=%ls\n",
                  VolumeManagerWrapper::getVolumeManagerStatusMessage(status).c_str());
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::int32_t getRecordableFrame(const std::wstring& volumePath)
try {
    OSKOLogger::LibraryCall call;
    // Starts at 0 and is filled through the pointer; the trace below prints the address of this
    // local, not a count.
    int frames = 0;
    VOL_DEBUG(L"NALOKQE::GetRecordableFrame(\"%ls\", %p)\n", volumePath.c_str(), static_cast<void*>(&frames));
    const KQE_RESULT result = NALOKQE::GetRecordableFrame(volumePath, &frames).result;
    // The helper is called only on failure, where it traces the code and throws. Success skips it,
    // as the line below then gives the code and the frame count together.
    if (result != 0)
        VOL_RESULT("NALOKQE::GetRecordableFrame", result);
    VOL_DEBUG(L"result=0x%08X frame=%u\n", static_cast<unsigned>(result), static_cast<unsigned>(frames));
    return call.returns(frames);
}
OSKOLOGGER_HAND_OVER_ON_THROW

void RenameEdlFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                   _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::RenameEdlFile(\"%ls\",\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), from.c_str(), to.c_str(),
              static_cast<int>(mode));
    // The text is the prefix of the exception's message, so it names the same operation as the
    // trace.
    VOL_STATUS("NALOKQE::RenameEdlFile", NALOKQE::RenameEdlFile(volumePath, from, to, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DeleteEdlFile(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::DeleteEdlFile(\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), name.c_str(),
              static_cast<int>(mode));
    VOL_STATUS("NALOKQE::DeleteEdlFile", NALOKQE::DeleteEdlFile(volumePath, name, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void SetVolumeLabel(const std::wstring& volumePath, const std::wstring& label)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::SetVolumeLabel(\"%ls\",\"%ls\")\n", volumePath.c_str(), label.c_str());
    // Shares the status path of the rename and delete calls, so a failure also carries the repair
    // status.
    VOL_STATUS("NALOKQE::SetVolumeLabel", NALOKQE::SetVolumeLabel(volumePath, label));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void CheckKestoFile(const std::wstring& volumePath, const Volume_Param& param, std::string& message)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::CheckKestoFile(\"%ls\")\n", volumePath.c_str());
    // Only the result code is kept, so a failure is raised without a repair status.
    VOL_RESULT("NALOKQE::CheckKestoFile", NALOKQE::CheckKestoFile(volumePath, param, message).result);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DeleteUserMetaFile(const std::wstring& volumePath, const std::wstring& clipName, _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::DeleteUserMetaFile(\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), clipName.c_str(),
              static_cast<int>(mode));
    VOL_STATUS("NALOKQE::DeleteUserMetaFile", NALOKQE::DeleteUserMetaFile(volumePath, clipName, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void RenameComponentFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                         _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::RenameComponentFile(\"%ls\",\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), from.c_str(),
              to.c_str(), static_cast<int>(mode));
    // Names reach the trace as c_str() pointers because a variadic call cannot format std::wstring
    // objects, but the operation takes the strings themselves.
    VOL_STATUS("NALOKQE::RenameComponentFile", NALOKQE::RenameComponentFile(volumePath, from, to, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DeleteComponentFile(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::DeleteComponentFile(\"%ls\",\"%ls\",%d)\n", volumePath.c_str(), name.c_str(),
              static_cast<int>(mode));
    VOL_STATUS("NALOKQE::DeleteComponentFile", NALOKQE::DeleteComponentFile(volumePath, name, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void LockComponentFile(const std::wstring& volumePath, const std::wstring& name, bool lock, _OSKO_NAMING_MODE mode)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::LockComponentFile(\"%ls\",\"%ls\",%d,%d)\n", volumePath.c_str(), name.c_str(),
              static_cast<int>(lock), static_cast<int>(mode));
    // Unlike LockClipFile, this passes the full status on, so the repair status appears in the
    // trace and in the exception.
    VOL_STATUS("NALOKQE::LockComponentFile", NALOKQE::LockComponentFile(volumePath, name, lock, mode));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void FlushVolume(const std::wstring& volumePath)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::FlushVolume(\"%ls\")\n", volumePath.c_str());
    VOL_RESULT("NALOKQE::FlushVolume", NALOKQE::FlushVolume(volumePath).result);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void CreateVolume(const std::wstring& volumePath, const Volume_Param& volumeParam, const Media_Param_& mediaParam,
                  OSKOCacheReader* reader)
try {
    OSKOLogger::LibraryCall call;
    VOL_DEBUG(L"NALOKQE::CreateVolume()");
    VOL_RESULT("NALOKQE::CreateVolume", NALOKQE::CreateVolume(volumePath, volumeParam, mediaParam).result);
    // Set only after the volume was created: a failure throws on the line above and leaves the
    // reader setting untouched.
    Util::setOSKOCacheReader(reader);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void CreateVolumeEnd(const std::wstring& volumePath)
try {
    OSKOLogger::LibraryCall call;
    NALOKQE::CreateVolumeEnd(volumePath);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

bool parseDiscmeta(const char* text, int length, const std::string& indexId, bool& out)
try {
    OSKOLogger::LibraryCall call;
    // Runs ahead of the parse on every call, so callers need no separate start of their own.
    Util::startMetaLibraries();
    // A false return goes back to the caller as a value and is not turned into an exception.
    return call.returns(NALOKQE::parseDiscmeta(text, length, indexId, out));
}
OSKOLOGGER_HAND_OVER_ON_THROW

} // namespace OSKOWriter

// The folder and file functions of the user-data and general areas: a trace, the NALOKQE
// operation with the area's flag, its result, and an exception for a failure.
#include <OSKOWriter/UserDataWriter.h>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/VolumeManagerWrapper.h>

// Creates, removes, moves, deletes and re-attributes files and folders in two areas of a volume,
// which differ only in a boolean given to the NALOKQE operation. The public functions come in
// pairs, one passing false for user data and one passing true for the general area. Except for the
// two deletes, both of a pair go through one shared helper that traces the arguments, runs the
// operation and passes its code to udfResult. That function traces the code and throws when it is
// not zero, so call.returns() is reached only on success.
#define UDF_WIDEN2(x) L##x
// Two levels are needed so that __FILE__ becomes its string before the L prefix is pasted on.
#define UDF_WIDEN(x) UDF_WIDEN2(x)
#define UDF_FILE UDF_WIDEN(__FILE__)
#define UDF_DEBUG(...) \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_DEBUG, 0, UDF_FILE, __FUNCTION__, __LINE__, __VA_ARGS__)
// The location is that of the line using the macro. For the shared helpers this is the helper
// itself, so an exception from CreateGeneralDirectory names udfCreate as its function; the two
// deletes use the macro themselves and are named directly.
#define UDF_RESULT(text, code) udfResult((text), (code), __PRETTY_FUNCTION__, __LINE__)

namespace OSKOWriter {

namespace {

// Returns only for code 0. Anything else becomes an exception without a repair status, as a bare
// code has none to give.
void udfResult(const char* text, KQE_RESULT code, const char* function, int line)
{
    // Written before the throw, so the log also holds the codes of failed operations.
    UDF_DEBUG(L"KQE_RESULT=0x%08X\n", static_cast<unsigned>(code));
    if (code != 0)
        VolumeManagerWrapper::throwExceptionFunc(text, code, UDF_FILE, function, line);
}

// security is passed through untouched and only its address is traced.
void udfCreate(const std::wstring& root, const std::wstring& path, const void* security, bool general)
{
    // The trace leaves out general, so a folder made in either area gives the same form of line.
    UDF_DEBUG(L"NALOKQE::CreateUserDataDirectory(\"%ls\",\"%ls\",%p)\n", root.c_str(), path.c_str(), security);
    UDF_RESULT("NALOKQE::CreateUserDataDirectory", NALOKQE::CreateUserDataDirectory(root, path, security, general));
}

void udfRemove(const std::wstring& root, const std::wstring& path, bool general)
{
    UDF_DEBUG(L"NALOKQE::RemoveUserDataDirectory(\"%ls\",\"%ls\")\n", root.c_str(), path.c_str());
    // Arguments are evaluated first, so the removal is done before udfResult traces its code.
    UDF_RESULT("NALOKQE::RemoveUserDataDirectory", NALOKQE::RemoveUserDataDirectory(root, path, general));
}

// Both paths belong to the same area, as the single general flag covers from and to alike.
void udfMove(const std::wstring& root, const std::wstring& from, const std::wstring& to, bool general)
{
    UDF_DEBUG(L"NALOKQE::MoveUserDataFile(\"%ls\",\"%ls\",\"%ls\")\n", root.c_str(), from.c_str(), to.c_str());
    UDF_RESULT("NALOKQE::MoveUserDataFile", NALOKQE::MoveUserDataFile(root, from, to, general));
}

void udfMoveEx(const std::wstring& root, const std::wstring& from, const std::wstring& to, std::uint32_t flags,
               bool general)
{
    // The cast matches %lu, since std::uint32_t need not have the size of unsigned long and a
    // variadic call does not convert it.
    UDF_DEBUG(L"NALOKQE::MoveUserDataFileEx(\"%ls\",\"%ls\",\"%ls\",%lu)\n", root.c_str(), from.c_str(), to.c_str(),
              static_cast<unsigned long>(flags));
    UDF_RESULT("NALOKQE::MoveUserDataFileEx", NALOKQE::MoveUserDataFileEx(root, from, to, flags, general));
}

void udfAttributes(const std::wstring& root, const std::wstring& path, OSKO_FileAttributes attributes, bool general)
{
    // The cast gives %lu the type it expects; the operation below gets the attributes in their own
    // type.
    UDF_DEBUG(L"NALOKQE::SetUserDataFileAttributes(\"%ls\",\"%ls\",%lu)\n", root.c_str(), path.c_str(),
              static_cast<unsigned long>(attributes));
    UDF_RESULT("NALOKQE::SetUserDataFileAttributes",
               NALOKQE::SetUserDataFileAttributes(root, path, attributes, general));
}

} // namespace

void CreateUserDataDirectory(const std::wstring& root, const std::wstring& path, const void* securityAttributes)
try {
    OSKOLogger::LibraryCall call;
    // The last argument picks the area: false here, true in CreateGeneralDirectory.
    udfCreate(root, path, securityAttributes, false);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void RemoveUserDataDirectory(const std::wstring& root, const std::wstring& path)
try {
    OSKOLogger::LibraryCall call;
    udfRemove(root, path, false);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void MoveUserDataFile(const std::wstring& root, const std::wstring& from, const std::wstring& to)
try {
    OSKOLogger::LibraryCall call;
    udfMove(root, from, to, false);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DeleteUserDataFile(const std::wstring& root, const std::wstring& path)
try {
    OSKOLogger::LibraryCall call;
    UDF_DEBUG(L"NALOKQE::DeleteUserDataFile(\"%ls\",\"%ls\")\n", root.c_str(), path.c_str());
    // Has no shared helper, so a change to the trace or the error handling must also be made in
    // DeleteGeneralFile.
    UDF_RESULT("NALOKQE::DeleteUserDataFile", NALOKQE::DeleteUserDataFile(root, path, false));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void SetUserDataFileAttributes(const std::wstring& root, const std::wstring& path, OSKO_FileAttributes attributes)
try {
    OSKOLogger::LibraryCall call;
    udfAttributes(root, path, attributes, false);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void MoveUserDataFileEx(const std::wstring& root, const std::wstring& from, const std::wstring& to,
                        std::uint32_t flags)
try {
    OSKOLogger::LibraryCall call;
    // The flags go through unchanged; nothing here checks or interprets them.
    udfMoveEx(root, from, to, flags, false);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void CreateGeneralDirectory(const std::wstring& root, const std::wstring& path, const void* securityAttributes)
try {
    OSKOLogger::LibraryCall call;
    // From here on the public functions pass true and are otherwise the same as their user-data
    // counterparts.
    udfCreate(root, path, securityAttributes, true);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void RemoveGeneralDirectory(const std::wstring& root, const std::wstring& path)
try {
    OSKOLogger::LibraryCall call;
    udfRemove(root, path, true);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void MoveGeneralFile(const std::wstring& root, const std::wstring& from, const std::wstring& to)
try {
    OSKOLogger::LibraryCall call;
    udfMove(root, from, to, true);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void MoveGeneralFileEx(const std::wstring& root, const std::wstring& from, const std::wstring& to,
                       std::uint32_t flags)
try {
    OSKOLogger::LibraryCall call;
    udfMoveEx(root, from, to, flags, true);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void DeleteGeneralFile(const std::wstring& root, const std::wstring& path)
try {
    OSKOLogger::LibraryCall call;
    // The added "1" marks the general area, so this line can be told from the trace of
    // DeleteUserDataFile.
    UDF_DEBUG(L"NALOKQE::DeleteUserDataFile(\"%ls\",\"%ls\",\"%d\")\n", root.c_str(), path.c_str(), 1);
    // The exception text names DeleteUserDataFile for this area too; the function name in the
    // exception tells the two apart.
    UDF_RESULT("NALOKQE::DeleteUserDataFile", NALOKQE::DeleteUserDataFile(root, path, true));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void SetGeneralFileAttributes(const std::wstring& root, const std::wstring& path, OSKO_FileAttributes attributes)
try {
    OSKOLogger::LibraryCall call;
    udfAttributes(root, path, attributes, true);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

} // namespace OSKOWriter

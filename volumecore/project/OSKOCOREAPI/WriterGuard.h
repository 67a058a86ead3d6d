// The guard around every call into the writer's public layer: whatever the call throws becomes a
// WriterStatus and an information line; nothing escapes.
#pragma once

#include <exception>
#include <string>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOWriter/OSKOWriterException.h>

// Where a guard writes the lines about exceptions that carry no location of their own.
struct WriterGuardLocation {
    const wchar_t* file;
    const char* function;
    int line;
};

inline void writerGuardInfo(const WriterGuardLocation& where, const std::wstring& message)
{
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, where.file, where.function, where.line, L"%ls\n",
                         message.c_str());
}

// Runs call. A writer exception is logged at its own source location, except that one whose text
// is runInText (when given) is logged at `where`; other exceptions are logged at `where`.
template <typename Call>
WriterStatus runWriterCall(Call&& call, const WriterGuardLocation& where, const char* runInText = nullptr)
{
    try {
        return call();
    } catch (const OSKOWriterException& e) {
        WriterGuardLocation at{e.sourceFile(), e.function(), e.line()};
        if ((runInText != nullptr && std::string(e.what()) == runInText) || at.file == nullptr)
            at = where;
        writerGuardInfo(at, WriterStatus::getExceptionLogMessage(e));
        return WriterStatus(e);
    } catch (const std::exception& e) {
        writerGuardInfo(where, WriterStatus::getCppExceptionLogMessage(e));
        return WriterStatus(e);
    } catch (...) {
        writerGuardInfo(where, WriterStatus::getUnknownExceptionLogMessage());
        return WriterStatus(-2L);
    }
}

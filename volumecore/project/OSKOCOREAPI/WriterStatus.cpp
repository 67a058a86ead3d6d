// The writer status and the translation of writer result codes.
#include <OSKOCOREAPI/WriterStatus.h>

#include <OSKOWriter/OSKOWriterException.h>

WriterStatus::WriterStatus() : m_status(STATUS_UNDEFINED), m_errorCode(-1), m_truncateStatus(OSKO_TRUNCATE_NONE) {}
WriterStatus::WriterStatus(STATUS status, OSKO_TRUNCATE_STATUS truncate) : m_status(status), m_errorCode(0), m_truncateStatus(truncate) {}
WriterStatus::WriterStatus(const std::exception&) : WriterStatus() {}
WriterStatus::WriterStatus(long) : WriterStatus() {}
WriterStatus::WriterStatus(const OSKOWriterException&) : WriterStatus() {}
WriterStatus::WriterStatus(unsigned, STATUS) : WriterStatus() {}
long WriterStatus::translateResultCode(unsigned) { return -1; }
std::wstring WriterStatus::makeErrorMessage(long, unsigned) { return {}; }
std::wstring WriterStatus::getExceptionLogMessage(const OSKOWriterException&) { return {}; }
std::wstring WriterStatus::getCppExceptionLogMessage(const std::exception&) { return {}; }
std::wstring WriterStatus::getUnknownExceptionLogMessage() { return {}; }
DebugModeChanger::DebugModeChanger() {}
DebugModeChanger::~DebugModeChanger() {}

// The writer's exception: takes the first recorded error identifier at construction.
#include "OSKOWriter/OSKOWriterException.h"

#include "OSKOWriter/VNTErrorCache.h"

OSKOWriterException::OSKOWriterException(const std::string& message, unsigned code, const wchar_t* file,
                                         const char* function, int line, OSKOREPAIR_STATUS repairStatus)
    : std::domain_error(message),
      resultCode_(code),
      errorId_(tamo::vantrel::VNTErrorCache::getLastError(true)),
      repairStatus_(repairStatus),
      sourceFile_(file),
      function_(function),
      line_(line)
{
}

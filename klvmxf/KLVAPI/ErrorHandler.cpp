// ErrorHandler: default bodies of the operations that only the checker's handlers give meaning to.
#include <klvmxf/ErrorHandler.h>

void ErrorHandler::info(std::string const&) {}
void ErrorHandler::report(util::uuid const&, int, std::string const&) {}
void ErrorHandler::flush() {}
void ErrorHandler::pushLocator() {}
void ErrorHandler::popLocator() {}

#pragma once

#include <string>

// Empty with the document's duration, else why the library refused it.
std::string readNrtDuration(const std::string& xml, unsigned long long& duration);

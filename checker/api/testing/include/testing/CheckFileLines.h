// Test support: the detailed log lines of one whole check of a file, with English texts.
#pragma once

#include <string>
#include <vector>

#include <testing/RecordingCallback.h>

#include "run/VantrelImpl.h"

namespace vantrel_testing {

inline std::vector<std::string> checkFileLines(const std::string& path)
{
    EnglishLanguage english;
    RecordingCallback caller;
    tamo::vantrel::VantrelImpl checker("");
    checker.setCallback(&caller);
    (void)checker.checkFile(path.c_str(), {});
    return caller.lines;
}

} // namespace vantrel_testing

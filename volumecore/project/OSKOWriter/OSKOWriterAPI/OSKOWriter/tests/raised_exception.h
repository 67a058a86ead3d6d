// The writer exception a call raises; a test failure when it raises none.
#pragma once

#include <gtest/gtest.h>

#include <OSKOWriter/OSKOWriterException.h>

namespace writertest {

template <typename F>
OSKOWriterException raisedBy(F call)
{
    try {
        call();
    } catch (const OSKOWriterException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return OSKOWriterException("", 0, L"", "", 0, OSKOWriterException::OSKO_NOREPAIR);
}

} // namespace writertest

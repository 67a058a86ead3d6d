/*
 * Supplies the out-of-line destructors of the driver's interface types and the constructors of its
 * exception, which hands its text to std::logic_error (an empty one by default) and keeps the
 * result, file, function and line.
 */
#include "NALOKQEAPI/DataBuffer.h"
#include "NALOKQEAPI/NALODriver2.h"

NALOKQE::DataBuffer::~DataBuffer() = default;

NALODriver2Exception::NALODriver2Exception() : std::logic_error(std::string()) {}

NALODriver2Exception::NALODriver2Exception(const std::string& text, KQE_RESULT result, const wchar_t* file,
                                           const char* function, int line)
    : std::logic_error(text), m_result(result), m_file(file), m_function(function), m_line(line)
{
}

NALODriver2Exception::~NALODriver2Exception() = default;

NALOSourceBuffer::~NALOSourceBuffer() = default;

NALOSource2::~NALOSource2() = default;

INotifyPictureDivideAllocation::~INotifyPictureDivideAllocation() = default;

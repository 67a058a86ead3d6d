// ImplException: the result code that the binding templates and the document holder throw to the
// stream writer operation under way, which returns it.
#pragma once

#include <NALOKQE/KQEResult.h>

class ImplException {
public:
    explicit ImplException(KQE_RESULT code) : m_code(code) {}
    KQE_RESULT getCode() const { return m_code; }

private:
    KQE_RESULT m_code;
};

// The codes of the stream writers.
namespace NRTFileIOResult {
constexpr KQE_RESULT kNotPermitted = 0x84000001;     // the provider does not permit the writer
constexpr KQE_RESULT kNoDocument = 0x84000002;
constexpr KQE_RESULT kParseError = 0x84000003;       // parser error or unexpected exception
constexpr KQE_RESULT kXMLException = 0x84000004;
constexpr KQE_RESULT kDOMException = 0x84000005;
constexpr KQE_RESULT kBadAttributeText = 0x84000006;
constexpr KQE_RESULT kTooManyEntries = 0x84000007;
constexpr KQE_RESULT kTextTooLong = 0x84000008;
constexpr KQE_RESULT kBadHexLength = 0x84000009;
constexpr KQE_RESULT kElementNotFound = 0x8400000a;
constexpr KQE_RESULT kNotExpressible = 0x8400000b;
constexpr KQE_RESULT kLibraryRead = 0x8400000c;
constexpr KQE_RESULT kLibraryConvert = 0x8400000d;
constexpr KQE_RESULT kIndexMissing = 0x8400000e;
constexpr KQE_RESULT kIndexUnusable = 0x8400000f;
// A volume file that is missing, not a regular file or too large to be a management file.
constexpr KQE_RESULT kFileUnreadable = 0x83000001;
} // namespace NRTFileIOResult

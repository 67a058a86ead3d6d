// The limits every parse of a volume's documents keeps, by the read-only view and by the writer:
// element nesting and namespace declarations, both of which the XML reader pays for with the square
// of a document's size when they are unbounded.
#pragma once

#include <istream>

#include <xercesc/sax/InputSource.hpp>

#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {

// Counts the open elements of a document and refuses nesting deeper than kMaxElementDepth: the
// reader resolves each name's prefix by walking every open element, so deep nesting would cost the
// square of the document's size. The management files nest five deep.
class NestingGuard {
public:
    static constexpr unsigned kMaxElementDepth = 64;

    explicit NestingGuard(long code)
        : m_code(code)
    {
    }
    // SDKException with the code past the limit.
    void enter();
    void leave()
    {
        if (m_depth > 0)
            --m_depth;
    }
    void reset() { m_depth = 0; }

private:
    long m_code;
    unsigned m_depth = 0;
};

// An input source that refuses a document with more than kMaxDeclarations occurrences of "xmlns"
// (NUL bytes between its letters skipped, so that UTF-16 and UCS-4 count too), with an SDKException
// carrying the code: the reader looks a prefix up through every declaration in scope, so a tag with
// many declarations and prefixed names would cost the square of its size. The management files
// declare one or two namespaces. It reads a narrow stream, or the bytes of another input source.
class DeclarationLimitedInputSource : public xercesc::InputSource {
public:
    static constexpr unsigned kMaxDeclarations = 1000;

    DeclarationLimitedInputSource(std::istream& stream, long code);
    // source must outlive this one.
    DeclarationLimitedInputSource(const xercesc::InputSource& source, long code);
    ~DeclarationLimitedInputSource() override;
    xercesc::BinInputStream* makeStream() const override;

private:
    std::istream* m_stream = nullptr;
    const xercesc::InputSource* m_source = nullptr;
    long m_code;
};

} // namespace OSKOCORE

// The frame of every document parser of the read-only view: a SAX2 reader that reads the document
// only (no external DTD, no external entity, bounded entity expansion, the nesting and declaration
// limits of OSKOCOREAPI/XMLLimits.h), the parser's filter over it, and the conversion of every
// failure into one SDKException with the document's final code.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <OSKOCOREAPI/DullErrorHandler.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/StdStreams.h>
#include <OSKOCOREAPI/XMLLimits.h>

namespace OSKOCORE {
namespace RVXML {

struct DocumentKind {
    long firstCode;   // a document without root element
    long finalCode;   // every failure as the caller sees it
    const char* word; // in "unknown error on parsing <word>"
};

extern const DocumentKind kIndexDocument;
extern const DocumentKind kAliasDocument;
extern const DocumentKind kDiscMetaDocument;
extern const DocumentKind kMediaProfileDocument;
extern const DocumentKind kNRTMetaDocument;

// Refuses every external entity: resolving one throws.
class RefusingEntityResolver : public xercesc::EntityResolver {
public:
    ~RefusingEntityResolver() override;
    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override;
};

// A namespace-aware SAX2 reader that validates nothing, loads no DTD or schema from outside the
// document and limits entity expansion.
class DocumentReader {
public:
    DocumentReader();
    ~DocumentReader();
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    xercesc::SAX2XMLReader* get() const { return m_reader.get(); }
    xercesc::EntityResolver* resolver() { return &m_resolver; }

private:
    xercesc::SecurityManager m_security;
    RefusingEntityResolver m_resolver;
    std::unique_ptr<xercesc::SAX2XMLReader> m_reader;
};

// Rethrows the exception in flight as the document's SDKException: an XMLException keeps its
// message and place; an SDKException passes unchanged where the document's checks already use its
// final code, else becomes the message at (file, line); anything else is "unknown error on
// parsing <word>".
[[noreturn]] void throwParseFailure(const DocumentKind& kind, const char* file, unsigned long line);

// Parser: a SAX2XMLFilterImpl constructed over the reader, with clearRoot() and getRootElement().
template <typename Parser>
auto execDocumentParser(std::istream& in, const DocumentKind& kind, const char* file, unsigned long line)
    -> decltype(std::declval<Parser&>().getRootElement())
{
    try {
        DocumentReader reader;
        auto parser = std::make_shared<Parser>(reader.get());
        parser->setEntityResolver(reader.resolver());
        xercesc_x::DullErrorHandler errors;
        parser->setErrorHandler(&errors);
        DeclarationLimitedInputSource source(in, kind.firstCode);
        parser->clearRoot();
        parser->parse(source);
        auto root = parser->getRootElement();
        if (!root)
            throw SDKException(file, line, kind.firstCode, std::string("no root element"));
        return root;
    } catch (...) {
        throwParseFailure(kind, file, line);
    }
}

} // namespace RVXML
} // namespace OSKOCORE

// The parser frame: the reader's safe set-up and the failure conversion.
#include <RVXML/ParserFrame.h>

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <RVXML/XMLException.h>

namespace OSKOCORE {
namespace RVXML {

const DocumentKind kIndexDocument{OSKO_ERROR_INDEX, OSKO_ERROR_DISC_CORRUPTED, "INDEX"};
const DocumentKind kAliasDocument{OSKO_ERROR_ALIAS, OSKO_ERROR_DISC_CORRUPTED, "ALIAS"};
const DocumentKind kDiscMetaDocument{OSKO_ERROR_DISCMETA, OSKO_ERROR_DISC_CORRUPTED, "DISCMETA"};
const DocumentKind kMediaProfileDocument{OSKO_ERROR_MEDIAPROFILE, OSKO_ERROR_MEDIAPROFILE, "MediaProfile"};
const DocumentKind kNRTMetaDocument{OSKO_ERROR_NRTMETADATA, OSKO_ERROR_NRTMETADATA, "NRTMETA"};

namespace {

// Entity references expanded in one document at most; the management files use none.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

} // namespace

RefusingEntityResolver::~RefusingEntityResolver() = default;

xercesc::InputSource* RefusingEntityResolver::resolveEntity(const XMLCh* const, const XMLCh* const)
{
    static const XMLCh refused[] = {u'e', u'x', u't', u'e', u'r', u'n', u'a', u'l', u' ', u'e', u'n', u't',
                                    u'i', u't', u'y', u' ', u'r', u'e', u'f', u'u', u's', u'e', u'd', 0};
    throw xercesc::SAXException(refused);
}

DocumentReader::DocumentReader()
    : m_reader(xercesc::XMLReaderFactory::createXMLReader())
{
    m_security.setEntityExpansionLimit(kEntityExpansionLimit);
    m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpacePrefixes, true);
    m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesLoadSchema, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    m_reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &m_security);
}

DocumentReader::~DocumentReader() = default;

void throwParseFailure(const DocumentKind& kind, const char* file, unsigned long line)
{
    try {
        throw;
    } catch (const XMLException& e) {
        throw SDKException(e.file(), e.line(), kind.finalCode, std::string(e.what()));
    } catch (const SDKException& e) {
        // Passed on as raised where the code stays the same (media profile, non-real-time
        // metadata): wrapping it again would only repeat its text and place inside the message.
        if (kind.firstCode == kind.finalCode)
            throw;
        throw SDKException(file, line, kind.finalCode, std::string(e.what()));
    } catch (...) {
        throw SDKException(file, line, kind.finalCode, std::string("unknown error on parsing ") + kind.word);
    }
}

} // namespace RVXML
} // namespace OSKOCORE

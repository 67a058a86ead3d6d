// Document output of the managers and conversion of model failures.
#include <RVXML/GenericXMLManager.h>

#include <OSKOCOREAPI/SAX2Printer.h>
#include <OSKOCOREAPI/StdStreams.h>

namespace OSKOCORE {
namespace RVXML {

void writeXMLDocument(GenericXMLElement& root, std::ostream& out, const wchar_t* prefix)
{
    xercesc_x::StdOutputStream stream(out);
    xercesc_x::SAX2PrettyPrinter printer(&stream);
    printer.startDocument();
    root.serialize(&printer, prefix, nullptr);
    printer.endDocument();
    root.clearHandler();
}

void throwAsInternal(const XMLException& e)
{
    throw SDKException(e.file(), e.line(), OSKO_ERROR_INTERNAL, std::string(e.what()));
}

} // namespace RVXML
} // namespace OSKOCORE

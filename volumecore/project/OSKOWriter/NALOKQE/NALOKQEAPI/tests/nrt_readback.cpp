// Reads a clip's M01.XML back with the metadata library (its own unit: the XML parser's names
// clash with klvmxf's).
#include "nrt_readback.h"

#include <metaxml/Parser.h>
#include <nrt/nrt_parse.h>

std::string readNrtDuration(const std::string& xml, unsigned long long& duration)
{
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _NrtMeta* nrt = nullptr;
    _NrtErrInfo err{};
    const int result = nrtParseNrtMeta(xml.data(), static_cast<int>(xml.size()), &nrt, 11100, handler, &err);
    xmlDltParserHandler(handler);
    if (result != 0 || nrt == nullptr)
        return "nrtParseNrtMeta " + std::to_string(result) + " at line " + std::to_string(err.line) + " error " +
               std::to_string(err.err_no);
    duration = nrt->duration;
    nrtFreeNrtMeta(nrt);
    return {};
}

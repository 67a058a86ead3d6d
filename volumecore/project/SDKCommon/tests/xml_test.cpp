// The SAX2 printers, attribute list, error handler and stream adapters over Xerces-C.
#include <OSKOCOREAPI/AttributesImpl.h>
#include <OSKOCOREAPI/DullErrorHandler.h>
#include <OSKOCOREAPI/SAX2Printer.h>
#include <OSKOCOREAPI/StdStreams.h>
#include <OSKOCOREAPI/xstring.h>

#include <memory>
#include <sstream>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include <gtest/gtest.h>

using namespace xercesc_x;

namespace {

// Feeds SAX2 events to the printers by hand and compares the exact text they write through an
// output stream adapter into a string. Small helpers turn narrow literals into Xerces strings and
// keep them alive during the call. The attribute list is then checked by itself, and finally a
// real parser reads from standard streams through the input adapter, with an error handler that
// decides what is thrown.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The namespace is left empty, so the same name serves as local and as qualified name.
Attribute attribute(const char* name, const char* value)
{
    return Attribute{XString(), c2x(name), c2x(name), c2x("CDATA"), c2x(value)};
}

// The converted text stays in a local variable because the printer receives a bare pointer. The
// length counts XMLCh units, not the bytes of the narrow text.
void characters(SAX2Printer& p, const char* text)
{
    const XString x = c2x(text);
    p.characters(x.c_str(), x.size());
}

void start(SAX2Printer& p, const char* name, const AttributesImpl& attributes = AttributesImpl())
{
    const XString x = c2x(name);
    p.startElement(u"", x.c_str(), x.c_str(), attributes);
}

void end(SAX2Printer& p, const char* name)
{
    const XString x = c2x(name);
    p.endElement(u"", x.c_str(), x.c_str());
}

} // namespace

TEST(SAX2PrettyPrinter, IndentsAndCloses)
{
    std::ostringstream out;
    StdOutputStream stream(out);
    SAX2PrettyPrinter printer(&stream);
    printer.startDocument();
    start(printer, "a", AttributesImpl({attribute("k", "1 & <2>")}));
    // The line breaks in the expected text are these newline events; the printer itself adds the
    // tabs.
    characters(printer, "\n");
    start(printer, "b");
    characters(printer, "t & <u>");
    // Indentation is off while b is closed, so its end tag follows the text directly.
    printer.setIndentFlag(false);
    end(printer, "b");
    printer.setIndentFlag(true);
    characters(printer, "\n");
    start(printer, "empty");
    // An element closed right after its start, with nothing between, is written in the short form
    // <empty/>.
    end(printer, "empty");
    characters(printer, "\n");
    const XString pi = c2x("pi"), data = c2x("x");
    printer.processingInstruction(pi.c_str(), data.c_str());
    end(printer, "a");
    printer.endDocument();
    // In an attribute value & and < are escaped but > is left as it is, while in text > is escaped
    // too.
    EXPECT_EQ(out.str(), kDeclaration + "<a k=\"1 &amp; &lt;2>\">\n\t<b>t &amp; &lt;u&gt;</b>\n\t<empty/>\n<?pi x?></a>");
}

TEST(SAX2Printer, ExpandedNamespacesAndUnrepresentable)
{
    std::ostringstream out;
    StdOutputStream stream(out);
    // The last argument makes names appear as namespace and local name, so p:e becomes urn:n:e.
    // Characters that US-ASCII lacks are written as character references, so U+00E9 becomes
    // &#xE9;.
    SAX2Printer printer(&stream, "US-ASCII", xercesc::XMLFormatter::UnRep_CharRef, true);
    AttributesImpl attributes;
    attributes.impl().push_back(Attribute{c2x("urn:n"), c2x("k"), c2x("p:k"), c2x("CDATA"), c2x("v")});
    const XString uri = c2x("urn:n"), local = c2x("e"), q = c2x("p:e");
    printer.startElement(uri.c_str(), local.c_str(), q.c_str(), attributes);
    characters(printer, "caf\xc3\xa9");
    printer.endElement(uri.c_str(), local.c_str(), q.c_str());
    // The declaration is there although startDocument() was not called.
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<urn:n:e urn:n:k=\"v\">caf&#xE9;</urn:n:e>");
}

TEST(AttributesImpl, Lookups)
{
    AttributesImpl attributes({attribute("a", "1"), attribute("b", "2"), attribute("c", "3")});
    EXPECT_EQ(attributes.getLength(), 3u);
    // The cast selects the overload that takes an index rather than a name. An index past the end
    // gives null, and 3 is already past the end of three entries.
    EXPECT_EQ(attributes.getValue(XMLSize_t(5)), nullptr);
    EXPECT_EQ(attributes.getQName(XMLSize_t(3)), nullptr);
    EXPECT_EQ(x2c(attributes.getValue(XMLSize_t(1))), "2");
    const XString b = c2x("b"), z = c2x("z");
    EXPECT_EQ(attributes.getIndex(b.c_str()), 1);
    EXPECT_EQ(attributes.getIndex(z.c_str()), -1);
    EXPECT_EQ(attributes.getIndex(u"", b.c_str()), 1);
    // A failed lookup of this form returns false and leaves the variable alone, which the value 99
    // shows.
    XMLSize_t index = 99;
    EXPECT_FALSE(attributes.getIndex(z.c_str(), index));
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(x2c(attributes.getValue(b.c_str())), "2");
    EXPECT_EQ(x2c(attributes.getType(u"", b.c_str())), "CDATA");
    EXPECT_EQ(attributes.getValue(z.c_str()), nullptr);
    // The name matches but the namespace does not, and both are needed.
    EXPECT_EQ(attributes.getType(u"x", b.c_str()), nullptr);
}

TEST(XmlParsing, StreamSourceAndDullErrorHandler)
{
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    DullErrorHandler errors;
    reader->setErrorHandler(&errors);
    // Built by hand so that the same exception can go to both methods: warning() swallows it and
    // error() throws it.
    xercesc::SAXParseException warning(u"w", u"", u"", 1, 1);
    EXPECT_NO_THROW(errors.warning(warning));
    EXPECT_THROW(errors.error(warning), xercesc::SAXParseException);

    std::istringstream good("<a><b/></a>");
    StdInputSource goodSource(good);
    EXPECT_NO_THROW(reader->parse(goodSource));
    std::istringstream bad("<a><b></a>");
    StdInputSource badSource(bad);
    // The mismatched end tag makes the handler throw, and the exception passes out through
    // parse().
    EXPECT_THROW(reader->parse(badSource), xercesc::SAXParseException);

    std::istringstream in("abc");
    StdInputStream stream(in);
    XMLByte buffer[8];
    EXPECT_EQ(stream.curPos(), 0u);
    EXPECT_EQ(stream.readBytes(buffer, 2), 2u);
    EXPECT_EQ(stream.curPos(), 2u);
    // Asking for more than is left returns what there is, here 1 byte, and the next read returns
    // 0. After the end has been hit, the position is reported as -1 and no longer as an offset.
    EXPECT_EQ(stream.readBytes(buffer, 8), 1u);
    EXPECT_EQ(stream.readBytes(buffer, 8), 0u);
    EXPECT_EQ(stream.curPos(), XMLFilePos(-1));
    std::ostringstream out;
    StdOutputStream output(out);
    output.writeBytes(reinterpret_cast<const XMLByte*>("xy"), 2);
    EXPECT_EQ(output.curPos(), 2u);
}

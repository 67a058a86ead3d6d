// Tests of parsing from streams and memory and of the routing of libxml2's errors.
#include <messages/xml/XmlValidation.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>

#include <gtest/gtest.h>

#include <messages/xml/XMLLocator.h>
#include <messages/xml/XMLPointerDeleter.h>
#include <mxf/constants/ValidatorErrorCodes.h>

#include "RecordingErrorHandler.h"

namespace {

using Document = std::unique_ptr<xmlDoc, XMLPointerDeleter<xmlDoc*>>;

using Parse = std::function<xmlDoc*(const std::string&, XMLLocator*, ErrorHandler*)>;

// A parse that fails gives a null pointer. The unique_ptr is then empty and never runs its
// deleter, so tests can wrap a result before they look at it.
Document own(xmlDoc* document)
{
    return Document(document, XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
}

// The stream dies when this returns, so a test that uses the document afterwards also shows that
// the tree does not depend on its input.
xmlDoc* parseThroughStream(const std::string& text, XMLLocator* locator, ErrorHandler* handler)
{
    std::istringstream in(text);
    return parseXmlStream(in, locator, handler);
}

// Pairs a way of parsing with a name for the trace. Both forms have one signature, so a test loops
// over them and expects the same outcome from each.
struct ParseForm {
    const char* name;
    Parse parse;
};

const ParseForm parseForms[] = {
    {"memory", parseXmlMemory},
    {"stream", parseThroughStream},
};

TEST(XmlParse, WellFormedDocumentFromBothFormsWithoutReports)
{
    for (const ParseForm& form : parseForms) {
        SCOPED_TRACE(form.name);
        XMLLocator locator;
        RecordingErrorHandler handler(&locator);
        const Document document = own(form.parse("<?xml version=\"1.0\"?>\n<a x=\"1\"><b>text</b></a>\n", &locator, &handler));
        ASSERT_NE(document, nullptr);
        // libxml2 names are unsigned char, hence the cast. The ASSERT above has to stop the test
        // first, because a null document has no root to read.
        EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(document.get())->name), "a");
        EXPECT_TRUE(handler.reports.empty()) << handler.texts();
        // A position of -1 means that the locator points nowhere. One left over from this parse
        // would be attached to later reports that have nothing to do with it.
        EXPECT_EQ(std::streamoff(locator.streampos()), -1);
    }
}

TEST(XmlParse, MalformedDocumentReportsParserErrorsAtTheirLine)
{
    for (const ParseForm& form : parseForms) {
        SCOPED_TRACE(form.name);
        XMLLocator locator;
        RecordingErrorHandler handler(&locator);
        const Document document = own(form.parse("<a>\n<b>\n</a>\n", &locator, &handler));
        EXPECT_EQ(document, nullptr);
        ASSERT_FALSE(handler.reports.empty());
        const RecordedReport& first = handler.reports.front();
        EXPECT_EQ(first.code, E_XML_PARSER);
        EXPECT_EQ(first.level, 3);      // a well-formedness error is fatal
        EXPECT_EQ(first.line, 3);       // the end tag that does not match
        // back() and front() below are undefined on an empty string, so this must be an ASSERT.
        // The two checks after it show that the text arrives trimmed, without the newline that
        // ends libxml2's messages.
        ASSERT_FALSE(first.text.empty());
        EXPECT_NE(first.text.back(), '\n');
        EXPECT_NE(first.text.front(), ' ');
        for (const RecordedReport& report : handler.reports)
            EXPECT_EQ(report.code, E_XML_PARSER) << report.text;
    }
}

TEST(XmlParse, LineNumbersBeyond65535AreKept)
{
    const std::string text = "<a>" + std::string(70000, '\n') + "<b></a>";
    XMLLocator locator;
    RecordingErrorHandler handler(&locator);
    const Document document = own(parseXmlMemory(text, &locator, &handler));
    ASSERT_FALSE(handler.reports.empty());
    EXPECT_EQ(handler.reports.front().line, 70001);
}

TEST(XmlParse, NamespaceErrorIsReportedAsOtherDomain)
{
    XMLLocator locator;
    RecordingErrorHandler handler(&locator);
    // The prefix is never declared. libxml2 can still build the tree, so the test expects both a
    // document and a report, unlike the malformed texts above.
    const Document document = own(parseXmlMemory("<p:a/>", &locator, &handler));
    ASSERT_NE(document, nullptr);   // an undeclared prefix is an error, not a fatal one
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].code, E_XML_OTHER);
    EXPECT_EQ(handler.reports[0].level, 2);
    EXPECT_EQ(handler.reports[0].line, 1);
}

TEST(XmlParse, NullHandlerAndNullLocatorReportNothing)
{
    for (const ParseForm& form : parseForms) {
        SCOPED_TRACE(form.name);
        // Without a handler, the null result is the only sign of failure that the caller gets.
        // own() frees the tree of the well-formed case.
        EXPECT_EQ(own(form.parse("<a><b></a>", nullptr, nullptr)), nullptr);
        EXPECT_NE(own(form.parse("<a/>", nullptr, nullptr)), nullptr);
    }
}

// The first fatal error ends the parse with the handler's exception; libxml2 reports nothing
// more, and everything it built is freed (the sanitizer build checks for leaks).
TEST(XmlParse, HandlerExceptionLeavesTheParse)
{
    for (const ParseForm& form : parseForms) {
        SCOPED_TRACE(form.name);
        ThrowingErrorHandler handler(3);
        // Text follows the mismatched end tag, with another element left open. A count of exactly
        // one report therefore shows that the parse stopped at the first error and did not run on.
        EXPECT_THROW((void)form.parse("<a>\n<b>\n</a>\n<c>", nullptr, &handler), std::runtime_error);
        EXPECT_EQ(handler.reports.size(), 1u) << handler.texts();
    }
}

TEST(XmlParse, HandlerExceptionOnAnErrorAlsoLeavesTheParse)
{
    ThrowingErrorHandler handler(2);
    // Two undeclared prefixes would give two reports of level 2. A level 2 error does not stop
    // libxml2 by itself, so a count of 1 shows that the exception did.
    EXPECT_THROW((void)parseXmlMemory("<p:a><q:b/></p:a>", nullptr, &handler), std::runtime_error);
    EXPECT_EQ(handler.reports.size(), 1u) << handler.texts();
}

// Serves its text, then fails as a broken device does.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string text) : text_(std::move(text))
    {
        // The pointers refer to the member, not to the parameter, which is gone after
        // construction. The get area ends with the text, so the first read beyond it calls
        // underflow().
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // An istream catches what its buffer throws during a read and sets badbit. It passes the
    // exception on only when badbit is in its exceptions() mask, and the next two tests differ in
    // just that.
    int_type underflow() override { throw std::runtime_error("device failed"); }

private:
    std::string text_;
};

TEST(XmlParse, StreamFailureEndsTheDocument)
{
    FailingBuffer buffer("<a><b>");
    std::istream in(&buffer);
    RecordingErrorHandler handler;
    // With no mask set, the failure looks like the end of the input. Both elements are still open
    // there, so the document is not well-formed.
    EXPECT_EQ(own(parseXmlStream(in, nullptr, &handler)), nullptr);
    EXPECT_FALSE(handler.reports.empty());
}

TEST(XmlParse, StreamExceptionLeavesTheParse)
{
    FailingBuffer buffer("<a><b>");
    std::istream in(&buffer);
    // With this mask the stream rethrows the buffer's own exception, so what() below is the
    // original text and not that of std::ios_base::failure.
    in.exceptions(std::ios::badbit);
    RecordingErrorHandler handler;
    try {
        (void)parseXmlStream(in, nullptr, &handler);
        FAIL() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "device failed");
    }
    // The exception has to win over the unclosed elements. A report here would blame the document
    // for a fault of the device.
    EXPECT_TRUE(handler.reports.empty()) << handler.texts();
}

TEST(XmlParse, QualifiedName)
{
    // The braces zero each field, so `unprefixed` has a null prefix. A null namespace, a null
    // prefix and an empty prefix must all give the bare name, without a leading colon.
    xmlNs prefixed{};
    prefixed.prefix = reinterpret_cast<const xmlChar*>("nrt");
    xmlNs unprefixed{};
    xmlNs emptyPrefix{};
    emptyPrefix.prefix = reinterpret_cast<const xmlChar*>("");
    EXPECT_EQ(qualifiedXmlName(&prefixed, "Duration"), "nrt:Duration");
    EXPECT_EQ(qualifiedXmlName(&unprefixed, "Duration"), "Duration");
    EXPECT_EQ(qualifiedXmlName(&emptyPrefix, "Duration"), "Duration");
    EXPECT_EQ(qualifiedXmlName(nullptr, "Duration"), "Duration");
}

} // namespace

// Tests of validation against the embedded schemas.
#include <messages/xml/XmlValidation.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <discmeta/MetadataFileKinds.h>
#include <messages/xml/XMLLocator.h>
#include <messages/xml/XMLPointerDeleter.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "RecordingErrorHandler.h"

namespace {

using SharedDocument = std::shared_ptr<xmlDoc>;

SharedDocument parse(const std::string& text)
{
    SharedDocument document(parseXmlMemory(text, nullptr, nullptr), XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
    // This has to be an EXPECT, since gtest's ASSERT macros need a function that returns void.
    // After a failure the caller goes on with a null document.
    EXPECT_NE(document, nullptr);
    return document;
}

// The smallest valid non-real-time metadata document; line 6 holds the second LtcChange.
const std::string validNrt = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta:ver.2.20" lastUpdate="2024-01-01T00:00:00Z">
  <TargetMaterial umidRef="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899"/>
  <Duration value="100"/>
  <LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="00000000" status="increment"/>
    <LtcChange frameCount="99" value="24030000" status="end"/>
  </LtcChangeTable>
  <CreationDate value="2024-01-01T00:00:00Z"/>
</NonRealTimeMeta>
)";

std::string withSecondStatus(const std::string& status)
{
    std::string text = validNrt;
    // The 12 is the length of status="end" with its quotes. The first LtcChange has the status
    // "increment", so the search can only hit the second one, and the line numbers stay as they
    // were.
    text.replace(text.find("status=\"end\""), 12, "status=\"" + status + "\"");
    return text;
}

TEST(XmlValidation, ValidDocumentAndLocatorResetAfterwards)
{
    const SharedDocument document = parse(validNrt);
    XMLLocator locator;
    // A fresh locator already has no position, so one is set first. The -1 at the end then proves
    // that validation clears it.
    locator.setStreampos(std::streampos(std::streamoff(42)));
    RecordingErrorHandler handler(&locator);
    EXPECT_TRUE(validateXmlWithSchema(document.get(), SchemaFileNames::NonRealTimeMetaV220, &locator, &handler));
    EXPECT_TRUE(handler.reports.empty()) << handler.texts();
    EXPECT_EQ(std::streamoff(locator.streampos()), -1);
}

TEST(XmlValidation, InvalidDocumentReportsSchemaErrorsAtTheirLine)
{
    const SharedDocument document = parse(withSecondStatus("start"));
    XMLLocator locator;
    RecordingErrorHandler handler(&locator);
    // The schema name carries a leading "./" here and must still find the same embedded schema as
    // the plain constant used in the other tests.
    EXPECT_FALSE(validateXmlWithSchema(document.get(), "./NonRealTimeMetaV220.xsd", &locator, &handler));
    // One bad attribute value must give one report, with level 2, an error, and not level 3 as for
    // text that is not well-formed. The ASSERT guards the indexing below.
    ASSERT_EQ(handler.reports.size(), 1u) << handler.texts();
    EXPECT_EQ(handler.reports[0].code, E_XML_SCHEMA);
    EXPECT_EQ(handler.reports[0].level, 2);
    EXPECT_EQ(handler.reports[0].line, 6);
    EXPECT_NE(handler.reports[0].text.find("status"), std::string::npos) << handler.reports[0].text;
    EXPECT_EQ(std::streamoff(locator.streampos()), -1);
}

TEST(XmlValidation, NullHandlerGivesTheSameResult)
{
    // The temporary shared_ptr lives until the end of the full expression, so the document
    // outlasts the call that uses its raw pointer.
    EXPECT_TRUE(validateXmlWithSchema(parse(validNrt).get(), SchemaFileNames::NonRealTimeMetaV220, nullptr, nullptr));
    EXPECT_FALSE(validateXmlWithSchema(parse(withSecondStatus("none")).get(), SchemaFileNames::NonRealTimeMetaV220,
                                       nullptr, nullptr));
}

TEST(XmlValidation, NullDocumentIsInvalidWithoutReports)
{
    XMLLocator locator;
    RecordingErrorHandler handler(&locator);
    // The result is false although nothing is reported, so an empty list of reports does not by
    // itself mean that a document is valid.
    EXPECT_FALSE(validateXmlWithSchema(nullptr, SchemaFileNames::NonRealTimeMetaV220, &locator, &handler));
    EXPECT_TRUE(handler.reports.empty()) << handler.texts();
    EXPECT_EQ(std::streamoff(locator.streampos()), -1);
}

TEST(XmlValidation, SchemaOutsideTheRegistryIsRefused)
{
    const SharedDocument document = parse(validNrt);
    // These are the name of another schema, the right name without its version, and the right file
    // name under an absolute path. The last shows that matching the final part of a path is not
    // enough, even though "./" is accepted.
    for (const std::string& name : {std::string("DM_Programme.xsd"), std::string("NonRealTimeMeta.xsd"),
                                    std::string("/tmp/NonRealTimeMetaV220.xsd")}) {
        SCOPED_TRACE(name);
        try {
            (void)validateXmlWithSchema(document.get(), name, nullptr, nullptr);
            FAIL() << "no exception";
        } catch (const util::assertion_failure& failure) {
            // The text is the fixed prefix of an assertion failure followed by the condition, so
            // rewording the condition in the validation code breaks this test.
            EXPECT_STREQ(failure.what(), "assertion failure: valid schema");
        }
    }
}

TEST(XmlValidation, HandlerExceptionLeavesTheValidation)
{
    std::string text = withSecondStatus("start");
    text.replace(text.find("tcFps=\"25\""), 10, "tcFps=\"x\"");   // a second error
    const SharedDocument document = parse(text);
    XMLLocator locator;
    ThrowingErrorHandler handler(2);
    EXPECT_THROW((void)validateXmlWithSchema(document.get(), SchemaFileNames::NonRealTimeMetaV220, &locator, &handler),
                 std::runtime_error);
    // The handler is called once, for the first error, and its exception then reaches the caller.
    EXPECT_EQ(handler.reports.size(), 1u) << handler.texts();
}

// Set-up and validation from several threads at once: registration happens once, and each
// validation has its own contexts.
TEST(XmlValidation, ConcurrentSetUpAndValidation)
{
    const std::string invalid = withSecondStatus("spot");
    // The elements are int because each thread writes its own one without a lock. A vector<bool>
    // packs several results into shared storage, and such writes would race. The -1 marks a thread
    // that stored nothing.
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // `i` is copied because the loop goes on changing it while the thread runs. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            // Every thread registers, so these calls can overlap with each other and with
            // validations already running in other threads.
            registerSchemaInputCallbacks();
            std::unique_ptr<xmlDoc, XMLPointerDeleter<xmlDoc*>> document(
                parseXmlMemory(i % 2 == 0 ? validNrt : invalid, nullptr, nullptr), XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
            results[i] = validateXmlWithSchema(document.get(), SchemaFileNames::NonRealTimeMetaV220, nullptr, nullptr);
        });
    }
    // The results may be read only after the joins. Destroying a thread that is still joinable
    // would also end the program.
    for (std::thread& thread : threads)
        thread.join();
    // Even indexes used the valid text and odd ones the invalid text, so the threads got different
    // outcomes from the same schema at the same time.
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], i % 2 == 0 ? 1 : 0) << "thread " << i;
}

} // namespace

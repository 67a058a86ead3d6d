// The non-real-time metadata document of each version, added to an ffmpeg D-10 file by
// vantrel_embed_nrt, through the whole check: recognised, rewritten and valid.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "run_test_support.h"

using namespace tamo::vantrel;

namespace {

const std::string D10_ARGUMENTS = klvmxf_testing::d10Arguments("0.2");

// The content is the same for every version; only the namespace and the extra declaration differ.
// libDeclaration goes straight after the closing quote of xmlns, so it is either empty or starts
// with a space.
std::string nrtDocument(const std::string& nrtNamespace, const std::string& libDeclaration)
{
    // The table matches the duration of 25: frames count from 0, so the end entry stands at frame
    // 24.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta xmlns=\"" + nrtNamespace + "\"" +
           libDeclaration +
           " lastUpdate=\"2024-01-01T00:00:00Z\">\n"
           "  <TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>\n"
           "  <Duration value=\"25\"/>\n"
           "  <LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000000\" status=\"increment\"/>\n"
           "    <LtcChange frameCount=\"24\" value=\"24000000\" status=\"end\"/></LtcChangeTable>\n"
           "  <CreationDate value=\"2024-01-01T00:00:00Z\"/>\n"
           "</NonRealTimeMeta>\n";
}

// Counts the lines that contain the text; a line holding it twice counts once.
std::size_t countLines(const run_testing::RecordingCallback& caller, const std::string& text)
{
    std::size_t count = 0;
    for (const std::string& line : caller.lines)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

TEST(EmbeddedNrtCheck, EveryVersionValidatesAfterTheRewrite)
{
    klvmxf_testing::TemporaryFolder folder;
    // The source file is made once and serves all rows, each of which embeds its own document into
    // a new copy.
    const std::string d10 = klvmxf_testing::writeFfmpegFile(folder, "D10.MXF", D10_ARGUMENTS).string();
    struct Row {
        const char* name;
        std::string document;
        // Passed on as the tool's last argument, and it has to agree with the version in the
        // document's namespace.
        const char* versionByte;
    };
    const Row rows[] = {
        {"1.00", nrtDocument("urn:schemas-merid:nonRealTimeMeta", ""), "0x10"},
        {"2.00", nrtDocument("urn:schemas-merid:nonRealTimeMeta:ver.2.00",
                             " xmlns:lib=\"urn:schemas-merid:lib:ver.1.00\""), "0x20"},
        {"2.20", nrtDocument("urn:schemas-merid:nonRealTimeMeta:ver.2.20", ""), "0x22"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string doc = (folder.path() / "DOC.XML").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the command reads it.
        std::ofstream(doc) << row.document;
        const std::string out = (folder.path() / "C0001.MXF").string();
        // The command goes through the shell without quoting, so none of the paths may contain
        // spaces.
        const std::string command =
            std::string(VNT_EMBED_NRT) + " " + d10 + " " + doc + " " + out + " " + row.versionByte;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        // The expected lines below are English, so the language has to be set before the check
        // runs.
        run_testing::EnglishLanguage english;
        // Declared before the checker, which holds a pointer to it, and so destroyed after it.
        run_testing::RecordingCallback caller;
        VantrelImpl checker("");
        checker.setCallback(&caller);
        checker.checkFile(out.c_str(), CheckOptions{});
        // Joined only for the trace, so that a failed count shows all the checker's output.
        std::string all;
        for (const std::string& line : caller.lines)
            all += line + "\n";
        SCOPED_TRACE(all);
        // Exactly one, so a check that skipped the document or handled it twice would fail.
        EXPECT_EQ(countLines(caller, "Validating embedded NRT metadata"), 1u);
        EXPECT_EQ(countLines(caller, "XSD Validation successful"), 1u);
        // The scheme ID is compared with the document's version, so a row with the wrong version
        // byte would show up here.
        EXPECT_EQ(countLines(caller, "TextBasedObject.TextBasedMetadataPayloadSchemeID inconsistent with NRT XML "
                                     "schema version"),
                  0u);
    }
}

} // namespace

// Writer errors: identifier layout, the first-error cache and the exception that empties it.
#include <gtest/gtest.h>

#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VNTErrorCache.h>

using tamo::vantrel::VNTErrorCache;

namespace {

// The cache outlives a single test, so it is emptied on both sides: no test sees an earlier
// identifier or leaves one behind.
class WriterErrorsTest : public ::testing::Test {
protected:
    void SetUp() override { VNTErrorCache::clear(); }
    void TearDown() override { VNTErrorCache::clear(); }

    // Each call takes the cached identifier away, so the order of calls decides which exception
    // carries it.
    static OSKOWriterException make()
    {
        return OSKOWriterException("failed", 0x91000006u, L"ClipWriter.cpp", "void Write()", 42,
                                   OSKOWriterException::OSKO_NOREPAIR);
    }
};

} // namespace

TEST_F(WriterErrorsTest, IdentifiersMatchTheirPublishedText)
{
    const struct {
        util::uuid id;
        const char* text;
    } rows[] = {
        {EC_OSKO, "b9e50000-83c8-11e5-88e9-00237d535bd8"},
        {EC_OSKO_Dravik, "8e550000-929a-11e5-801b-00237d535bd8"},
        {E_OSKO_UNCATEGORISED_ERROR, "b9e50203-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_TRUNCATE_ANNULUS, "b9e507fb-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_TRUNCATE_DURATION, "b9e507fc-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_TRUNCATE_AUDIO, "b9e51301-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE, "8e550402-929a-11e5-801b-00237d535bd8"},
        {E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER, "8e550302-929a-11e5-801b-00237d535bd8"},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since all rows share the same expectation.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(util::to_string(row.id), row.text);
    }
}

TEST_F(WriterErrorsTest, FirstRecordedIdentifierWinsUntilTaken)
{
    VNTErrorCache::setLastError(E_OSKO_NALO_READ);
    VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_NO_FOOTER);
    // The cache counts as specific while it holds something other than the uncategorised value.
    EXPECT_TRUE(VNTErrorCache::isSpecific());
    // With true the identifier is read and left in place; with false it is read and the cache goes
    // back to E_OSKO_UNCATEGORISED_ERROR. The second read therefore still returns the read error,
    // and only the third expectation sees the reset.
    EXPECT_EQ(VNTErrorCache::getLastError(true), E_OSKO_NALO_READ);
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_UNCATEGORISED_ERROR);
    EXPECT_FALSE(VNTErrorCache::isSpecific());

    // Recording the reset value leaves the cache open for the next identifier.
    VNTErrorCache::setLastError(E_OSKO_UNCATEGORISED_ERROR);
    VNTErrorCache::setLastError(E_OSKO_PARSEMPEG_I_PICTURE_GOP);
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_PARSEMPEG_I_PICTURE_GOP);
    VNTErrorCache::clear();
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_UNCATEGORISED_ERROR);
}

TEST_F(WriterErrorsTest, ExceptionTakesTheCachedIdentifierOnce)
{
    VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_NO_FOOTER);
    const OSKOWriterException first = make();
    // The first exception has already emptied the cache, so this one gets the uncategorised
    // identifier.
    const OSKOWriterException second = make();
    EXPECT_EQ(first.errorId(), E_OSKO_DATASPLITTER_NO_FOOTER);
    EXPECT_EQ(second.errorId(), E_OSKO_UNCATEGORISED_ERROR);

    // Copying must carry the identifier over and not ask the cache again, which by now holds the
    // reset value.
    OSKOWriterException copy = first;
    copy.setRepairStatus(OSKOWriterException::OSKO_REPAIR_OLD);
    EXPECT_STREQ(copy.what(), "failed");
    EXPECT_EQ(copy.resultCode(), 0x91000006u);
    EXPECT_EQ(copy.errorId(), E_OSKO_DATASPLITTER_NO_FOOTER);
    EXPECT_EQ(copy.repairStatus(), OSKOWriterException::OSKO_REPAIR_OLD);
    // The copy has its own status: changing it leaves the original at OSKO_NOREPAIR.
    EXPECT_EQ(first.repairStatus(), OSKOWriterException::OSKO_NOREPAIR);
    EXPECT_STREQ(copy.sourceFile(), L"ClipWriter.cpp");
    EXPECT_STREQ(copy.function(), "void Write()");
    EXPECT_EQ(copy.line(), 42);

    // The binding compiles only because the exception derives from std::logic_error, so handlers
    // for that type catch it too.
    const std::logic_error& asLogic = copy;
    EXPECT_STREQ(asLogic.what(), "failed");
}

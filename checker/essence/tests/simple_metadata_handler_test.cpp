// Tests of the simple metadata handler under the partial reader of an ffmpeg file.
#include "essence/SimpleMetadataHandler.h"

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOPartialReader.h>
#include <nalo/StructuralMetadata.h>

#include "TestHandlers.h"

// Named: the test sources of one executable may share a unity build.
namespace simple_metadata_test {

using essence_test::RecordingErrorHandler;

TEST(SimpleMetadataHandler, KeepsTheMasterMetadataOfTheLastModelThatConverts)
{
    klvmxf_testing::TemporaryFolder folder;
    auto const path = klvmxf_testing::writeFfmpegOp1a(folder);
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto reader = createNALOPartialReader(stream);
    auto handler = std::make_shared<SimpleMetadataHandler>();
    auto errors = std::make_shared<RecordingErrorHandler>();
    handler->setErrorHandler(errors);
    reader->setMetadataHandler(handler);

    // The random index pack holds no header metadata.
    reader->readRandomIndex();
    EXPECT_EQ(handler->getMasterMetadata(), nullptr);

    reader->readPartition(reader->readRunIn());
    auto const master = handler->getMasterMetadata();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->getEssenceFormat(), NALOEssenceFormat::MPEG);
    EXPECT_TRUE(errors->findings.empty());

    // A model without a Preface cannot be converted: the earlier result stays.
    handler->startMetadata();
    handler->model({std::make_shared<ContentStorage>()});
    handler->endMetadata();
    EXPECT_EQ(handler->getMasterMetadata(), master);
    ASSERT_EQ(errors->findings.size(), 1u);
    EXPECT_EQ(errors->findings[0].level, 2);
    EXPECT_EQ(errors->findings[0].code, util::uuid{});
    EXPECT_EQ(errors->findings[0].text.rfind("metadata conversion failed - ", 0), 0u) << errors->findings[0].text;
    EXPECT_GT(errors->findings[0].text.size(), std::string("metadata conversion failed - ").size());

    // Without an error handler a failure is silent; the master metadata outlives the handler.
    handler->setErrorHandler(nullptr);
    handler->model({});
    handler.reset();
    reader.reset();
    EXPECT_EQ(master->getEssenceFormat(), NALOEssenceFormat::MPEG);
    EXPECT_EQ(errors->findings.size(), 1u);
}

} // namespace simple_metadata_test

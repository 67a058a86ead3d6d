// The metadata store hook: inert until installed, then every successful store hands over its
// writer kind and bytes; failed stores hand nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <NALOKQE/OBase.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/PicturePointerStreamWriter.h>

namespace {

class PathlessClip : public OBase {
public:
    PathlessClip() : OBase(L"", L"", 1, 0, 2, 1) { setTargetId(L"C0001"); }
};

struct Stored {
    StreamWriterType type;
    std::string bytes;
};

class StoreHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NRTMetaFileProviderParameter parameter;
        parameter.base = &m_clip;
        parameter.writeType = 0; // a clip's close: permits the picture pointer file
        m_provider = createNRTMetaFileProvider(parameter);
        ASSERT_NE(nullptr, m_provider);
    }
    void TearDown() override
    {
        setNRTMetaStoreHook(nullptr);
        destroyNRTMetaFileProvider();
    }

    PathlessClip m_clip;
    NRTMetaFileProvider* m_provider = nullptr;
};

TEST_F(StoreHookTest, StoredDocumentsReachTheHookOnlyWhileInstalled)
{
    PicturePointerStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    std::vector<Stored> seen;

    // Without a hook a store is as before.
    EXPECT_NE(0u, writer.store()); // no document yet: a failure, nothing handed over
    PicturePointer::PicturePointerData data;
    ASSERT_EQ(0u, writer.init(data));
    ASSERT_EQ(0u, writer.store());

    setNRTMetaStoreHook([&](StreamWriterType type, const unsigned char* bytes, std::size_t size) {
        seen.push_back({type, std::string(reinterpret_cast<const char*>(bytes), size)});
    });
    ASSERT_EQ(0u, writer.store());
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(STREAM_WRITER_PICTURE_POINTER, seen[0].type);
    EXPECT_EQ(std::string("\x01\0\0\0\0\0\0\0", 8), seen[0].bytes);

    setNRTMetaStoreHook(nullptr);
    ASSERT_EQ(0u, writer.store());
    EXPECT_EQ(1u, seen.size());
    writer.destroy();
}

} // namespace

// Set-up of the volume-side stream writer tests: a temporary volume with a KESTO folder, a write
// target on it, the thread's provider and the metadata libraries' arena.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <NALOKQE/OBase.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <OSKOCOREAPI/xstring.h>

#include "idx_fixture.h"

namespace volumewritertest {

// A write target on the volume at `root`.
class VolumeTarget : public OBase {
public:
    explicit VolumeTarget(const std::wstring& root) : OBase(root, L"", 1, 0, 2, 1) {}
};

// The arena of the base class is set up first and taken down last, so the target and the provider
// live entirely within it.
class VolumeWriterTest : public idxtest::IdxArenaTest {
protected:
    void SetUp() override
    {
        IdxArenaTest::SetUp();
        char pattern[] = "/tmp/vnt_volwriterXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        kesto_ = root_ + "/KESTO/";
        ASSERT_EQ(mkdir(kesto_.c_str(), 0755), 0);
        target_.reset(new VolumeTarget(xercesc_x::c2w(root_.c_str())));
    }
    void TearDown() override
    {
        // The provider was given a bare pointer to the target, so it has to go before the target
        // does.
        destroyNRTMetaFileProvider();
        target_.reset();
        const std::string command = "rm -rf '" + root_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        IdxArenaTest::TearDown();
    }

    // The result is not the caller's to delete: TearDown ends it through
    // destroyNRTMetaFileProvider. The target must exist, so this can be called only after SetUp.
    NRTMetaFileProvider* provider(unsigned writeType)
    {
        NRTMetaFileProviderParameter parameter;
        parameter.base = target_.get();
        parameter.writeType = writeType;
        std::wcscpy(parameter.targetId, L"E0001");
        return createNRTMetaFileProvider(parameter);
    }

    // Replaces a file of the same name; the stream is closed on return, so a writer called next
    // sees the full text.
    void save(const std::string& name, const std::string& text)
    {
        std::ofstream file(kesto_ + name, std::ios::binary | std::ios::trunc);
        file << text;
    }

    static std::string stored(NRTMetaStreamWriter& writer)
    {
        FileBuffer buffer;
        writer.getImpl()->getFileBuffer(buffer);
        // The length comes from the buffer, not from a terminating zero, and the bytes are copied
        // before the local buffer goes.
        return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
    }

    // The writer type is optional: with the default null pointer only the error code is handed
    // back.
    static KQE_RESULT lastError(NRTMetaFileProvider& p, unsigned char* type = nullptr)
    {
        IOErrorInfo info;
        p.getLastError(info);
        if (type)
            *type = info.writerType;
        return static_cast<KQE_RESULT>(info.errorCode);
    }

    std::string root_;
    std::string kesto_;
    std::unique_ptr<VolumeTarget> target_;
};

} // namespace volumewritertest

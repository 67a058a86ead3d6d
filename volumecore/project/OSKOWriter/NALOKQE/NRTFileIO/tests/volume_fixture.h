// A volume folder with its KESTO folder under /tmp, and the index library as the clip writer
// starts it; both are removed or reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include <idx/idx_format.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/meta_namespace.h>

#include <NALOKQE/IndexFile.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

namespace nrtfiletest {

class VolumeTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        metaSetPrsCmpVer();
        idxResetFormatSwitches();
        idxEnableZorvRec(2);
        OSKO_IDX_MAX_CLIP_NUM = 1200;
        IndexFile::clear();
        char tmpl[] = "/tmp/nrtvolume_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_root = tmpl;
        m_kesto = m_root + "/KESTO/";
        ASSERT_EQ(0, mkdir(m_kesto.c_str(), 0700));
    }
    void TearDown() override
    {
        destroyNRTMetaFileProvider();
        IndexFile::clear();
        OSKO_IDX_MAX_CLIP_NUM = 0;
        idxResetFormatSwitches();
        ASSERT_EQ(0, std::system(("rm -rf '" + m_root + "'").c_str()));
    }

    std::string m_root;
    std::string m_kesto;
};

} // namespace nrtfiletest

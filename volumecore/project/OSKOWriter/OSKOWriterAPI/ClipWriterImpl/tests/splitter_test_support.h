// Test support of the data splitter: the checker's clip parameters and a splitter set up pathless.
#pragma once

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <HdrFtrMod/HdrFtrGlue.h>

#include "ClipWriterImpl/DataSplitter.h"

namespace splittertest {

// The unsigned result a call throws; 0 when it throws none.
template <typename Call>
unsigned thrown(Call call)
{
    try {
        call();
    } catch (unsigned code) {
        return code;
    }
    return 0;
}

// The parameters the checker gives its simulated ingest.
inline _Clip_Param checkerParam()
{
    _Clip_Param param;
    std::memset(&param, 0, sizeof param);
    param.namingMode = 2;
    for (auto& mode : param.audioMode)
        mode = 1;
    param.tcMode = 1;
    param.dfndfMode = 1;
    param.dataItemMode = 0x80000000;
    param.alignMode = 1;
    param.mixedRecMode = 1;
    param.reserved2 = 4;
    param.maxWriteRetry = 1;
    param.umidMode = 1;
    return param;
}

// A splitter over a clip with an empty volume path and clip name, its source and driver made; the
// metadata libraries started, as the clip writer starts them.
inline std::shared_ptr<DataSplitter> makeSplitter(const _Clip_Param& param = checkerParam())
{
    initMetaLib();
    auto clip = std::make_shared<NALOClipTarget>(L"", L"", param.namingMode, 0, 2);
    auto splitter = std::make_shared<DataSplitter>(clip, param);
    EXPECT_EQ(splitter->init(), 0u);
    return splitter;
}

} // namespace splittertest

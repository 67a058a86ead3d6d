// vnt_meta index --writer: the index stream writer's volume check and its options.
#pragma once

#include <string>

#include "vnt_meta_writer.h"

// Takes --mixed N, --zorv 0|1 and --osko23 (value null); false for anything else.
bool vntMetaIndexWriterOption(const std::string& option, const char* value);
KQE_RESULT vntMetaIndexWriter(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored);

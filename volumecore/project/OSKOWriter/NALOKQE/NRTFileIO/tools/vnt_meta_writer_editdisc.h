// vnt_meta --writer kinds of the disc meta and edit list stream writers.
#pragma once

#include "vnt_meta_writer.h"

// discmeta: the volume's DISCMETA.XML through load and store.
KQE_RESULT vntWriterDiscMeta(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored);
// smil: IN (a regular file below the volume file limit) through parse over the volume's index and
// store.
KQE_RESULT vntWriterEditlist(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored);

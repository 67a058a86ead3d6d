// The M01.XML reader's entry point.
#pragma once

#include "nrt/nrt_meta.h"

#include <metaxml/Parser.h>

#ifdef __cplusplus
extern "C" {
#endif

// Parses length bytes of a NonRealTimeMeta document into a new record in *out. limit bounds the
// entries each change table takes. Results: 0; -30004 (a finding, record kept), -30005 (content
// beyond this equipment, record kept), -30006 (newer-version document), -30001 (the document is
// unusable, no record), -30003 (memory, or another parse holds the work buffer; no record),
// -30002 for bad arguments. err receives the line and number of the kept finding.
int nrtParseNrtMeta(const char *text, int length, _NrtMeta **out, int limit, _XmlParserHandler *handle,
                    _NrtErrInfo *err);

#ifdef __cplusplus
}
#endif

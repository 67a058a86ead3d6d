// Allocation, release and chain operations of the non-real-time metadata record.
#include "nrt/nrt_meta.h"
#include "nrt/nrt_check.h"
#include "nrt/nrt_copy.h"
#include "nrt/nrt_serializer.h"

extern "C" const char *const NrtRecModeType2Str[6] = {"UNKNOWN",  "normal",             "intervalRec",
                                                      "frameRec", "slowAndQuickMotion", "speedRamp"};

// The writer's recording settings in the clip-volume core's settings property list, read again on
// every call. Each function sets its output (the default first) and returns 0.
#pragma once

// RefOP: a number read as a signed 32-bit integer; default 0.
int GetRefOpFromPList(int* refOP);
// ZorvRecMode: a number other than 0 gives true; default false.
int GeZorvModeFromPList(bool* mode);
// SECDeleteMode: 1 gives true, 0 and any other value false; default false.
int GetSECDeleteModeFromPList(bool* mode);

// The writer's recording settings in the clip-volume core's settings property list, read again on
// every call. Each function sets its output (the default first) and returns 0. A number is an
// integer element, true (1) or false (0), or a real element of a whole value; a real with a fraction
// or beyond the setting's range keeps the default, with a log line saying why.
#pragma once

// RefOP: a number read as a signed 32-bit integer (a real one within that range); default 0.
int GetRefOpFromPList(int* refOP);
// ZorvRecMode: a number other than 0 gives true; default false.
int GeZorvModeFromPList(bool* mode);
// SECDeleteMode: 1 gives true, 0 and any other value false; default false.
int GetSECDeleteModeFromPList(bool* mode);

// Results of the non-real-time metadata library beyond the common _MetaResult codes.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
  META_NOTABLE = -30200,           // a change table is missing (or no memory for a KLV value)
  META_INVALID_TCFPS = -30201,     // time-code base not 24, 25 or 30
  META_CHGPOINT_DELETED = -30202,  // thinning cut an LTC or UMID change table
  META_NOAREAFOUND = -30203,       // no free frame for an essence mark
  META_EM_DELETED = -30204,        // thinning cut the KLV packet table
  META_OVER = -30302,              // an essence-mark or change limit is reached
  META_NOKLV = -30303              // no KLV packet at that frame
};

#ifdef __cplusplus
}
#endif

// XML escaping into serialisation work areas, byte and BCD conversions, the 16-bit CRC.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Size of a serialisation work area; escaped text ends at offset 12282 at the latest.
#define META_EXT_ENTITY_AREA 12283

// Appends text, XML-escaped and terminated, at *position of work (an area of 12283 bytes) and
// returns where it starts; *written gets its length and *position moves past the terminator.
// Pieces that would end beyond offset 12282 are dropped; nothing is ever written at or beyond
// 12283 (a position past the area yields an empty text at offset 12282). A null text or written
// pointer, or a negative position, gives an empty text at the area's start.
char *metaExtEntity(int32_t *position, const char *text, int32_t *written, char *work);
// Length of the whole escaped form of text (0 for null), however long: more than
// META_EXT_ENTITY_AREA - 1 means metaExtEntity would drop pieces of it.
int64_t metaExtEntityLength(const char *text);
// Hands the whole escaped form of text to sink, in order and however long: runs of bytes kept as
// they are (plain characters, kept references) and entities. Nothing for a null text or sink.
void metaExtEntityEach(const char *text, void (*sink)(void *context, const char *piece, size_t length),
                       void *context);
// Copies length bytes of text (no terminator) to area + offset: 0 (also for a null area or a
// size of 0 or less: nothing copied); -1 when length + offset is not below size.
int32_t metaSetStrforSrlz(void *area, int32_t size, const void *text, int32_t length, int32_t offset);
// 0 all printable ASCII up to length or a terminator; 1 at another character; 2 for null.
int32_t metaChkAscii(const char *text, int32_t length);
// 0 when the first length characters are decimal digits; -30001 otherwise; -30002 for null.
int32_t metaIsDigitStr(const char *text, int32_t length);
// Upper-cases length hexadecimal digits in place: 0; -30001 at the first other character;
// -30002 for null.
int32_t metaStrUprXDigit(char *text, int32_t length);
// 2 x count hexadecimal characters to count bytes: 0, or -1 when a character was not a digit
// (that nibble 0, the conversion finished).
int32_t meta_strtoubx(const char *hex, unsigned long count, void *out);
// Two upper-case digits per byte and a terminator (2 x count + 1 bytes).
void meta_ubtostrx(const void *bytes, unsigned long count, char *out);
// Four decimal digits and a terminator; values above 9999 are written as 9999 and give -1.
int32_t meta_uitostr04d(uint32_t value, char *out);
uint32_t meta_ultoubBig(uint32_t value, unsigned char *out);  // big-endian; answers value
// Binary bytes to BCD / BCD to binary; -1 when a byte was invalid (0xFF written for it).
int32_t meta_hextobcd(const unsigned char *in, unsigned long count, unsigned char *out);
int32_t meta_bcdtohex(const unsigned char *in, unsigned long count, unsigned char *out);
// CRC of count bytes from buffer + offset: polynomial 0x1021, register 0, no augmentation, no
// final XOR ("123456789" gives 0xBEEF); 0 for a count of 0 or less.
uint16_t metaGetCRC_CCITT(const void *buffer, long offset, long count);

#ifdef __cplusplus
}
#endif

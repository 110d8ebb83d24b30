// In-place tab compaction of stored text: the text part of the record
// compression, so the bytes it produces are an on-disk format.
//
// Character width: one byte, or two bytes (UTF-16LE) when the byte after the
// first blank (0x20) or CR (0x0D) at an even offset is 0. Bytes at odd
// offsets never decide: in two-byte text they are high bytes ("€" is AC 20).
// TabTextExpand also decides at a TAB or LF, so that two-byte text without
// blanks expands in two-byte units. The zero-terminated form (size -1) is
// always 8-bit. A trailing odd byte of two-byte text is kept as it is.
//
// TabTextCompress, tab width w (tab stops every w characters from a line's
// start; a line starts at 0 and after each LF):
// - a run of blanks and CRs that ends at an LF or at the end of the text is
//   removed (so "a" blank CR LF becomes "a" LF);
// - a run of one character before any other character stays;
// - a longer run: while it reaches the next tab stop, its part up to that
//   stop becomes one TAB (09, or 09 00), and tab stops count on from the
//   position after that TAB; what does not reach a stop stays.
// So with w = 8, "ab" + 10 blanks + "c" becomes "ab" TAB + 4 blanks + "c", and
// 20 blanks + "x" at a line start become 2 TABs + 4 blanks + "x".
//
// TabTextExpand is the inverse: each TAB becomes blanks up to the next tab
// stop counted from the start of its line (after the last LF); with lfToCrLf
// a CR is put before each LF that does not follow a CR.
#pragma once

#include <cstdint>
#include <string>

// Compacts size bytes of buffer in place (size -1: the zero-terminated
// 8-bit length plus one, so the terminator is part of the text). newSize
// receives the new size. Answers buffer. A tab width below 1 raises ERangeError.
void* TabTextCompress(void* buffer, int32_t size, int32_t& newSize, int32_t tabWidth);

// Expands size bytes of buffer in place; limit is the capacity of the buffer
// in bytes from the text's start. It never writes past limit: when the
// expanded text would not fit, the buffer is left unchanged, newSize
// receives the size the text would need and nullptr is answered; otherwise
// newSize receives the new size and buffer is answered. A limit below 0 (no
// capacity given) or a tab width below 1 raises ERangeError.
void* TabTextExpand(void* buffer, int32_t size, int32_t& newSize, int32_t tabWidth, bool lfToCrLf, int32_t limit);

// The same on a byte string that grows or shrinks as needed.
void TabTextCompress(std::string& bytes, int32_t tabWidth);
void TabTextExpand(std::string& bytes, int32_t tabWidth, bool lfToCrLf);

// The PKWARE Data Compression Library's implode and explode: our own
// implementation of its stream format, which records, tagged strings and
// blob parts of the family's databases are stored in. Other programs of the
// family read and write the same streams, so the format below is exact; the
// packed bytes themselves need not equal another implementation's (a stream
// can encode the same data in many ways).
//
// Stream format
//   byte 0   literal mode: 0 binary (literals as 8 plain bits),
//            1 ASCII (literals in a fixed Huffman code, see pkware_dcl.cpp)
//   byte 1   dictionary: 4, 5 or 6 (1024, 2048 or 4096 bytes)
//   then     a bit stream, each byte's bits taken least significant first,
//            the last byte padded with zero bits. Its items:
//     0, literal             a byte of output
//     1, length, distance    copy `length` bytes starting `distance` bytes
//                            back in the output (the copy may overlap what
//                            it writes: distance 1 repeats the last byte)
//   length    a code of 16 symbols plus 0 to 8 extra bits: 2 to 518;
//             519 is the end of the stream (always written)
//   distance  a code of 64 symbols for its high part, then its low bits:
//             2 when the length is 2 (so at most 256 back), else as many as
//             byte 1 says; distance = (high << low bits) + low + 1, at most
//             the dictionary size and never before the start of the output.
//   Huffman codes are canonical (shorter codes first, equal lengths in
//   symbol order), stored from their highest bit on, every bit inverted.
//   Plain numbers (binary literals, extra and low bits) are stored least
//   significant bit first.
//
// Both directions work on streams through the caller's read and write
// functions, so that data of any size passes through a fixed amount of
// memory. Neither ever reads or writes outside its own buffers: a damaged or
// cut stream answers kBadData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::dcl {

// Literal modes (the library's compression types).
constexpr uint32_t kBinary = 0;
constexpr uint32_t kAscii = 1;

// Results of Implode and Explode.
constexpr int32_t kOk = 0;
constexpr int32_t kInvalidDictionarySize = 1;  // implode: not 1024, 2048 or 4096; explode: header byte 1
constexpr int32_t kInvalidMode = 2;            // implode: type not 0 or 1; explode: header byte 0
constexpr int32_t kBadData = 3;                // explode: damaged stream, or no end code before the input ends
constexpr int32_t kAborted = 4;                // the write function asked to stop

// The longest copy and the length that marks the end of the stream.
constexpr uint32_t kMaxMatchLength = 518;
constexpr uint32_t kEndLength = 519;

// Fills up to `size` bytes of `buffer` with input and answers how many it
// gave; 0 means the input has ended. It is called again until it answers 0.
using ReadFunction = uint32_t (*)(uint8_t* buffer, uint32_t size, void* caller);

// Takes `size` bytes of output. Answering false stops the run, which then
// answers kAborted.
using WriteFunction = bool (*)(const uint8_t* data, uint32_t size, void* caller);

// Packs all input into one stream of the given literal mode and dictionary
// size (1024, 2048 or 4096). Answers kOk, kInvalidDictionarySize,
// kInvalidMode (both before anything is read or written) or kAborted.
int32_t Implode(ReadFunction read, WriteFunction write, uint32_t type, void* caller, uint32_t dictionarySize);

// Unpacks one stream, whatever its mode and dictionary size. Answers kOk
// after the end code (input behind it is not read further), or
// kInvalidMode, kInvalidDictionarySize, kBadData, kAborted. Output written
// before a failure stays written.
int32_t Explode(ReadFunction read, WriteFunction write, void* caller);

// The same over memory: `out` receives the whole result (it is cleared
// first). ExplodeBuffer stops with kAborted once the output would pass
// `limit` bytes, so damaged input can never make it allocate without bound.
int32_t ImplodeBuffer(const uint8_t* data, size_t size, uint32_t type, uint32_t dictionarySize,
                      std::vector<uint8_t>& out);
int32_t ExplodeBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

}  // namespace platform::dcl

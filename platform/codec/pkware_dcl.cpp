// Implode and explode of the PKWARE DCL stream (format in pkware_dcl.h).
//
// The three fixed Huffman codes are given by their code lengths; the codes
// follow from the lengths (canonical). All three are complete prefix codes,
// so every bit pattern of the longest length decodes to exactly one symbol.
//
// Encoder: a window of the last dictionary-size bytes and at least one
// longest copy ahead; a hash chain over three-byte strings finds copies of
// 3 to 518 bytes, a table of the last position of each byte pair finds
// two-byte copies (only 256 back are encodable). A copy is taken only when
// it takes fewer bits than its bytes as literals, and it is put off by one
// byte when the next position starts a longer one (lazy matching).
//
// Decoder: table look-ups for the codes, an output window that keeps the
// last 4096 bytes for copies, and every distance checked against the output
// produced so far.
#include "platform/codec/pkware_dcl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace platform::dcl {
namespace {

// ---------------------------------------------------------------------------
// The fixed codes.

// Length symbols: base length and number of extra bits. Symbol 0 is length 3
// (the shortest code), symbol 1 length 2.
constexpr std::array<uint16_t, 16> kLengthBase = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<uint8_t, 16> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<uint8_t, 16> kLengthCodeBits = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};

// Distance symbols (the high part of distance - 1).
constexpr std::array<uint8_t, 64> kDistanceCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// Literal code of the ASCII mode, by byte value: short codes for the blank
// and the frequent letters of text, long ones for control and high bytes.
constexpr std::array<uint8_t, 256> kLiteralCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // A0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // B0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // C0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // D0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // E0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // F0
};

constexpr int kMaxLiteralBits = 13;
constexpr int kMaxLengthBits = 7;
constexpr int kMaxDistanceBits = 8;

// One symbol's code as it goes into the stream: `bits` is the value to put
// least significant bit first (the canonical code inverted and reversed).
struct StreamCode {
  uint16_t bits = 0;
  uint8_t length = 0;
};

// Builds the stream codes of a code given by its lengths.
template <size_t N>
std::array<StreamCode, N> MakeStreamCodes(const std::array<uint8_t, N>& lengths) {
  std::array<int, 17> count{};
  for (uint8_t len : lengths) ++count[len];
  // The first code of each length: 0 for length 1, then each length's first
  // code follows the codes of the length before it, shifted by one bit.
  std::array<int, 17> next{};
  int code = 0;
  for (int len = 1; len <= 16; ++len) {
    next[len] = code;
    code = (code + count[len]) << 1;
  }
  std::array<StreamCode, N> result{};
  for (size_t sym = 0; sym < N; ++sym) {
    int len = lengths[sym];
    int canonical = next[len]++;
    uint16_t bits = 0;
    for (int i = 0; i < len; ++i) {
      // The stream's i-th bit is the code's bit (len - 1 - i), inverted.
      int bit = ((canonical >> (len - 1 - i)) & 1) ^ 1;
      bits = static_cast<uint16_t>(bits | (bit << i));
    }
    result[sym] = {bits, static_cast<uint8_t>(len)};
  }
  return result;
}

// A decoding table: indexed by the next `Bits` bits of the stream (the
// first bit lowest), the symbol whose code they start with and its length.
template <int Bits>
struct DecodeTable {
  std::array<uint16_t, (1u << Bits)> symbol{};
  std::array<uint8_t, (1u << Bits)> length{};
};

template <int Bits, size_t N>
DecodeTable<Bits> MakeDecodeTable(const std::array<StreamCode, N>& codes) {
  DecodeTable<Bits> table;
  for (size_t sym = 0; sym < N; ++sym) {
    const StreamCode& c = codes[sym];
    for (uint32_t high = 0; high < (1u << (Bits - c.length)); ++high) {
      uint32_t index = c.bits | (high << c.length);
      table.symbol[index] = static_cast<uint16_t>(sym);
      table.length[index] = c.length;
    }
  }
  return table;
}

struct Codes {
  std::array<StreamCode, 256> literal = MakeStreamCodes(kLiteralCodeBits);
  std::array<StreamCode, 16> length = MakeStreamCodes(kLengthCodeBits);
  std::array<StreamCode, 64> distance = MakeStreamCodes(kDistanceCodeBits);
  DecodeTable<kMaxLiteralBits> literalTable = MakeDecodeTable<kMaxLiteralBits>(literal);
  DecodeTable<kMaxLengthBits> lengthTable = MakeDecodeTable<kMaxLengthBits>(length);
  DecodeTable<kMaxDistanceBits> distanceTable = MakeDecodeTable<kMaxDistanceBits>(distance);
  // The length symbol of each copy length 0..519 (0 and 1 unused).
  std::array<uint8_t, kEndLength + 1> symbolOfLength{};

  Codes() {
    for (uint8_t sym = 0; sym < 16; ++sym) {
      uint32_t first = kLengthBase[sym];
      uint32_t last = first + (1u << kLengthExtra[sym]) - 1;
      for (uint32_t len = first; len <= last && len <= kEndLength; ++len) symbolOfLength[len] = sym;
    }
  }
};

const Codes& TheCodes() {
  static const Codes codes;
  return codes;
}

int DictionaryBits(uint32_t dictionarySize) {
  switch (dictionarySize) {
    case 1024: return 4;
    case 2048: return 5;
    case 4096: return 6;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Encoder.

class BitWriter {
 public:
  BitWriter(WriteFunction write, void* caller) : write_(write), caller_(caller) {}

  // Appends the low `count` bits of value (count <= 16).
  void Put(uint32_t value, int count) {
    acc_ |= static_cast<uint64_t>(value) << used_;
    used_ += count;
    while (used_ >= 8) {
      PutByte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void PutByte(uint8_t byte) {
    buffer_[fill_++] = byte;
    if (fill_ == buffer_.size()) Flush();
  }
  // Pads the last byte with zero bits and hands everything over.
  void Finish() {
    if (used_ > 0) Put(0, 8 - used_);
    Flush();
  }
  void Flush() {
    if (fill_ > 0 && !aborted_) aborted_ = !write_(buffer_.data(), static_cast<uint32_t>(fill_), caller_);
    fill_ = 0;
  }
  bool Aborted() const { return aborted_; }

 private:
  WriteFunction write_;
  void* caller_;
  std::array<uint8_t, 4096> buffer_{};
  size_t fill_ = 0;
  uint64_t acc_ = 0;
  int used_ = 0;
  bool aborted_ = false;
};

// The encoder's window and match tables (about 1 MB). Setting them up
// would cost more than packing a record, so each thread keeps one set and
// every run goes on counting positions where the last one ended, plus more
// than a dictionary: entries of earlier runs are then too far back to be
// used, and nothing needs clearing. A run started while another runs on the
// same thread (from one of its callbacks) gets a set of its own.
struct EncoderTables {
  static constexpr size_t kWindowSize = 65536;
  static constexpr size_t kHashSize = 1u << 15;
  static constexpr size_t kChainSize = 8192;  // a power of two above every dictionary size
  static constexpr size_t kPairSize = 65536;

  std::vector<uint8_t> window = std::vector<uint8_t>(kWindowSize);
  std::vector<int64_t> head = std::vector<int64_t>(kHashSize, -1);
  std::vector<int64_t> prev = std::vector<int64_t>(kChainSize, -1);
  std::vector<int64_t> pairLast = std::vector<int64_t>(kPairSize, -1);
  int64_t nextStart = 0;  // where the next run starts counting
  bool inUse = false;
};

// Lends the thread's tables to one run (or a fresh set when they are busy).
class TablesLease {
 public:
  TablesLease() {
    thread_local EncoderTables shared;
    if (shared.inUse) {
      own_ = std::make_unique<EncoderTables>();
      tables_ = own_.get();
    } else {
      tables_ = &shared;
    }
    tables_->inUse = true;
  }
  ~TablesLease() { tables_->inUse = false; }
  TablesLease(const TablesLease&) = delete;
  TablesLease& operator=(const TablesLease&) = delete;
  EncoderTables& operator*() const { return *tables_; }

 private:
  std::unique_ptr<EncoderTables> own_;
  EncoderTables* tables_;
};

class Encoder {
 public:
  Encoder(ReadFunction read, void* caller, BitWriter& out, uint32_t type, int dictBits, EncoderTables& tables)
      : read_(read),
        caller_(caller),
        out_(out),
        codes_(TheCodes()),
        ascii_(type == kAscii),
        dictBits_(dictBits),
        dictSize_(1u << (dictBits + 6)),
        window_(tables.window),
        head_(tables.head),
        prev_(tables.prev),
        pairLast_(tables.pairLast),
        nextStart_(tables.nextStart),
        start_(tables.nextStart),
        base_(start_),
        pos_(start_),
        end_(start_) {}

  ~Encoder() { nextStart_ = end_ + static_cast<int64_t>(kChainSize); }

  void Run() {
    out_.PutByte(ascii_ ? 1 : 0);
    out_.PutByte(static_cast<uint8_t>(dictBits_));
    Fill();
    Match pending = FindMatch(pos_, kMaxChain);
    while (pos_ < end_ && !out_.Aborted()) {
      Match current = pending;
      Insert(pos_);
      if (current.length >= 2 && current.length < kLazyLimit && pos_ + 1 < end_) {
        // A good copy already: look less far for a better one.
        Match next = FindMatch(pos_ + 1, current.length >= kGoodLength ? kMaxChain / 4 : kMaxChain);
        if (next.length > current.length && Worthwhile(next, pos_ + 1)) {
          PutLiteral(Byte(pos_));
          Advance(1);
          pending = next;
          continue;
        }
      }
      if (current.length >= 2 && Worthwhile(current, pos_)) {
        PutMatch(current);
        for (uint32_t i = 1; i < current.length; ++i) Insert(pos_ + i);
        Advance(current.length);
      } else {
        PutLiteral(Byte(pos_));
        Advance(1);
      }
      pending = FindMatch(pos_, kMaxChain);
    }
    // End code: a copy of length 519.
    out_.Put(1, 1);
    PutLength(kEndLength);
    out_.Finish();
  }

 private:
  struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
  };

  // Window: positions count from start_ (the first input byte); the window
  // holds the bytes from base_ to end_. Before each step at least
  // kMaxMatchLength bytes lie ahead, unless the input has ended.
  static constexpr size_t kWindowSize = EncoderTables::kWindowSize;
  static constexpr size_t kHashSize = EncoderTables::kHashSize;
  static constexpr size_t kChainSize = EncoderTables::kChainSize;
  // Search effort (the figures of zlib's default level): candidates looked
  // at per position, the length that ends a search at once, the length up
  // to which the next position is tried too, and the length from which
  // that try looks less far.
  static constexpr int kMaxChain = 64;
  static constexpr uint32_t kNiceLength = 128;
  static constexpr uint32_t kLazyLimit = 16;
  static constexpr uint32_t kGoodLength = 8;

  uint8_t Byte(int64_t pos) const { return window_[static_cast<size_t>(pos - base_)]; }
  const uint8_t* At(int64_t pos) const { return window_.data() + (pos - base_); }

  // Reads more input when fewer than a longest copy's bytes lie ahead,
  // keeping the dictionary behind the current position.
  void Fill() {
    if (eof_ || end_ - pos_ >= static_cast<int64_t>(kMaxMatchLength) + 1) return;
    int64_t keep = std::max<int64_t>(base_, pos_ - dictSize_);
    if (keep > base_) {
      size_t drop = static_cast<size_t>(keep - base_);
      std::memmove(window_.data(), window_.data() + drop, static_cast<size_t>(end_ - keep));
      base_ = keep;
    }
    while (!eof_ && static_cast<size_t>(end_ - base_) < kWindowSize) {
      size_t room = kWindowSize - static_cast<size_t>(end_ - base_);
      uint32_t want = static_cast<uint32_t>(std::min<size_t>(room, 0x10000));
      uint32_t got = read_(window_.data() + (end_ - base_), want, caller_);
      if (got == 0) {
        eof_ = true;
      } else {
        end_ += std::min(got, want);
      }
    }
  }

  void Advance(uint32_t count) {
    pos_ += count;
    Fill();
  }

  static uint32_t Hash3(const uint8_t* p) {
    return ((static_cast<uint32_t>(p[0]) << 10) ^ (static_cast<uint32_t>(p[1]) << 5) ^ p[2]) & (kHashSize - 1);
  }
  static uint32_t Pair(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

  void Insert(int64_t pos) {
    if (end_ - pos >= 2) pairLast_[Pair(At(pos))] = pos;
    if (end_ - pos >= 3) {
      uint32_t h = Hash3(At(pos));
      prev_[static_cast<size_t>(pos) & (kChainSize - 1)] = head_[h];
      head_[h] = pos;
    }
  }

  Match FindMatch(int64_t pos, int maxChain) const {
    Match best;
    int64_t ahead = end_ - pos;
    if (ahead < 2) return best;
    uint32_t maxLength = static_cast<uint32_t>(std::min<int64_t>(ahead, kMaxMatchLength));
    const uint8_t* here = At(pos);
    if (ahead >= 3) {
      int64_t candidate = head_[Hash3(here)];
      for (int chain = maxChain; candidate >= 0 && chain > 0; --chain) {
        int64_t distance = pos - candidate;
        if (distance > static_cast<int64_t>(dictSize_) || distance <= 0 || candidate < start_) break;
        const uint8_t* there = At(candidate);
        if (there[best.length] == here[best.length] || best.length == 0) {
          uint32_t len = 0;
          while (len < maxLength && there[len] == here[len]) ++len;
          if (len >= 3 && len > best.length) {
            best = {len, static_cast<uint32_t>(distance)};
            if (len == maxLength || len >= kNiceLength) break;
          }
        }
        candidate = prev_[static_cast<size_t>(candidate) & (kChainSize - 1)];
      }
    }
    if (best.length < 3) {
      int64_t candidate = pairLast_[Pair(here)];
      int64_t distance = pos - candidate;
      if (candidate >= start_ && distance > 0 && distance <= 256) best = {2, static_cast<uint32_t>(distance)};
    }
    return best;
  }

  uint32_t LiteralBits(uint8_t byte) const { return 1 + (ascii_ ? codes_.literal[byte].length : 8); }

  uint32_t MatchBits(const Match& m) const {
    uint8_t sym = codes_.symbolOfLength[m.length];
    int low = m.length == 2 ? 2 : dictBits_;
    uint32_t high = (m.distance - 1) >> low;
    return 1 + codes_.length[sym].length + kLengthExtra[sym] + codes_.distance[high].length + low;
  }

  // A copy pays when it takes fewer bits than its bytes as literals. A copy
  // takes at most 30 bits and a literal at least 5, so from 8 bytes on it
  // always does.
  bool Worthwhile(const Match& m, int64_t pos) const {
    if (m.length >= 8) return true;
    uint32_t literalBits = 0;
    for (uint32_t i = 0; i < m.length; ++i) literalBits += LiteralBits(Byte(pos + i));
    return MatchBits(m) < literalBits;
  }

  void PutLiteral(uint8_t byte) {
    out_.Put(0, 1);
    if (ascii_) {
      out_.Put(codes_.literal[byte].bits, codes_.literal[byte].length);
    } else {
      out_.Put(byte, 8);
    }
  }

  void PutLength(uint32_t length) {
    uint8_t sym = codes_.symbolOfLength[length];
    out_.Put(codes_.length[sym].bits, codes_.length[sym].length);
    if (kLengthExtra[sym] > 0) out_.Put(length - kLengthBase[sym], kLengthExtra[sym]);
  }

  void PutMatch(const Match& m) {
    out_.Put(1, 1);
    PutLength(m.length);
    int low = m.length == 2 ? 2 : dictBits_;
    uint32_t value = m.distance - 1;
    uint32_t high = value >> low;
    out_.Put(codes_.distance[high].bits, codes_.distance[high].length);
    out_.Put(value & ((1u << low) - 1), low);
  }

  ReadFunction read_;
  void* caller_;
  BitWriter& out_;
  const Codes& codes_;
  bool ascii_;
  int dictBits_;
  uint32_t dictSize_;
  std::vector<uint8_t>& window_;
  std::vector<int64_t>& head_;
  std::vector<int64_t>& prev_;
  std::vector<int64_t>& pairLast_;
  int64_t& nextStart_;
  const int64_t start_;  // position of the first input byte
  int64_t base_;         // position of window_[0]
  int64_t pos_;          // next byte to encode
  int64_t end_;          // end of the bytes read so far
  bool eof_ = false;
};

// ---------------------------------------------------------------------------
// Decoder.

class Decoder {
 public:
  Decoder(ReadFunction read, WriteFunction write, void* caller)
      : read_(read), write_(write), caller_(caller), codes_(TheCodes()) {}

  int32_t Run() {
    uint32_t mode = 0;
    uint32_t dictBits = 0;
    if (!NeedBits(16)) return kBadData;
    mode = Take(8);
    dictBits = Take(8);
    if (mode > 1) return kInvalidMode;
    if (dictBits < 4 || dictBits > 6) return kInvalidDictionarySize;
    const bool ascii = mode == kAscii;

    for (;;) {
      if (!NeedBits(1)) return kBadData;
      if (Take(1) == 0) {
        uint32_t literal = 0;
        if (ascii) {
          if (!Decode(codes_.literalTable, literal)) return kBadData;
        } else {
          if (!NeedBits(8)) return kBadData;
          literal = Take(8);
        }
        if (!PutByte(static_cast<uint8_t>(literal))) return kAborted;
        continue;
      }
      uint32_t sym = 0;
      if (!Decode(codes_.lengthTable, sym)) return kBadData;
      uint32_t length = kLengthBase[sym];
      if (kLengthExtra[sym] > 0) {
        if (!NeedBits(kLengthExtra[sym])) return kBadData;
        length += Take(kLengthExtra[sym]);
      }
      if (length == kEndLength) break;
      uint32_t high = 0;
      if (!Decode(codes_.distanceTable, high)) return kBadData;
      int low = length == 2 ? 2 : static_cast<int>(dictBits);
      if (!NeedBits(low)) return kBadData;
      uint32_t distance = (high << low) + Take(low) + 1;
      if (distance > produced_) return kBadData;
      if (!Copy(distance, length)) return kAborted;
    }
    return FlushOutput() ? kOk : kAborted;
  }

 private:
  // The output window: the last kHistory bytes stay for copies when the
  // rest is handed over.
  static constexpr size_t kHistory = 4096;
  static constexpr size_t kOutSize = kHistory + 32768;

  // Makes at least `count` bits (up to 32) available; false when the input
  // ends first.
  bool NeedBits(int count) {
    while (bitCount_ < count) {
      if (inPos_ == inLen_ && !Refill()) return false;
      bits_ |= static_cast<uint64_t>(in_[inPos_++]) << bitCount_;
      bitCount_ += 8;
    }
    return true;
  }

  // As many bits as the input still has, up to `count`.
  void WantBits(int count) {
    while (bitCount_ < count) {
      if (inPos_ == inLen_ && !Refill()) return;
      bits_ |= static_cast<uint64_t>(in_[inPos_++]) << bitCount_;
      bitCount_ += 8;
    }
  }

  bool Refill() {
    if (eof_) return false;
    uint32_t got = read_(in_.data(), static_cast<uint32_t>(in_.size()), caller_);
    if (got == 0) {
      eof_ = true;
      return false;
    }
    inLen_ = std::min<size_t>(got, in_.size());
    inPos_ = 0;
    return true;
  }

  uint32_t Take(int count) {
    uint32_t value = static_cast<uint32_t>(bits_ & ((1ull << count) - 1));
    bits_ >>= count;
    bitCount_ -= count;
    return value;
  }

  template <int Bits>
  bool Decode(const DecodeTable<Bits>& table, uint32_t& symbol) {
    WantBits(Bits);
    uint32_t index = static_cast<uint32_t>(bits_ & ((1u << Bits) - 1));
    int length = table.length[index];
    if (length == 0 || length > bitCount_) return false;  // the input ended inside the code
    symbol = table.symbol[index];
    Take(length);
    return true;
  }

  bool PutByte(uint8_t byte) {
    if (outFill_ == kOutSize && !FlushOutput()) return false;
    out_[outFill_++] = byte;
    ++produced_;
    return true;
  }

  bool Copy(uint32_t distance, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
      if (outFill_ == kOutSize && !FlushOutput()) return false;
      out_[outFill_] = out_[outFill_ - distance];
      ++outFill_;
      ++produced_;
    }
    return true;
  }

  // Hands over the bytes not yet written and keeps the last kHistory bytes
  // at the front of the window.
  bool FlushOutput() {
    if (outFill_ > outDone_) {
      if (!write_(out_.get() + outDone_, static_cast<uint32_t>(outFill_ - outDone_), caller_)) return false;
    }
    size_t keep = std::min(outFill_, kHistory);
    std::memmove(out_.get(), out_.get() + outFill_ - keep, keep);
    outFill_ = keep;
    outDone_ = keep;
    return true;
  }

  ReadFunction read_;
  WriteFunction write_;
  void* caller_;
  const Codes& codes_;
  std::array<uint8_t, 4096> in_{};
  size_t inPos_ = 0;
  size_t inLen_ = 0;
  bool eof_ = false;
  uint64_t bits_ = 0;
  int bitCount_ = 0;
  std::unique_ptr<uint8_t[]> out_{new uint8_t[kOutSize]};
  size_t outFill_ = 0;
  size_t outDone_ = 0;
  uint64_t produced_ = 0;
};

// Memory source and sink of the buffer forms.
struct MemoryIo {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  std::vector<uint8_t>* out;
  size_t limit = SIZE_MAX;
};

uint32_t ReadMemory(uint8_t* buffer, uint32_t size, void* caller) {
  auto* io = static_cast<MemoryIo*>(caller);
  size_t n = std::min<size_t>(size, io->size - io->pos);
  if (n > 0) std::memcpy(buffer, io->data + io->pos, n);
  io->pos += n;
  return static_cast<uint32_t>(n);
}

bool WriteMemory(const uint8_t* data, uint32_t size, void* caller) {
  auto* io = static_cast<MemoryIo*>(caller);
  if (size > io->limit - io->out->size()) return false;
  io->out->insert(io->out->end(), data, data + size);
  return true;
}

}  // namespace

int32_t Implode(ReadFunction read, WriteFunction write, uint32_t type, void* caller, uint32_t dictionarySize) {
  if (type != kBinary && type != kAscii) return kInvalidMode;
  int dictBits = DictionaryBits(dictionarySize);
  if (dictBits == 0) return kInvalidDictionarySize;
  BitWriter out(write, caller);
  TablesLease tables;
  Encoder encoder(read, caller, out, type, dictBits, *tables);
  encoder.Run();
  return out.Aborted() ? kAborted : kOk;
}

int32_t Explode(ReadFunction read, WriteFunction write, void* caller) {
  Decoder decoder(read, write, caller);
  return decoder.Run();
}

int32_t ImplodeBuffer(const uint8_t* data, size_t size, uint32_t type, uint32_t dictionarySize,
                      std::vector<uint8_t>& out) {
  out.clear();
  MemoryIo io{data, size, 0, &out};
  return Implode(ReadMemory, WriteMemory, type, &io, dictionarySize);
}

int32_t ExplodeBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  MemoryIo io{data, size, 0, &out, limit};
  return Explode(ReadMemory, WriteMemory, &io);
}

}  // namespace platform::dcl

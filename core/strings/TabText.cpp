/*
 * Compacts and expands runs of blanks and tabs in a byte buffer, in place. Each entry point checks
 * the tab width and picks the character width with CharWidth. ToUnits then widens the bytes into
 * 16-bit units, Compress or Expand transform them into a separate vector, and FromUnits writes the
 * result back over the buffer together with any odd trailing byte. The std::string overloads size
 * the string around the buffer functions.
 */
#include "core/strings/TabText.h"

#include <cstring>
#include <vector>

#include "core/base/Exception.h"

namespace {

using Units = std::vector<uint16_t>;

constexpr uint16_t kBlank = 0x20, kCr = 0x0D, kLf = 0x0A, kTab = 0x09;

// 1 or 2: two when the byte after the first blank or CR (for expanding also
// TAB or LF) at an even offset is 0. Bytes at odd offsets are passed over:
// in two-byte text they are high bytes (U+20AC "€" is AC 20), and taking one
// for a blank would cut the text at odd offsets.
int CharWidth(const uint8_t* p, int32_t size, bool expand) {
  for (int32_t i = 0; i < size; i += 2) {
    const uint8_t b = p[i];
    if (b == kBlank || b == kCr || (expand && (b == kTab || b == kLf))) return i + 1 < size && p[i + 1] == 0 ? 2 : 1;
  }
  return 1;
}

Units ToUnits(const uint8_t* p, int32_t size, int width) {
  Units u;
  // An odd last byte of two-byte text is not a unit; the callers carry it separately as the tail.
  const int32_t n = size / width;
  u.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) u.push_back(width == 1 ? p[i] : static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
  return u;
}

// Writes units (and the odd tail byte of two-byte text) to p; answers the size.
int32_t FromUnits(const Units& u, int width, const uint8_t* tail, int32_t tailLen, uint8_t* p) {
  int32_t k = 0;
  for (uint16_t c : u) {
    p[k++] = static_cast<uint8_t>(c & 0xFF);
    if (width == 2) p[k++] = static_cast<uint8_t>(c >> 8);
  }
  // memmove is needed because, when compacting, the tail lies in the same buffer the units were
  // just written to.
  std::memmove(p + k, tail, static_cast<size_t>(tailLen));
  return k + tailLen;
}

Units Compress(const Units& in, int32_t tabWidth) {
  Units out;
  out.reserve(in.size());
  size_t lineStart = 0;  // in output positions
  size_t i = 0;
  while (i < in.size()) {
    const uint16_t c = in[i];
    if (c != kBlank && c != kCr) {
      out.push_back(c);
      if (c == kLf) lineStart = out.size();
      ++i;
      continue;
    }
    size_t end = i;
    while (end < in.size() && (in[end] == kBlank || in[end] == kCr)) ++end;
    // A run that ends at an LF or at the end is dropped, so "a" blank CR LF gives "a" LF.
    if (end == in.size() || in[end] == kLf) {  // trailing run: dropped
      i = end;
      continue;
    }
    size_t runLen = end - i;
    size_t runPos = i;
    // A single blank stays as it is, even just before a tab stop.
    if (runLen > 1) {
      for (;;) {
        const size_t p = out.size();
        // stop is the next tab stop after p. For "ab" + 10 blanks with w 8: p 2, stop 8, and 2 +
        // 10 reaches it, so 6 blanks become a TAB and lineStart becomes 3. Next, p 3, stop 11, and
        // 3 + 4 < 11, so 4 blanks stay.
        const size_t stop = lineStart + ((p - lineStart) / tabWidth + 1) * tabWidth;
        if (p + runLen < stop) break;
        out.push_back(kTab);
        runPos += stop - p;
        runLen -= stop - p;
        // Later stops count from just after the TAB, as the stored format requires.
        lineStart = out.size();
      }
    }
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(runPos), in.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return out;
}

Units Expand(const Units& in, int32_t tabWidth, bool lfToCrLf) {
  Units out;
  out.reserve(in.size());
  size_t lineStart = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const uint16_t c = in[i];
    if (c == kTab) {
      const size_t col = out.size() - lineStart;
      // A TAB at column 3 with width 8 gives 5 blanks; at column 0 it gives 8.
      out.insert(out.end(), tabWidth - col % tabWidth, kBlank);
    } else if (c == kLf) {
      // An LF at index 0 also gets a CR, because nothing comes before it.
      if (lfToCrLf && (i == 0 || in[i - 1] != kCr)) out.push_back(kCr);
      out.push_back(kLf);
      lineStart = out.size();
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void CheckTabWidth(int32_t tabWidth) {
  if (tabWidth < 1) throw ERangeError(u"Range check error");
}

}  // namespace

void* TabTextCompress(void* buffer, int32_t size, int32_t& newSize, int32_t tabWidth) {
  CheckTabWidth(tabWidth);
  uint8_t* p = static_cast<uint8_t*>(buffer);
  // The zero-terminated form is 8-bit text by definition.
  const bool zeroTerminated = size < 0;
  // The terminator counts as text, so it is written back and its zero unit passes Compress
  // unchanged.
  if (zeroTerminated) size = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(p))) + 1;
  const int width = zeroTerminated ? 1 : CharWidth(p, size, false);
  const Units out = Compress(ToUnits(p, size, width), tabWidth);
  const int32_t tailLen = size % width;
  // Compress never makes the text longer, since each TAB replaces at least one character, so
  // writing back over p stays within size.
  newSize = FromUnits(out, width, p + size - tailLen, tailLen, p);
  return buffer;
}

void* TabTextExpand(void* buffer, int32_t size, int32_t& newSize, int32_t tabWidth, bool lfToCrLf, int32_t limit) {
  CheckTabWidth(tabWidth);
  if (limit < 0 || size < 0) throw ERangeError(u"Range check error");
  uint8_t* p = static_cast<uint8_t*>(buffer);
  const int width = CharWidth(p, size, true);
  const Units out = Expand(ToUnits(p, size, width), tabWidth, lfToCrLf);
  const int32_t tailLen = size % width;
  // The needed size is found before anything is written, so a buffer that is too small stays
  // unchanged.
  const int64_t needed = static_cast<int64_t>(out.size()) * width + tailLen;
  if (needed > limit) {
    newSize = needed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(needed);
    return nullptr;
  }
  // The last byte is saved first, because the longer output may cover p[size - 1].
  uint8_t tail[1] = {tailLen ? p[size - 1] : uint8_t{0}};
  newSize = FromUnits(out, width, tail, tailLen, p);
  return buffer;
}

void TabTextCompress(std::string& bytes, int32_t tabWidth) {
  int32_t newSize = 0;
  TabTextCompress(bytes.data(), static_cast<int32_t>(bytes.size()), newSize, tabWidth);
  bytes.resize(static_cast<size_t>(newSize));
}

void TabTextExpand(std::string& bytes, int32_t tabWidth, bool lfToCrLf) {
  CheckTabWidth(tabWidth);
  const int32_t size = static_cast<int32_t>(bytes.size());
  int32_t needed = 0;
  // A first pass with no room tells the size; the second expands in place.
  std::string probe = bytes;
  // The first try uses the text's own size as the limit, on a copy. It succeeds only when the text
  // does not grow, and otherwise reports the size needed.
  if (TabTextExpand(probe.data(), size, needed, tabWidth, lfToCrLf, size) == nullptr) {
    bytes.resize(static_cast<size_t>(needed));
    int32_t newSize = 0;
    // The string now holds needed bytes, with the original text still at its start, so this second
    // try fits.
    TabTextExpand(bytes.data(), size, newSize, tabWidth, lfToCrLf, needed);
    bytes.resize(static_cast<size_t>(newSize));
  } else {
    bytes = probe.substr(0, static_cast<size_t>(needed));
  }
}

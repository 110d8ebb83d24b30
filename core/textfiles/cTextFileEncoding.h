// Decoding of text bytes by byte-order mark with an 8-bit default, and
// encoding for writing with an optional byte-order mark.
//
// Streamed form (cPersistentStreamer): for DefaultEncoding and then Encoding
// a boolean "present" and, when present, the encoding's class name as text;
// then WriteBOM as a boolean. Reading consumes the class names and leaves
// both encodings unset (an unset DefaultEncoding decodes as Windows-1252).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/streams/TStream.h"
#include "core/text/text.h"
#include "core/textfiles/TEncoding.h"

class cPersistentStreamer;

class cTextFileEncoding {
 public:
  // DefaultEncoding Windows-1252, Encoding unset, WriteBOM on.
  cTextFileEncoding();
  // Copies both encodings and WriteBOM.
  explicit cTextFileEncoding(const cTextFileEncoding* src);
  explicit cTextFileEncoding(cPersistentStreamer& streamer);
  cTextFileEncoding(const cTextFileEncoding&) = delete;
  cTextFileEncoding& operator=(const cTextFileEncoding&) = delete;

  void assign(const cTextFileEncoding* source);
  void saveToStream(cPersistentStreamer& streamer) const;

  // The encoding used for bytes without a byte-order mark. A standard
  // encoding is kept as it is, any other is copied; nullptr stores ANSI.
  const TEncoding* DefaultEncoding() const { return FDefaultEncoding.get(); }
  void SetDefaultEncoding(const TEncoding* encoding);
  // The encoding found by the last decode (nullptr until then).
  const TEncoding* Encoding() const { return FEncoding.get(); }
  void SetEncoding(const TEncoding* encoding);
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool value) { FWriteBOM = value; }

  // Decodes the bytes: with theEncoding, by it (its byte-order mark skipped
  // when present); otherwise a UTF-8, UTF-16LE or UTF-16BE byte-order mark
  // selects the encoding and is skipped, and without one DefaultEncoding is
  // used. Encoding is set to the encoding used.
  String decode(const uint8_t* data, size_t count, const TEncoding* theEncoding = nullptr);
  String decode(const std::string& data, const TEncoding* theEncoding = nullptr) {
    return decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), theEncoding);
  }
  // Decodes and writes the UTF-16LE code units into uniCodeStream at its
  // position; with preservePos the position is put back where writing began.
  void decode(const std::string& data, TStream& uniCodeStream, const TEncoding* theEncoding, bool preservePos);

  // Writes charCount characters of data in the encoding (nullptr: Encoding,
  // else DefaultEncoding), the byte-order mark first when WriteBOM is on and
  // the encoding has one. Nothing is written for a charCount of 0 or less.
  void encode(const char16_t* data, int64_t charCount, const TEncoding* encoding, TStream& stream) const;
  void encode(StringView data, const TEncoding* encoding, TStream& stream) const;

 private:
  static std::shared_ptr<const TEncoding> Keep(const TEncoding* encoding);
  const TEncoding* EncodingForWriting(const TEncoding* encoding) const;

  std::shared_ptr<const TEncoding> FDefaultEncoding;
  std::shared_ptr<const TEncoding> FEncoding;
  bool FWriteBOM = true;
};

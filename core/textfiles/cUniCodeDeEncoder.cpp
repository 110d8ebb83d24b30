/*
 * Static helpers that read the rest of a stream, or a whole file, into memory and hand the bytes
 * to a cTextFileEncoding for decoding, or encode text into a stream or a newly created file. The
 * overloads without a cTextFileEncoding make a fresh local one, so unmarked text decodes as ANSI
 * and the encoding found is discarded. The others update the caller's object, whose Encoding then
 * reflects what was read and is used again when saving with it.
 */
#include "core/textfiles/cUniCodeDeEncoder.h"

#include "core/streams/TFileStream.h"

std::string cUniCodeDeEncoder::readRest(TStream& stream) {
  // Reading starts at the current position; a position at or past the end yields an empty string
  // without reading.
  const int64_t rest = stream.Size() - stream.Position();
  std::string bytes;
  if (rest <= 0) return bytes;
  bytes.resize(static_cast<size_t>(rest));
  stream.ReadBuffer(bytes.data(), rest);
  return bytes;
}

std::string cUniCodeDeEncoder::readFile(const String& fileName, uint32_t shareMode) {
  // The file is closed when the unique_ptr goes out of scope, after readRest has copied its bytes.
  std::unique_ptr<TFileStream> file = TFileStream::OpenRead(fileName, shareMode);
  return readRest(*file);
}

String cUniCodeDeEncoder::loadStringFromStream(TStream& stream, cTextFileEncoding& textFileEncoding,
                                               const TEncoding* encoding) {
  return textFileEncoding.decode(readRest(stream), encoding);
}

String cUniCodeDeEncoder::loadStringFromFile(const String& fileName, cTextFileEncoding& textFileEncoding,
                                             const TEncoding* encoding, uint32_t shareMode) {
  return textFileEncoding.decode(readFile(fileName, shareMode), encoding);
}

String cUniCodeDeEncoder::loadStringFromFile(const String& fileName, const TEncoding* encoding) {
  cTextFileEncoding own;
  // The local object starts with an ANSI default, so a file without a byte-order mark decodes as
  // Windows-1252.
  return loadStringFromFile(fileName, own, encoding, platform::kFileShareRead);
}

void cUniCodeDeEncoder::loadStreamFromStream(TStream& stream, cTextFileEncoding& textFileEncoding,
                                             TStream& uniCodeStream, const TEncoding* encoding, bool preservePos) {
  textFileEncoding.decode(readRest(stream), uniCodeStream, encoding, preservePos);
}

void cUniCodeDeEncoder::loadStreamFromStream(TStream& stream, TStream& uniCodeStream, const TEncoding* encoding,
                                             bool preservePos) {
  cTextFileEncoding own;
  loadStreamFromStream(stream, own, uniCodeStream, encoding, preservePos);
}

void cUniCodeDeEncoder::loadStreamFromFile(const String& fileName, cTextFileEncoding& textFileEncoding,
                                           TStream& uniCodeStream, const TEncoding* encoding, bool preservePos) {
  // Unlike loadStringFromFile, this overload always opens with kFileShareRead.
  textFileEncoding.decode(readFile(fileName, platform::kFileShareRead), uniCodeStream, encoding, preservePos);
}

void cUniCodeDeEncoder::loadStreamFromFile(const String& fileName, TStream& uniCodeStream, const TEncoding* encoding,
                                           bool preservePos) {
  cTextFileEncoding own;
  loadStreamFromFile(fileName, own, uniCodeStream, encoding, preservePos);
}

void cUniCodeDeEncoder::saveStringToStream(TStream& stream, const cTextFileEncoding& textFileEncoding,
                                           StringView data, const TEncoding* encoding) {
  textFileEncoding.encode(data, encoding, stream);
}

void cUniCodeDeEncoder::saveStringToFile(const String& fileName, const cTextFileEncoding& textFileEncoding,
                                         StringView data, const TEncoding* encoding) {
  // Empty data still creates an empty file, since encode writes nothing for zero characters.
  std::unique_ptr<TFileStream> file = TFileStream::Create(fileName);
  saveStringToStream(*file, textFileEncoding, data, encoding);
}

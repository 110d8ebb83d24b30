// Loading and saving whole texts through cTextFileEncoding (class functions
// only). Share modes are the file layer's (platform::kFileShareRead ...).
// A file that cannot be opened or read raises the EWin32File classes; a
// missing file raises EWin32FileOpen with error 2 (3 for a missing folder).
#pragma once

#include <cstdint>
#include <string>

#include "core/streams/TStream.h"
#include "core/textfiles/cTextFileEncoding.h"

class cUniCodeDeEncoder {
 public:
  // The rest of the stream from its position, decoded.
  static String loadStringFromStream(TStream& stream, cTextFileEncoding& textFileEncoding,
                                     const TEncoding* encoding = nullptr);
  // The file opened for reading with shareMode, then decoded.
  static String loadStringFromFile(const String& fileName, cTextFileEncoding& textFileEncoding,
                                   const TEncoding* encoding, uint32_t shareMode);
  // With an encoding object of its own, refusing other writers.
  static String loadStringFromFile(const String& fileName, const TEncoding* encoding = nullptr);

  // The rest of the stream decoded into a UTF-16LE stream.
  static void loadStreamFromStream(TStream& stream, cTextFileEncoding& textFileEncoding, TStream& uniCodeStream,
                                   const TEncoding* encoding, bool preservePos);
  static void loadStreamFromStream(TStream& stream, TStream& uniCodeStream, const TEncoding* encoding,
                                   bool preservePos);
  // The file opened for reading, refusing other writers, decoded into a
  // UTF-16LE stream.
  static void loadStreamFromFile(const String& fileName, cTextFileEncoding& textFileEncoding, TStream& uniCodeStream,
                                 const TEncoding* encoding, bool preservePos);
  static void loadStreamFromFile(const String& fileName, TStream& uniCodeStream, const TEncoding* encoding,
                                 bool preservePos);

  // encode into the stream (without an encoding, the object's Encoding).
  static void saveStringToStream(TStream& stream, const cTextFileEncoding& textFileEncoding, StringView data,
                                 const TEncoding* encoding = nullptr);
  // The file created (replaced) and written with saveStringToStream.
  static void saveStringToFile(const String& fileName, const cTextFileEncoding& textFileEncoding, StringView data,
                               const TEncoding* encoding = nullptr);

  // The whole rest of a stream, or a whole file (read with shareMode).
  static std::string readRest(TStream& stream);
  static std::string readFile(const String& fileName, uint32_t shareMode);
};

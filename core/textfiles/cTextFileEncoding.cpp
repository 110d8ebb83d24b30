/*
 * Holds a default encoding, the encoding last used and a byte-order-mark flag, and converts bytes
 * to text and text to bytes with them. Every stored encoding passes through Keep, which wraps a
 * standard encoding without taking ownership and clones any other, so the shared pointers free
 * only their own copies. decode records the encoding it used in FEncoding, and EncodingForWriting
 * prefers that one, so a text read and then written with the same object keeps its encoding unless
 * the caller names another.
 */
#include "core/textfiles/cTextFileEncoding.h"

#include <cstring>

#include "core/streams/cPersistentStreamer.h"
#include "core/text/codec.h"

std::shared_ptr<const TEncoding> cTextFileEncoding::Keep(const TEncoding* encoding) {
  if (encoding == nullptr) return nullptr;
  // The empty deleter leaves a standard encoding undeleted when the last pointer to it goes; only
  // clones are owned.
  if (encoding->IsStandard()) return std::shared_ptr<const TEncoding>(encoding, [](const TEncoding*) {});
  return std::shared_ptr<const TEncoding>(encoding->Clone());
}

cTextFileEncoding::cTextFileEncoding() : FDefaultEncoding(Keep(TEncoding::ANSI())) {}

cTextFileEncoding::cTextFileEncoding(const cTextFileEncoding* src) { assign(src); }

cTextFileEncoding::cTextFileEncoding(cPersistentStreamer& streamer) {
  // The class names are read and dropped: both encodings stay unset.
  if (streamer.readBool()) streamer.readString();
  if (streamer.readBool()) streamer.readString();
  FWriteBOM = streamer.readBool();
}

void cTextFileEncoding::assign(const cTextFileEncoding* source) {
  // The shared pointers are copied, so both objects share the same encoding instances instead of
  // cloning them.
  FDefaultEncoding = source->FDefaultEncoding;
  FEncoding = source->FEncoding;
  FWriteBOM = source->FWriteBOM;
}

void cTextFileEncoding::saveToStream(cPersistentStreamer& streamer) const {
  // Writes the default first, then the current encoding; the streaming constructor consumes them
  // in the same order.
  for (const TEncoding* e : {FDefaultEncoding.get(), FEncoding.get()}) {
    streamer.write(e != nullptr);
    if (e != nullptr) streamer.write(AsciiToUnicode(e->ClassName()));
  }
  streamer.write(FWriteBOM);
}

void cTextFileEncoding::SetDefaultEncoding(const TEncoding* encoding) {
  // A nullptr falls back to ANSI, so the setters never leave the field empty; only the streaming
  // constructor does.
  FDefaultEncoding = Keep(encoding != nullptr ? encoding : TEncoding::ANSI());
}

void cTextFileEncoding::SetEncoding(const TEncoding* encoding) {
  FEncoding = Keep(encoding != nullptr ? encoding : TEncoding::ANSI());
}

String cTextFileEncoding::decode(const uint8_t* data, size_t count, const TEncoding* theEncoding) {
  size_t skip = 0;
  const TEncoding* used = theEncoding;
  if (used != nullptr) {
    const std::string preamble = used->GetPreamble();
    // The mark is compared only when the data is at least as long as it; e.g. 2 bytes of data
    // against UTF-8's 3-byte mark are all decoded as text.
    if (!preamble.empty() && count >= preamble.size() && std::memcmp(preamble.data(), data, preamble.size()) == 0)
      skip = preamble.size();
  } else {
    // skip receives the length of the mark found, and is left at 0 when no encoding is found.
    used = TEncoding::DetectByPreamble(data, count, &skip);
    // An object read from a stream has no default, so ANSI is used then.
    if (used == nullptr) used = FDefaultEncoding ? FDefaultEncoding.get() : TEncoding::ANSI();
  }
  String text = used->GetString(data + skip, count - skip);
  // Keep runs only when the encoding changed, so repeated decodes with the same custom encoding
  // clone it once; a caller's non-standard object is cloned and need not outlive this one.
  if (used != FEncoding.get()) FEncoding = Keep(used);
  return text;
}

void cTextFileEncoding::decode(const std::string& data, TStream& uniCodeStream, const TEncoding* theEncoding,
                               bool preservePos) {
  const String text = decode(data, theEncoding);
  // The position is taken before writing, so preservePos rewinds to the start of the decoded text,
  // ready to be read.
  const int64_t start = uniCodeStream.Position();
  // The text is always written as UTF-16LE, whatever encoding the source bytes had.
  const std::string bytes = TEncoding::Unicode()->GetBytes(text);
  uniCodeStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (preservePos) uniCodeStream.SetPosition(start);
}

const TEncoding* cTextFileEncoding::EncodingForWriting(const TEncoding* encoding) const {
  // Precedence: the argument, then the encoding found by the last decode or set, then the default,
  // then ANSI.
  if (encoding != nullptr) return encoding;
  if (FEncoding) return FEncoding.get();
  if (FDefaultEncoding) return FDefaultEncoding.get();
  return TEncoding::ANSI();
}

void cTextFileEncoding::encode(const char16_t* data, int64_t charCount, const TEncoding* encoding,
                               TStream& stream) const {
  // Returning before the mark means empty text writes nothing at all, not a lone byte-order mark.
  if (charCount <= 0) return;
  const TEncoding* e = EncodingForWriting(encoding);
  if (FWriteBOM) {
    // An encoding without a mark yields an empty preamble and writes no bytes here.
    const std::string preamble = e->GetPreamble();
    stream.WriteBuffer(preamble.data(), static_cast<int64_t>(preamble.size()));
  }
  const std::string bytes = e->GetBytes(StringView(data, static_cast<size_t>(charCount)));
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void cTextFileEncoding::encode(StringView data, const TEncoding* encoding, TStream& stream) const {
  encode(data.data(), static_cast<int64_t>(data.size()), encoding, stream);
}

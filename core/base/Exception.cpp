/*
 * Keeps each exception's UTF-16 message and its UTF-8 copy for what() in step; SetMessage replaces
 * both together.
 */
#include "core/base/Exception.h"

#include "core/text/codec.h"

Exception::Exception(String message) : FMessage(std::move(message)), FWhat(UnicodeToUtf8(FMessage)) {}

void Exception::SetMessage(String message) {
  FMessage = std::move(message);
  FWhat = UnicodeToUtf8(FMessage);
}

void RaiseListIndexError(int64_t index) {
  throw EListError(AsciiToUnicode("List index out of bounds (" + std::to_string(index) + ")"));
}

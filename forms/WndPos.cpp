/*
 * Reads and writes the stored window position text. ParseWndPos strips an optional leading DPI
 * field with ReadDpiField, then splits the rest on commas and reads the first five fields as
 * numbers. FormatWndPos writes the same layout back.
 */
#include "forms/WndPos.h"

#include <vector>

#include "core/strings/Conversions.h"

namespace {

std::vector<String> SplitByComma(const String& text) {
  std::vector<String> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(u',', start);
    // Text without a comma yields one field, empty text yields one empty field, and a trailing
    // comma yields a trailing empty field.
    fields.push_back(text.substr(start, comma == String::npos ? String::npos : comma - start));
    if (comma == String::npos) return fields;
    start = comma + 1;
  }
}

std::optional<int32_t> NumberField(const std::vector<String>& fields, size_t index) {
  int32_t value = 0;
  if (index < fields.size() && TryStrToInt(fields[index], value)) return value;
  return std::nullopt;
}

}  // namespace

bool ReadDpiField(String& Text, int32_t& Dpi, bool RemoveField) {
  Dpi = 0;
  // The comparison is case-sensitive and simply fails on text shorter than three characters.
  if (Text.compare(0, 3, u"DPI") != 0) return false;
  const size_t comma = Text.find(u',');
  // For "DPI144,2,0,0,800,600" the number is "144". After removal the text is "2,0,0,800,600".
  const String number = Text.substr(3, comma == String::npos ? String::npos : comma - 3);
  if (!TryStrToInt(number, Dpi)) Dpi = 0;
  // With no comma the whole text is erased, leaving no position fields.
  if (RemoveField) Text.erase(0, comma == String::npos ? String::npos : comma + 1);
  return true;
}

int32_t EffectiveDpi(const TWndPosText& Pos, int32_t CurrentDpi) {
  // A stored 0 or negative value falls back to CurrentDpi.
  return Pos.Dpi && *Pos.Dpi > 0 ? *Pos.Dpi : CurrentDpi;
}

TWndPosText ParseWndPos(const String& Text) {
  TWndPosText pos;
  String rest = Text;
  int32_t dpi = 0;
  if (ReadDpiField(rest, dpi, true)) pos.Dpi = dpi;
  const std::vector<String> fields = SplitByComma(rest);
  pos.State = NumberField(fields, 0);
  pos.Left = NumberField(fields, 1);
  pos.Top = NumberField(fields, 2);
  pos.Width = NumberField(fields, 3);
  pos.Height = NumberField(fields, 4);
  return pos;
}

String FormatWndPos(int32_t Dpi, int32_t State, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  return u"DPI" + IntToString(Dpi) + u"," + IntToString(State) + u"," + IntToString(Left) + u"," + IntToString(Top) +
         u"," + IntToString(Width) + u"," + IntToString(Height);
}

// The stored window position of a form and the DPI field of stored layouts.
//
// Key "WndPos" in the form's ini section:
//   DPI<ppi>,<state>,<left>,<top>,<width>,<height>
// all decimal integers: <ppi> the form's pixels per inch when it was saved,
// <state> 0 normal, 1 minimised, 2 maximised; positions and sizes in device
// pixels. Without the leading "DPI" field the text counts as written at the
// current resolution; a DPI of 0, below 0 or not a number counts as the
// current one too. A field that is missing or not a number is not read.
#pragma once

#include <cstdint>
#include <optional>

#include "core/text/text.h"

struct TWndPosText {
  std::optional<int32_t> Dpi;  // as stored (may be 0 or negative), none without the field or not numeric
  std::optional<int32_t> State;
  std::optional<int32_t> Left;
  std::optional<int32_t> Top;
  std::optional<int32_t> Width;
  std::optional<int32_t> Height;
};

// A leading field "DPI" followed by a number and a comma: answers whether
// the text starts with "DPI"; Dpi is the number after it (0 when it is not
// a number). With RemoveField the field and its comma are cut from Text.
bool ReadDpiField(String& Text, int32_t& Dpi, bool RemoveField);

// The stored DPI to rescale from: the field's value when it is above 0,
// else CurrentDpi.
int32_t EffectiveDpi(const TWndPosText& Pos, int32_t CurrentDpi);

TWndPosText ParseWndPos(const String& Text);
String FormatWndPos(int32_t Dpi, int32_t State, int32_t Left, int32_t Top, int32_t Width, int32_t Height);

// A field definition of the dataset framework: what a dataset's record
// layout tells the framework about one field before field objects exist.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "dataset/framework/FieldType.h"

struct TFieldDef {
  String Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;  // characters for the text kinds, bytes for the blob kinds, else 0
  bool Required = false;
};

// The filter chain of a DataFile and its walks over key ranges (slots 6 to 9
// and 26 to 28, and the filter test of the read loops).
//
// Not built yet: the filter layer replaces this file. Until then a file has
// no filter chain, so every record passes and no read stops early; adding a
// filter is refused (SetFilter answers false, NewFilter 0) and the range
// walks raise EVornixs, which the exports turn into their failure results.
#include "engine/base/VornixsExceptions.h"
#include "engine/data/DataFile.h"

int32_t DataFile::NewFilter() { return 0; }

void DataFile::SetOldFilter(int32_t /*handle*/) {}

void DataFile::ClearFilters() {}

bool DataFile::SetFilter(int32_t /*filter_no*/, AnsiStringView /*start*/, char /*kind*/, int32_t /*length*/,
                         int32_t /*offset*/, AnsiStringView /*end*/) {
  return false;
}

void DataFile::ResetFilterBounds() {}

bool DataFile::RecordPassesFilters(const void* /*record*/, bool /*forward*/, bool* stop) {
  *stop = false;
  return true;
}

int32_t DataFile::ExtTableInitFunc(int /*key*/, void* /*buffer*/, const void* /*current_key*/,
                                   const void* /*end_key*/, int32_t /*capacity*/, int32_t* /*current_ordinal*/,
                                   int32_t* /*top_ordinal*/) {
  throw EVornixs(u"DataFile.ExtTableInitFunc: range walks are not available");
}

int32_t DataFile::GetRecCountInRange(int /*key*/, const void* /*start_buffer*/, const void* /*end_key*/,
                                     int32_t /*position*/, int32_t* /*ordinal*/) {
  throw EVornixs(u"DataFile.GetRecCountInRange: range walks are not available");
}

bool DataFile::ReadNextAbsolute(int /*key*/, int32_t /*n*/, void* /*buffer*/, int32_t* /*position*/) {
  throw EVornixs(u"DataFile.ReadNextAbsolute: range walks are not available");
}

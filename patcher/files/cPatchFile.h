// A patch file: one input or output file of a patch item, with the record
// buffer of its open record-file object.
//
// The actions reach the current records through getBuffer and getRecLength;
// the concrete kinds (engine file, sequential file, text file) implement
// them over their record-file object.
#pragma once

#include <cstdint>

class cPatchFile {
 public:
  cPatchFile() = default;
  virtual ~cPatchFile() = default;
  cPatchFile(const cPatchFile&) = delete;
  cPatchFile& operator=(const cPatchFile&) = delete;

  // The record buffer of the open record-file object; nullptr when there is
  // none (no file open).
  virtual uint8_t* getBuffer() = 0;
  // Its length in bytes.
  virtual int32_t getRecLength() = 0;
};

// The nine field operations. Each reads the worker's current input record
// and writes its current output record; positions are byte offsets from 0.
//
// Every position and length from the script is checked in 64 bits before a
// byte moves: a negative value or a range beyond its record is reported
// ("Feldpositionen stimmen nicht: " with the numbers listed at each class,
// ReportFieldPositions) and the operation answers false, which fails the
// item. The destination test of a conversion (kinds 4, 6, 9) answers false
// without a report when the converted bytes would run past the output
// record; negative destination values are reported there too.
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "patcher/fields/cQELPAFieldSetData.h"
#include "patcher/script/cQELPatchFilter.h"
#include "patcher/script/cQELPatchFldData.h"
#include "patcher/worker/PatchRecord.h"

// 1: copies FLaenge bytes of the input at FQuellPos to the output at
// FDestPos. Reports (source, destination, length).
class cQELPFFieldMove : public cQELPAFieldSetData {
 public:
  cQELPFFieldMove(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

  int32_t quellPos() const { return FQuellPos; }
  int32_t destPos() const { return FDestPos; }
  int32_t laenge() const { return FLaenge; }

 protected:
  int32_t FQuellPos;
  int32_t FDestPos;
  int32_t FLaenge;
};

// 2: writes the value's FLaenge bytes at FDestPos (the source position is
// read and not used). Reports (destination, length).
class cQELPFFieldInit : public cQELPFFieldMove {
 public:
  cQELPFFieldInit(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

  const cQELPatchFldData& aData() const { return *FAData; }

 protected:
  // Writes the FLaenge bytes at `at` (already checked to fit).
  virtual void writeValue(uint8_t* at) const;

  std::unique_ptr<cQELPatchFldData> FAData;
};

// 3: kind 1 when the filter matches the input record, else nothing (true).
class cQELPFFieldMoveFilter : public cQELPFFieldMove {
 public:
  cQELPFFieldMoveFilter(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

  const cQELPatchFilter& filter() const { return *FFilter; }

 private:
  std::unique_ptr<cQELPatchFilter> FFilter;
};

// 4: the FLaenge input bytes at FQuellPos, as 8-bit text, written at
// FDestPos converted to FNewFieldArt (FieldConversion.h). The source is at
// most 256 bytes; reports (source, length).
class cQELPFFieldMoveChArt : public cQELPFFieldMove {
 public:
  cQELPFFieldMoveChArt(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

  TQELFieldArt newFieldArt() const { return FNewFieldArt; }

 protected:
  TQELFieldArt FNewFieldArt;
};

// 5: sets (value not 0) or clears one bit of the output record, as action 1
// does; false without a report when there is no output record or the byte
// lies beyond it.
class cQELPAFieldSetBit : public cQELPAFieldSetData {
 public:
  cQELPAFieldSetBit(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

  int32_t pos() const { return FPos; }
  int32_t bitValue() const { return FBitValue; }

 private:
  int32_t FPos;
  int32_t FBitValue;
};

// 6: the input record as 8-bit text (up to its first zero byte) split at
// the separator's first character, without quoting; part FFieldNr (from 1;
// 0 or less is the first, a missing part is empty) written at FDestPos
// converted to FFieldArt with length FLen. An empty separator answers false.
class cQELPFFieldSeparated : public cQELPAFieldSetData {
 public:
  cQELPFFieldSeparated(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

  int32_t fieldNr() const { return FFieldNr; }
  const String& separator() const { return FSeparator; }

 private:
  int32_t FFieldNr;
  int32_t FDestPos;
  int32_t FLen;
  TQELFieldArt FFieldArt;
  String FSeparator;
};

// 7: the value's first byte (its field length is 1) written FLaenge times
// at FDestPos. Reports (destination, length).
class cQELPFFieldInitWChar : public cQELPFFieldInit {
 public:
  cQELPFFieldInitWChar(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);

 protected:
  void writeValue(uint8_t* at) const override;
};

// 8: kind 2 when the filter matches the input record, else nothing (true).
class cQELPFFieldInitFilter : public cQELPFFieldInit {
 public:
  cQELPFFieldInitFilter(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

 private:
  std::unique_ptr<cQELPatchFilter> FFilter;
};

// 9: kind 4 when the filter matches the input record, else nothing (true).
class cQELPFFieldMoveChArtFilter : public cQELPFFieldMoveChArt {
 public:
  cQELPFFieldMoveChArtFilter(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader);
  bool applyToRecord(cPatchFileWorker& worker, bool& doWrite) override;

 private:
  std::unique_ptr<cQELPatchFilter> FFilter;
};

// Sets (value not 0) or clears bit `bit` of the record: byte bit div 8,
// mask 0x80 >> (bit mod 8), so bit 0 is the highest bit of byte 0. False
// when there is no record or the byte lies beyond it.
bool SetRecordBit(PatchRecord record, int64_t bit, bool value);
// Reads a bit number token and checks it (0 to 524287); another number
// raises EQELPatch "Bitnummer außerhalb 0 bis 524287: " + the action value.
int32_t ReadBitNumber(cPatchTokenReader& reader);

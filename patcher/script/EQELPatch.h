// Errors of patch scripts. A script error stops reading the script, so
// nothing of it runs; the export that read it shows the message.
#pragma once

#include "core/base/Exception.h"

class EQELPatch : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EQELPatch"; }
};

// "Unbekannte PatchArt " + the whole action value.
class EQELPatchUnknownAction : public EQELPatch {
 public:
  using EQELPatch::EQELPatch;
  const char* ClassName() const override { return "EQELPatchUnknownAction"; }
};

// "Unbekannte SetDataArt " + the whole action value.
class EQELPatchUnknownFieldSetData : public EQELPatch {
 public:
  using EQELPatch::EQELPatch;
  const char* ClassName() const override { return "EQELPatchUnknownFieldSetData"; }
};

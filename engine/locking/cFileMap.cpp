/*
 * Opens the named shared mapping as soon as it is constructed and turns any failure into EFileMap.
 * Created records whether this open made the object.
 */
#include "engine/locking/cFileMap.h"

#include "core/text/codec.h"
#include "engine/base/EngineText.h"
#include "engine/locking/ObjectRefusals.h"
#include "platform/win/win_error.h"

namespace {

constexpr uint32_t kErrorNotSupported = 50;

}  // namespace

cFileMap::cFileMap(int32_t file_handle, uint32_t size, const AnsiString& name,
                   const platform::MachineObjectScope& scope, bool keep_descriptor)
    : FFileHandle(file_handle), FSize(size), FName(name),
      FMappingName(engine_text::SanitizeName("QELMap_" + name)), FScope(scope), FKeepDescriptor(keep_descriptor) {
  Open();
}

cFileMap::~cFileMap() { Close(); }

void cFileMap::Open() {
  uint32_t error = 0;
  // Any handle other than -1 fails with 50 without touching the platform.
  if (FFileHandle != -1) {
    error = kErrorNotSupported;  // only paging-file memory is mapped by name
  } else if (!FMap.Open(AnsiToUtf8(FMappingName), FSize, FScope, FKeepDescriptor)) {
    // The error is read before the report, so the message carries the open's own error.
    error = platform::GetLastError();
    ReportRefusedObject("cFileMap.Open");
  }
  if (error != 0) {
    // Closes before the throw, since a throw from the constructor skips ~cFileMap.
    Close();
    throw EFileMap(AnsiToUnicode("Error " + std::to_string(error) + " on Create Map " + FName + " Handle:0"));
  }
  FCreated = FMap.Created();
}

void cFileMap::Close() { FMap.Close(); }

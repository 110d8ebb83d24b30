// A named mapping of memory shared by every process of the machine.
//
// The mapping is named "QELMap_" + name, with ":" and "\" replaced by "_".
// Only memory backed by the paging file is supported (file handle -1); its
// bytes start zeroed. The platform object (platform/ipc/named_object.h) is
// created with mode 0660 and the scope's group (never open to every user of
// the machine) and grown to the asked size before use; one that someone
// outside the installation made is refused, reported once (the object and
// why), and the open raises EFileMap.
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "platform/ipc/named_object.h"

class EFileMap : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EFileMap"; }
};

class cFileMap {
 public:
  // Stores the values and opens the mapping in the scope (namespace and
  // group, platform/ipc/named_object.h); raises EFileMap on failure. With
  // keep_descriptor the mapping's file stays open for a mutex and marks that
  // live in it (Memory()).
  cFileMap(int32_t file_handle, uint32_t size, const AnsiString& name,
           const platform::MachineObjectScope& scope = platform::DefaultObjectScope(), bool keep_descriptor = false);
  virtual ~cFileMap();
  cFileMap(const cFileMap&) = delete;
  cFileMap& operator=(const cFileMap&) = delete;

  // Virtual operations in their slot order.
  virtual void Open();
  virtual void Close();

  void* View() const { return FMap.View(); }
  bool Created() const { return FCreated; }
  // Whether the mapping is still the object of its name (see
  // platform::SharedMemory::StillNamed).
  bool StillNamed() const { return FMap.StillNamed(); }
  const platform::SharedMemory& Memory() const { return FMap; }
  // "QELMap_" + name, sanitised.
  const AnsiString& MappingName() const { return FMappingName; }

 private:
  int32_t FFileHandle;
  uint32_t FSize;
  AnsiString FName;
  AnsiString FMappingName;
  bool FCreated = false;
  platform::MachineObjectScope FScope;
  bool FKeepDescriptor = false;
  platform::SharedMemory FMap;
};

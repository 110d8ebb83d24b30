// The table of the engine's exports as data: name, ordinal, the bytes its
// arguments take in the 32-bit Windows calling form (stdcall: four bytes per
// argument, removed by the callee), and which deliverables export it.
//
// Ordinals and argument bytes have no meaning for an ELF library, which
// exports by name; they are kept because they are the interface of the
// Windows form that programs were built against, and because a forwarding
// library must match them: tests compare this table with the declarations in
// include/vornix32.h (argument count x 4 = argument bytes).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vornix32 {

// Who exports a name.
enum Exporter : uint8_t {
  kExportedByEngine = 1,  // VORNIX32MT, installed as "VORNIX32.DLL"
  kExportedByProxy = 2,   // VORNIX32, the proxy (forwarder or its own export)
};

struct ExportRow {
  std::string_view name;
  int32_t ordinal;
  int32_t argumentBytes;
  uint8_t exporters;  // Exporter bits
};

// Every row, ordered by ordinal: the engine's 93 exports (ordinals 1 to 92
// and 100) and the proxy's own IdxSetExternDLLPathExt (101).
std::span<const ExportRow> ExportTable();

// The row of a name (compared exactly, as the dynamic linker does) or of an
// ordinal; nullptr when there is none.
const ExportRow* FindExport(std::string_view name);
const ExportRow* FindExportByOrdinal(int32_t ordinal);

}  // namespace vornix32

// The record engine as the patcher's record-file layer reaches it.
//
// The layer calls the engine's exports (include/vornix32.h) through the
// module's table of engine entry points (dataset/engine/VornixEntries.h),
// always with the layer's engine handle as the task number. At the module's
// start that handle is the module's instance number (ModuleTaskNumber); a
// run exchanges it for the engine task of the dataset layer's default
// database and puts the old value back at its end.
//
// Calls whose entry point is missing answer what the table answers without
// engine (-120 for results, as the proxy does for an engine that lacks a
// function). Names are handed to the engine as Windows-1252 text; a name
// that Windows-1252 cannot hold is refused (open -3, create -4) instead of
// being turned into the name of another file (dataset/engine/VORXTYP.h).
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "include/vornix32.h"

namespace recordfile {

// The layer's engine handle, and the exchange that a run makes: the new
// handle is in force afterwards, the old one is answered.
int32_t EngineHandle();
int32_t ExchangeEngineHandle(int32_t handle);

// The calls of the layer, each with the layer's engine handle.
int32_t Open(const String& name);
int32_t LinkedOpen(const String& sharedName, const String& localName);
int32_t Close(int32_t file);
int32_t Create(const String& name);
int32_t GetRecLength(int32_t file);
int32_t GetHeaderRecord(int32_t file, GetIdxDataRec* header);
int32_t GetFileNo(int32_t file);
int32_t WriteNewFileNo(int32_t file, int32_t fileNo);
int32_t Read(int32_t file, void* buffer);
int32_t Write(int32_t file, void* buffer);
int32_t Rewrite(int32_t file, void* buffer);
int32_t ReWriteWrite(int32_t file, void* buffer, int32_t* position);
int32_t Delete(int32_t file, void* buffer);
int32_t StartGroesser(int32_t file, void* buffer, int32_t keyNo);
int32_t StartGroeGleich(int32_t file, void* buffer, int32_t keyNo);
int32_t ReadNext(int32_t file, void* buffer);
int32_t ReadPrev(int32_t file, void* buffer);
int32_t ReadNextAbsolute(int32_t file, int32_t keyNo, int32_t n, void* buffer);
int32_t SetFilter(int32_t file, int32_t filterNo, const void* startValue, const void* endValue, int32_t offset,
                  int32_t length, uint8_t kind);
int32_t ClearFilters(int32_t file);
int32_t GetRecCount(int32_t file);
int32_t GetRecCountInRange(int32_t file, int32_t keyNo, void* startRecord, const void* endKey);
int32_t StartBurstMode(int32_t file, int32_t mode);
void EndBurstMode(int32_t file);
int32_t SetUseCommandQueue(int32_t file, int32_t on);
// Ends the layer's engine task.
int32_t QuitForProcess();

}  // namespace recordfile

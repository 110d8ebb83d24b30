// The record engine as the patcher's record-file layer reaches it.
//
// The layer calls the engine's exports (engine/api/vornix32.h) through the
// module's table of engine entry points, always with the layer's engine
// handle as the task number. At load that handle is the module's instance
// number; a run exchanges it for the engine task of the dataset layer's
// default database and puts the old value back at its end.
//
// Calls whose entry point is missing answer -120 (idxResNoEngine), as the
// run-time binding and the proxy do for an engine that lacks a function.
// Names are handed to the engine as Windows-1252 text; a name that
// Windows-1252 cannot hold is refused (open -3, create -4) instead of being
// turned into the name of another file.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "engine/api/vornix32.h"
#include "platform/module.h"

namespace recordfile {

// The entry points the layer uses, typed by the export header.
struct EngineEntries {
  decltype(&::IdxOpen) IdxOpen = nullptr;
  decltype(&::IdxLinkedOpen) IdxLinkedOpen = nullptr;
  decltype(&::IdxClose) IdxClose = nullptr;
  decltype(&::IdxCreate) IdxCreate = nullptr;
  decltype(&::IdxGetRecLength) IdxGetRecLength = nullptr;
  decltype(&::IdxGetHeaderRecord) IdxGetHeaderRecord = nullptr;
  decltype(&::IdxGetFileNoAsLongInt) IdxGetFileNoAsLongInt = nullptr;
  decltype(&::IdxWriteNewFileNo) IdxWriteNewFileNo = nullptr;
  decltype(&::IdxRead) IdxRead = nullptr;
  decltype(&::IdxWrite) IdxWrite = nullptr;
  decltype(&::IdxRewrite) IdxRewrite = nullptr;
  decltype(&::IdxReWriteWrite) IdxReWriteWrite = nullptr;
  decltype(&::IdxDelete) IdxDelete = nullptr;
  decltype(&::IdxStartGroesser) IdxStartGroesser = nullptr;
  decltype(&::IdxStartGroeGleich) IdxStartGroeGleich = nullptr;
  decltype(&::IdxReadNext) IdxReadNext = nullptr;
  decltype(&::IdxReadPrev) IdxReadPrev = nullptr;
  decltype(&::IdxReadNextAbsolute) IdxReadNextAbsolute = nullptr;
  decltype(&::IdxSetFilter) IdxSetFilter = nullptr;
  decltype(&::IdxClearFilters) IdxClearFilters = nullptr;
  decltype(&::IdxGetRecCount) IdxGetRecCount = nullptr;
  decltype(&::IdxGetRecCountInRange) IdxGetRecCountInRange = nullptr;
  decltype(&::IdxStartBurstMode) IdxStartBurstMode = nullptr;
  decltype(&::IdxEndBurstMode) IdxEndBurstMode = nullptr;
  decltype(&::IdxSetUseCommandQueue) IdxSetUseCommandQueue = nullptr;
  decltype(&::QuitIdxForProcess) QuitIdxForProcess = nullptr;
};

// Binds every entry point by name from a loaded engine (or proxy) library;
// answers whether all were found (missing ones stay nullptr).
bool BindEngineEntries(platform::ModuleHandle module, EngineEntries* entries);

// Installs the module's entry table (the caller keeps it alive; nullptr: no
// engine) and answers the previous one.
const EngineEntries* SetEngineEntries(const EngineEntries* entries);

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

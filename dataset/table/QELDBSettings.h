// The four process-wide settings of the dataset layer, which a program sets
// before it opens tables, and the types they use. Each module (program or
// library) that links the layer has its own. Set them on the module's
// calling thread before datasets run.
//
//   setting                    default  meaning
//   DefaultShouldLock          true     initial ShouldLock of every new TQELDB
//   OpenMediumFunction         none     opens, closes and reopens the files of
//                                       tables whose OpenMedium is not TAOMDisk
//   IgnoreOpenMediumFunction   false    open and close every file directly,
//                                       whatever its OpenMedium
//   UseAutoIncFields           false    number auto-increment fields when a
//                                       record is written
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"

class TQELDataSet;

// Where a table's files lie: on disk (opened directly), or on a medium that
// the program's OpenMediumFunction opens (a catalogue on CD with a local
// part on disk: a linked file).
enum TQELOpnMedium : int32_t { TAOMDisk, TAOMCD, TAOMCDDisk };

// The operations of the open callback.
enum TOpenMediumOperation : int32_t {
  omOpen = 0,    // open FileName; store the new file ident in Ident; answer 0 or a negative result
  omClose = 1,   // close the file Ident (the answer is ignored)
  omReopen = 2,  // reopen the local part of the linked file Ident (FileName); 0 = done
};

// The open callback: (dataset, operation, engine task number, file ident,
// file name). The name is the table's full file name as the layer built it
// (the callback converts it for the engine, e.g. with vorx::IdxLinkedOpenStr).
// An open that answers -23 is reported as -1029 (medium missing), -3 stays
// -3, any other negative answer becomes -1.
using TOpenMediumFunction =
    std::function<int32_t(TQELDataSet* DataSet, TOpenMediumOperation Operation, int32_t hVornixs, int32_t& Ident,
                          const String& FileName)>;

// The burst mode a dataset asks the engine for, and the flag of an engine
// boost (a boost starts only for a type other than btNone).
enum TBurstType : int32_t { btNone = 0, btNormal = 1, btLarge = 2 };

struct TQELDBSettings {
  bool DefaultShouldLock = true;
  TOpenMediumFunction OpenMediumFunction;
  bool IgnoreOpenMediumFunction = false;
  bool UseAutoIncFields = false;
};

// The module's settings (one record, mutable).
TQELDBSettings& QELDBSettings();

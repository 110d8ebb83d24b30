// The export table and the export header, checked against the engine's
// interface written out here a second time (in another form: names with
// ordinals by family, then ordinals by argument bytes), so that a slip in one
// of them shows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/api/export_table.h"
#include "include/vornix32.h"

namespace {

// One export as the interface lists it: its exact name and its ordinal.
struct NameOrdinal {
  const char* name;
  int ordinal;
};

// The exports by family, as the interface lists them.
const NameOrdinal kByFamily[] = {
    // process and tasks
    {"InitIdxForProcess", 31}, {"InitIdxForProcessExt", 85}, {"QuitIdxForProcess", 32},
    // files
    {"IdxOpen", 3}, {"IdxLinkedOpen", 63}, {"IdxOpenLinkFile", 64}, {"IdxCreate", 4}, {"IdxReCreate", 72},
    {"IdxClose", 5}, {"ConvertHeader", 47},
    // records
    {"IdxRead", 6}, {"IdxReadExt", 73}, {"IdxWrite", 7}, {"IdxWriteExt", 77}, {"IdxRewrite", 8},
    {"IdxRewriteExt", 78}, {"IdxReWriteWrite", 86}, {"IdxDelete", 9}, {"IdxChangeKey", 39},
    // key positioning and reading
    {"IdxStartGroesser", 10}, {"IdxStartGleich", 11}, {"IdxStartGroeGleich", 12}, {"IdxReadNext", 13},
    {"IdxReadNextExt", 74}, {"IdxReadPrev", 14}, {"IdxReadPrevExt", 75}, {"IdxReadNextAbsolute", 35},
    {"IdxReadNextAbsoluteExt", 79}, {"IdxExtTableInitFunc", 62},
    // counts and boost mode
    {"IdxGetRecCount", 33}, {"IdxGetRecCountInRange", 34}, {"IdxGetRecCountInRangeExt", 76},
    {"IdxBoostStart", 70}, {"IdxBoostEnd", 69},
    // filters
    {"IdxSetFilter", 2}, {"IdxClearFilters", 1}, {"IdxNewFilter", 60}, {"IdxSetOldFilter", 61},
    // locks
    {"IdxLockRec", 15}, {"IdxUnlockRec", 16}, {"IdxDangerLockFileExclusiv", 41},
    {"IdxDangerUnLockFileExclusiv", 30}, {"CreateNewLockFile", 54},
    // header values and file numbers
    {"IdxGetRecLength", 17}, {"IdxGetFileNo", 18}, {"IdxGetFileNoAsLongInt", 20}, {"IdxGetFileVers", 45},
    {"IdxGetLastReadFileVersion", 71}, {"IdxGetFileSize", 43}, {"IdxGetIsLokalOpen", 66},
    {"IdxGetLastReadWasCD", 65}, {"IdxGetHeaderRecord", 42}, {"IdxGetCachedHeaderRecord", 84},
    {"IdxSetFileVers", 46}, {"IdxSetFileNoAsLongInt", 21}, {"IdxWriteNewFileNo", 38}, {"IdxSetFileNo", 19},
    // network
    {"IdxNetworkIsInstalled", 22}, {"IdxSetNetworkIsInstalled", 40}, {"IdxGetNetworkName", 23},
    {"IdxGetNetworkId", 24},
    // index cache
    {"IdxSetMaxCachePages", 26}, {"IdxGetMaxCachePages", 27}, {"IdxCloseTempExt", 68}, {"IdxCloseTemp", 28},
    // semaphores, applications, task lock files
    {"GetSemaphorVal", 59}, {"AddSemaphorVal", 58}, {"GetAnzActiveApp", 55}, {"SetOnlyOneApp", 50},
    {"LockDLLBrisko", 56}, {"ClearOnlyOneApp", 53}, {"ClearDLLBrisko", 57}, {"CreateTaskLockFile", 52},
    {"FreeTaskLockFile", 51},
    // switches and diagnostics
    {"IdxVorxSetDoMsgBoxLogSilent", 83}, {"GetDLLVersion", 44}, {"IdxGetVersionsInfo", 87},
    {"IdxGetIsMultiThreadVornixs", 88}, {"IdxShowSameFiles", 67}, {"TestDublNo", 100},
    // accepted and ignored
    {"IdxSetRetries", 25}, {"IdxFlushAllData", 48}, {"SetShowWrite", 49}, {"IdxReInitThreadData", 90},
    {"IdxSetUseCommandQueue", 29}, {"IdxFlushCommandQueue", 89}, {"IdxSetCheckCmdQueueErr", 91},
    {"IdxStartBurstMode", 82}, {"IdxEndBurstMode", 81}, {"IdxGetRecCountInBurstList", 92},
    {"IdxLockFileExclusiv", 36}, {"IdxLockFileExclusivExt", 80}, {"IdxUnLockFileExclusiv", 37},
};

// Argument bytes of the 32-bit calling form, by ordinal.
const std::map<int, std::vector<int>> kBytesByOrdinal = {
    {0, {22, 24, 44, 88, 90}},
    {4, {27, 28, 32, 47, 48, 49, 50, 53, 54, 55, 56, 57, 83, 100}},
    {8, {1, 3, 4, 5, 17, 18, 20, 23, 25, 26, 30, 33, 36, 37, 43, 45, 51, 52, 59, 60, 65, 66, 67, 68, 69, 71, 72, 81,
         87, 89, 92}},
    {12, {6, 7, 8, 9, 13, 14, 15, 16, 19, 21, 29, 31, 38, 40, 41, 42, 46, 58, 61, 63, 64, 80, 82, 84, 91}},
    {16, {10, 11, 12, 73, 74, 77, 78, 86}},
    {20, {34, 35, 39, 70, 75}},
    {24, {79, 85}},
    {28, {76}},
    {32, {2}},
    {36, {62}},
};

// The engine exports that the proxy has no forwarder for.
const std::set<int> kNotForwarded = {36, 37, 44, 67, 80, 87};

TEST(ExportTable, MatchesTheEngineInterface) {
  // Turns the byte groups around into a map from ordinal to argument bytes. emplace reports false
  // when an ordinal is already there, so an ordinal filed under two sizes fails here.
  std::map<int, int> bytes;
  for (const auto& [b, ordinals] : kBytesByOrdinal)
    for (int ordinal : ordinals) EXPECT_TRUE(bytes.emplace(ordinal, b).second) << "ordinal twice: " << ordinal;

  std::set<std::string> names;
  // Each listed export must be found by its exact name and carry the listed ordinal and the bytes
  // of that ordinal's group. It must also be the same row when looked up by ordinal, so a name and
  // its ordinal cannot lead to different rows.
  for (const NameOrdinal& e : kByFamily) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    const vornix32::ExportRow* row = vornix32::FindExport(e.name);
    ASSERT_NE(row, nullptr) << e.name;
    EXPECT_EQ(row->ordinal, e.ordinal) << e.name;
    ASSERT_TRUE(bytes.count(e.ordinal)) << e.name;
    EXPECT_EQ(row->argumentBytes, bytes[e.ordinal]) << e.name;
    EXPECT_TRUE(row->exporters & vornix32::kExportedByEngine) << e.name;
    // The proxy bit must be set exactly when the ordinal is not in kNotForwarded.
    // IdxLockFileExclusiv, ordinal 36, must lack it, while IdxOpen, ordinal 3, must have it.
    EXPECT_EQ((row->exporters & vornix32::kExportedByProxy) != 0, kNotForwarded.count(e.ordinal) == 0) << e.name;
    EXPECT_EQ(vornix32::FindExportByOrdinal(e.ordinal), row) << e.name;
  }
  // The names are distinct and each one's ordinal must have a byte count, so an entry missing from
  // either list changes one of these two counts.
  EXPECT_EQ(names.size(), 93u);
  EXPECT_EQ(bytes.size(), 93u);

  // Nothing else but the proxy's own function.
  const vornix32::ExportRow* own = vornix32::FindExport("IdxSetExternDLLPathExt");
  // The proxy's own function sits at ordinal 101 and is exported by the proxy only. With the 93
  // engine exports that makes the 94 rows the table must hold, and the loop below allows no row
  // outside these.
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->ordinal, 101);
  EXPECT_EQ(own->exporters, vornix32::kExportedByProxy);
  EXPECT_EQ(vornix32::ExportTable().size(), 94u);
  for (const vornix32::ExportRow& row : vornix32::ExportTable())
    EXPECT_TRUE(names.count(std::string(row.name)) || row.ordinal == 101) << row.name;

  // Lookups compare names exactly, so a lower-case spelling finds nothing. Ordinal 93, listed in
  // no byte group, finds no row either.
  EXPECT_EQ(vornix32::FindExport("idxopen"), nullptr);  // names are exact
  EXPECT_EQ(vornix32::FindExportByOrdinal(93), nullptr);
}

// ---- The header's declarations against the table -------------------------

template <typename R, typename... A>
constexpr int Arity(R (*)(A...)) {
  // Counts the parameters of the function type. The pointer argument exists only so the template
  // can deduce R and A.
  return static_cast<int>(sizeof...(A));
}

// Returns the zero-based positions of the parameters whose type is exactly uint8_t; a function
// taking (int32_t, uint8_t, int32_t) gives {1}. char and bool are not counted, since is_same_v
// matches the type exactly.
template <typename R, typename... A>
std::vector<int> ByteArguments(R (*)(A...)) {
  std::vector<int> at;
  int i = 0;
  ((std::is_same_v<A, uint8_t> ? at.push_back(i++) : void(i++)), ...);
  return at;
}

// True when the function returns void, which is how the header declares an export without a
// result.
template <typename R, typename... A>
constexpr bool IsProcedure(R (*)(A...)) {
  return std::is_void_v<R>;
}

// What the header declares for one export: its name, parameter count, byte-sized parameter
// positions and whether it returns nothing.
struct Declared {
  const char* name;
  int arity;
  std::vector<int> byteArguments;
  bool procedure;
};

// Only the declared types are looked at (a null pointer of the function's
// type), so the test links without the functions being defined anywhere.
#define QEL_DECLARED(name)                                                   \
  Declared {                                                                 \
    #name, Arity(static_cast<decltype(&::name)>(nullptr)),                   \
        ByteArguments(static_cast<decltype(&::name)>(nullptr)),              \
        IsProcedure(static_cast<decltype(&::name)>(nullptr))                 \
  }

// Lists every declaration of the header, the proxy's own function included, so the list's length
// can be compared with the table's row count.
std::vector<Declared> DeclaredExports() {
  return {
      QEL_DECLARED(IdxClearFilters),       QEL_DECLARED(IdxSetFilter),
      QEL_DECLARED(IdxOpen),               QEL_DECLARED(IdxCreate),
      QEL_DECLARED(IdxClose),              QEL_DECLARED(IdxRead),
      QEL_DECLARED(IdxWrite),              QEL_DECLARED(IdxRewrite),
      QEL_DECLARED(IdxDelete),             QEL_DECLARED(IdxStartGroesser),
      QEL_DECLARED(IdxStartGleich),        QEL_DECLARED(IdxStartGroeGleich),
      QEL_DECLARED(IdxReadNext),           QEL_DECLARED(IdxReadPrev),
      QEL_DECLARED(IdxLockRec),            QEL_DECLARED(IdxUnlockRec),
      QEL_DECLARED(IdxGetRecLength),       QEL_DECLARED(IdxGetFileNo),
      QEL_DECLARED(IdxSetFileNo),          QEL_DECLARED(IdxGetFileNoAsLongInt),
      QEL_DECLARED(IdxSetFileNoAsLongInt), QEL_DECLARED(IdxNetworkIsInstalled),
      QEL_DECLARED(IdxGetNetworkName),     QEL_DECLARED(IdxGetNetworkId),
      QEL_DECLARED(IdxSetRetries),         QEL_DECLARED(IdxSetMaxCachePages),
      QEL_DECLARED(IdxGetMaxCachePages),   QEL_DECLARED(IdxCloseTemp),
      QEL_DECLARED(IdxSetUseCommandQueue), QEL_DECLARED(IdxDangerUnLockFileExclusiv),
      QEL_DECLARED(InitIdxForProcess),     QEL_DECLARED(QuitIdxForProcess),
      QEL_DECLARED(IdxGetRecCount),        QEL_DECLARED(IdxGetRecCountInRange),
      QEL_DECLARED(IdxReadNextAbsolute),   QEL_DECLARED(IdxLockFileExclusiv),
      QEL_DECLARED(IdxUnLockFileExclusiv), QEL_DECLARED(IdxWriteNewFileNo),
      QEL_DECLARED(IdxChangeKey),          QEL_DECLARED(IdxSetNetworkIsInstalled),
      QEL_DECLARED(IdxDangerLockFileExclusiv), QEL_DECLARED(IdxGetHeaderRecord),
      QEL_DECLARED(IdxGetFileSize),        QEL_DECLARED(GetDLLVersion),
      QEL_DECLARED(IdxGetFileVers),        QEL_DECLARED(IdxSetFileVers),
      QEL_DECLARED(ConvertHeader),         QEL_DECLARED(IdxFlushAllData),
      QEL_DECLARED(SetShowWrite),          QEL_DECLARED(SetOnlyOneApp),
      QEL_DECLARED(FreeTaskLockFile),      QEL_DECLARED(CreateTaskLockFile),
      QEL_DECLARED(ClearOnlyOneApp),       QEL_DECLARED(CreateNewLockFile),
      QEL_DECLARED(GetAnzActiveApp),       QEL_DECLARED(LockDLLBrisko),
      QEL_DECLARED(ClearDLLBrisko),        QEL_DECLARED(AddSemaphorVal),
      QEL_DECLARED(GetSemaphorVal),        QEL_DECLARED(IdxNewFilter),
      QEL_DECLARED(IdxSetOldFilter),       QEL_DECLARED(IdxExtTableInitFunc),
      QEL_DECLARED(IdxLinkedOpen),         QEL_DECLARED(IdxOpenLinkFile),
      QEL_DECLARED(IdxGetLastReadWasCD),   QEL_DECLARED(IdxGetIsLokalOpen),
      QEL_DECLARED(IdxShowSameFiles),      QEL_DECLARED(IdxCloseTempExt),
      QEL_DECLARED(IdxBoostEnd),           QEL_DECLARED(IdxBoostStart),
      QEL_DECLARED(IdxGetLastReadFileVersion), QEL_DECLARED(IdxReCreate),
      QEL_DECLARED(IdxReadExt),            QEL_DECLARED(IdxReadNextExt),
      QEL_DECLARED(IdxReadPrevExt),        QEL_DECLARED(IdxGetRecCountInRangeExt),
      QEL_DECLARED(IdxWriteExt),           QEL_DECLARED(IdxRewriteExt),
      QEL_DECLARED(IdxReadNextAbsoluteExt), QEL_DECLARED(IdxLockFileExclusivExt),
      QEL_DECLARED(IdxEndBurstMode),       QEL_DECLARED(IdxStartBurstMode),
      QEL_DECLARED(IdxVorxSetDoMsgBoxLogSilent), QEL_DECLARED(IdxGetCachedHeaderRecord),
      QEL_DECLARED(InitIdxForProcessExt),  QEL_DECLARED(IdxReWriteWrite),
      QEL_DECLARED(IdxGetVersionsInfo),    QEL_DECLARED(IdxGetIsMultiThreadVornixs),
      QEL_DECLARED(IdxFlushCommandQueue),  QEL_DECLARED(IdxReInitThreadData),
      QEL_DECLARED(IdxSetCheckCmdQueueErr), QEL_DECLARED(IdxGetRecCountInBurstList),
      QEL_DECLARED(TestDublNo),            QEL_DECLARED(IdxSetExternDLLPathExt),
  };
}

// Each declaration must take the table's argument bytes at 4 per parameter, byte-sized ones
// included. IdxSetFilter's 32 bytes therefore mean 8 parameters, the 8th of them (position 7) a
// uint8_t. An export not named in byteArguments may have no uint8_t parameter, and exactly the
// exports in procedures must return void.
TEST(ExportHeader, DeclarationsTakeTheArgumentsOfTheTable) {
  // Byte-sized arguments: the kind letter of IdxSetFilter (8th), the flag of
  // IdxReadPrevExt (4th) and of IdxVorxSetDoMsgBoxLogSilent (1st); the copy
  // flag of the proxy's own function (3rd).
  const std::map<std::string, std::vector<int>> byteArguments = {
      {"IdxSetFilter", {7}},
      {"IdxReadPrevExt", {3}},
      {"IdxVorxSetDoMsgBoxLogSilent", {0}},
      {"IdxSetExternDLLPathExt", {2}},
  };
  // Exports without a result.
  const std::set<std::string> procedures = {
      "IdxGetNetworkName",   "IdxSetNetworkIsInstalled", "IdxSetRetries",        "IdxSetMaxCachePages",
      "IdxCloseTemp",        "IdxCloseTempExt",          "IdxFlushAllData",      "IdxSetOldFilter",
      "IdxBoostEnd",         "IdxEndBurstMode",          "IdxDangerUnLockFileExclusiv", "IdxReInitThreadData",
      "IdxSetCheckCmdQueueErr", "TestDublNo",            "IdxUnLockFileExclusiv", "IdxShowSameFiles",
  };
  // Equal sizes tie the header to the table, since each declaration's row must also be found in
  // the loop below.
  const std::vector<Declared> declared = DeclaredExports();
  EXPECT_EQ(declared.size(), vornix32::ExportTable().size());
  for (const Declared& d : declared) {
    const vornix32::ExportRow* row = vornix32::FindExport(d.name);
    ASSERT_NE(row, nullptr) << d.name;
    EXPECT_EQ(d.arity * 4, row->argumentBytes) << d.name;
    auto it = byteArguments.find(d.name);
    EXPECT_EQ(d.byteArguments, it == byteArguments.end() ? std::vector<int>{} : it->second) << d.name;
    EXPECT_EQ(d.procedure, procedures.count(d.name) == 1) << d.name;
  }
}

TEST(ExportHeader, ResultCodes) {
  // The map is keyed by the constant's value, so two constants of equal value fold into one entry
  // and the size check below would see fewer than 20.
  const std::map<int, int> codes = {
      {idxResOk, 0},           {idxResNotSupported, -1}, {idxResInvalidHandle, -2}, {idxResOpenFailed, -3},
      {idxResCreateFailed, -4}, {idxResNotFound, -5},    {idxResNoRecord, -6},      {idxResLocked, -7},
      {idxResWriteFailed, -9}, {idxResNoResource, -10},  {idxResBadLength, -12},    {idxResLocalNotOpen, -24},
      {idxResAlreadyOpen, -99}, {idxResFailed, -100},    {idxResTaskExists, -101},  {idxResInvalidTask, -102},
      {idxResOnlyOneApp, -103}, {idxResBadLockFile, -104}, {idxResException, -105}, {idxResNoEngine, -120},
  };
  for (const auto& [constant, value] : codes) EXPECT_EQ(constant, value);
  EXPECT_EQ(codes.size(), 20u);  // all distinct
}

// The 616-byte buffer is filled with 0xEE, so a field read from an untouched byte shows the fill
// instead of zero. The head takes 5 bytes, and the 10-byte key entries start at offset 5. These
// expectations hold only if GetIdxDataRec has exactly this packed layout.
TEST(ExportHeader, HeaderRecordHasTheByteLayoutCallersReceive) {
  // A header record as the engine lays it into the caller's buffer.
  unsigned char bytes[616];
  std::memset(bytes, 0xEE, sizeof bytes);
  const unsigned char head[] = {0x64, 0x00, 0x00, 0x00, 0x02};  // RecLaenge 100, MaxKeys 2
  std::memcpy(bytes, head, sizeof head);
  const unsigned char key1[] = {0x04, 0x00, 0x0A, 0x5C, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00};
  const unsigned char key2[] = {0x0E, 0x01, 0x1E, 0x20, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00};
  // The second key entry starts 10 bytes after the first, at 15, so the entries follow one another
  // with no padding between them.
  std::memcpy(bytes + 5, key1, 10);
  std::memcpy(bytes + 15, key2, 10);
  const unsigned char tail[] = {0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'I', 0x41, 0x01};
  // 605 is the 5 bytes of head plus the 600 bytes of the key array, so the tail begins where the
  // array ends and its 11 bytes fill the buffer to 616.
  std::memcpy(bytes + 605, tail, sizeof tail);

  GetIdxDataRec rec;
  // The byte copy takes sizeof rec bytes from the 616-byte buffer, so the record must be no larger
  // than the buffer.
  std::memcpy(&rec, bytes, sizeof rec);
  // Packed fields are copied out (int32_t{...}): gtest binds its arguments to references.
  EXPECT_EQ(int32_t{rec.RecLaenge}, 100);
  EXPECT_EQ(rec.MaxKeys, 2);
  EXPECT_EQ(int32_t{rec.KeyData[0].offset}, 4);
  EXPECT_EQ(rec.KeyData[0].laenge, 10);
  EXPECT_EQ(int32_t{rec.KeyData[0].nn}, 92);
  EXPECT_EQ(rec.KeyData[0].art, 1);
  EXPECT_EQ(int32_t{rec.KeyData[0].root}, 2048);
  EXPECT_EQ(int32_t{rec.KeyData[1].offset}, 270);
  EXPECT_EQ(rec.KeyData[1].laenge, 30);
  EXPECT_EQ(int32_t{rec.KeyData[1].nn}, 32);
  EXPECT_EQ(rec.KeyData[1].art, 2);
  EXPECT_EQ(int32_t{rec.KeyData[1].root}, 4096);
  EXPECT_EQ(int32_t{rec.KeyData[2].offset}, 0xEEEE);  // unused entries stay as they were
  // FileNo and FileVers are read from the first 8 tail bytes, right after the key array.
  EXPECT_EQ(int32_t{rec.FileNo}, 7);
  EXPECT_EQ(int32_t{rec.FileVers}, 3);
  EXPECT_EQ(rec.FileType, 'I');
  EXPECT_EQ(int32_t{rec.MaxDelRecs}, 0x0141);
  // Pins the key array at 600 bytes, the size that put the tail at offset 605.
  EXPECT_EQ(sizeof(GetKeyArray), 600u);
}

}  // namespace

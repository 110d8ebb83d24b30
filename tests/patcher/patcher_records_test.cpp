// Filters, field operations, conversions and the actions that work on the
// current records, run on plain byte buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/actions/cQELPAFCheckFileVers.h"
#include "patcher/actions/cQELPatchAction.h"
#include "patcher/fields/FieldConversion.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/script/cQELPatchFilter.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/win/win_error.h"
#include "tests/patcher/support/patch_test_support.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::BufferPatchFile;
using patchtest::ProgramFolder;
using patchtest::U16;
using patchtest::U8;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// One run of an action on an input and an output record.
struct ActionRun {
  bool answer = false;
  bool doWrite = true;
  std::string in, out;
};

ActionRun RunAction(const std::string& value, const std::string& in, const std::string& out,
              const std::string& filter = "") {
  auto action = cQELPatchAction::getInstance(U16(value));
  if (!filter.empty()) {
    cPatchTokenReader tokens(U16(filter));
    action->setFilter(std::make_unique<cQELPatchFilter>(tokens));
  }
  cPatchFileWorker worker(u"P1", std::make_unique<BufferPatchFile>(in), std::make_unique<BufferPatchFile>(out));
  ActionRun run;
  run.answer = action->doPatch(worker, run.doWrite);
  run.in = static_cast<BufferPatchFile*>(worker.inpFile())->text();
  run.out = static_cast<BufferPatchFile*>(worker.outFile())->text();
  return run;
}

class PatchRecords : public ::testing::Test {
 protected:
  ProgramFolder folder_;
  BoxRecorder boxes_;
};

TEST_F(PatchRecords, Filters) {
  const struct {
    const char* filter;
    std::string record;
    bool match;
  } cases[] = {
      {"0,2,3,B,D", "xxCCCx", true},
      {"0,2,3,B,D", "xxEEEx", false},
      {"1,2,3,B,D", "xxEEEx", true},
      {"0,2,3,'CCC','CCC'", "xxCCC", true},  // the bounds are inclusive
      // Type 1 on a record shorter than pos + len: no match either.
      {"1,4,3,B,D", "xxxxx", false},
      {"0,4,3,B,D", "xxxxx", false},
      // len 0: type 0 matches every record, type 1 none.
      {"0,3,0,,", "xxxxx", true},
      {"1,3,0,,", "xxxxx", false},
      {"0,9,0,,", "xxxxx", false},  // pos beyond the record
      {"0,-1,0,,", "xxxxx", false},
      {"0,0,-2,,", "xxxxx", false},  // a negative len matches nothing
      // Bytes compare unsigned.
      {"0,0,1,#$7F,#$FF", Bytes({0x80}), true},
      // Mask "#3": type 2 when both bits are set, type 3 when not.
      {"2,1,1,#3,", Bytes({0, 0x07}), true},
      {"2,1,1,#3,", Bytes({0, 0x05}), false},
      {"3,1,1,#3,", Bytes({0, 0x07}), false},
      {"3,1,1,#3,", Bytes({0, 0x05}), true},
      {"2,2,1,#3,", Bytes({0, 0x07}), false},  // the byte at pos must be inside
      // len 0 gives the mask 0, which every byte has.
      {"2,0,0,#3,", Bytes({0x05}), true},
      {"3,0,0,#3,", Bytes({0x05}), false},
      {"4,0,1,A,Z", "M", false},  // unknown type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " on " + Hex(c.record));
    cPatchTokenReader tokens(U16(c.filter));
    cQELPatchFilter filter(tokens);
    EXPECT_EQ(filter.doesMatch(reinterpret_cast<const uint8_t*>(c.record.data()), c.record.size()), c.match);
  }
  cQELPatchFilter any(apftInclude, 0, 0, u"", u"");
  EXPECT_FALSE(any.doesMatch(nullptr, 0));
}

TEST_F(PatchRecords, AFilterDecidesWhetherTheActionRuns) {
  // Action 2 with a filter of type 1 on a short record: skipped, not applied.
  ActionRun skipped = RunAction("2", "AB", "....", "1,4,3,B,D");
  EXPECT_TRUE(skipped.answer);
  EXPECT_EQ(skipped.out, "....");
  ActionRun applied = RunAction("2", "ABCDEFG", ".......", "1,4,3,B,D");
  EXPECT_TRUE(applied.answer);
  EXPECT_EQ(applied.out, "ABCDEFG");
}

TEST_F(PatchRecords, RecordActions) {
  const struct {
    const char* action;
    std::string in, out;
    bool answer, doWrite;
    std::string expectedOut;
  } cases[] = {
      {"1,0,1", "", Bytes({0x00, 0x00}), true, true, Bytes({0x80, 0x00})},
      {"1,9,0", "", Bytes({0xFF, 0xFF}), true, true, Bytes({0xFF, 0xBF})},
      {"1,15,1", "", Bytes({0x00, 0x00}), true, true, Bytes({0x00, 0x01})},
      {"1,16,1", "", Bytes({0x00, 0x00}), false, true, Bytes({0x00, 0x00})},  // beyond the record
      {"2", "ABCDEF", "....", true, true, "ABCD"},  // the smaller length
      {"2", "AB", "....", true, true, "AB.."},
      {"3", Bytes({0, 0, 0}), "...", true, false, "..."},  // a deleted record is not written
      {"3", Bytes({0, 7, 0}), "...", true, true, Bytes({0, 7, 0})},
      {"4,2,1,0,2,2,2,0,0,1,;x;,", "AB", "....", true, true, "x.AB"},
      {"4,0,", "AB", "..", true, true, ".."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ActionRun run = RunAction(c.action, c.in, c.out);
    EXPECT_EQ(run.answer, c.answer);
    EXPECT_EQ(run.doWrite, c.doWrite);
    EXPECT_EQ(Hex(run.out), Hex(c.expectedOut));
  }
  EXPECT_TRUE(boxes_.boxes.empty());

  // Action 1 without an output record.
  auto action = cQELPatchAction::getInstance(u"1,0,1");
  cPatchFileWorker worker(u"P1", std::make_unique<BufferPatchFile>("A"), std::make_unique<BufferPatchFile>());
  bool doWrite = true;
  EXPECT_FALSE(action->doPatch(worker, doWrite));
}

TEST_F(PatchRecords, ReplaceCharactersInTheInputRecord) {
  const struct {
    const char* action;
    std::string in;
    std::string expectedIn;
  } cases[] = {
      {"7,1,3,32,95", "a b c d", "a_b_c d"},
      {"7,5,10,32,95", "a b c d", "a b c_d"},  // bytes beyond the record are not examined
      {"7,0,0,32,95", "a b", "a b"},
      {"7,0,-4,32,95", "a b", "a b"},
      {"7,0,9,32,256", "a b", "a b"},  // a new code outside 0 to 255 changes nothing
      {"7,9,3,32,95", "a b", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ActionRun run = RunAction(c.action, c.in, "");
    EXPECT_TRUE(run.answer);
    EXPECT_EQ(run.in, c.expectedIn);
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(folder_.FailureLines().empty());

  // A negative pos is a bad position.
  ActionRun bad = RunAction("7,-2,5,32,95", "a b c", "");
  EXPECT_FALSE(bad.answer);
  EXPECT_EQ(bad.in, "a b c");
  ASSERT_EQ(folder_.FailureLines().size(), 1u);
  EXPECT_EQ(folder_.FailureLines()[0].rfind("P1 Feldpositionen stimmen nicht: -2, 5 ", 0), 0u);
}

TEST_F(PatchRecords, FieldOperations) {
  // Action 4 with one operation on the input "258  ;A;B;C" and an output of
  // eight dots.
  const std::string in = "258  A;B;C";
  const struct {
    const char* op;
    bool answer;
    std::string out;
  } cases[] = {
      {"1,0,2,3,", true, "..258..."},
      {"2,99,6,2,#65#66,", true, "......AB"},
      {"2,0,0,3,;a,b;,", true, "a,b....."},
      {"3,0,0,3,0,0,1,1,3,", true, "258....."},   // filter matches "2" in 1..3
      {"3,0,0,3,0,0,1,5,9,", true, "........"},   // filter does not match
      {"4,0,0,5,1,", true, Bytes({1, 2}) + "......"},  // "258  " trimmed: 258
      {"4,0,0,3,3,", true, Bytes({0, 0, 1, 2}) + "...."},
      {"4,5,0,3,1,", true, Bytes({0, 0}) + "......"},  // "A;B" is no number: 0
      {"5,63,1,", true, "......./"},                  // byte 7: "." 0x2E | 0x01
      {"6,2,1,3,0,;;;;,", true, ".B  ...."},          // the input up to its first zero byte
      {"6,0,1,3,0,;;;;,", true, ".258...."},          // field 0 is the first
      {"6,9,1,3,0,;;;;,", true, ".   ...."},          // a missing part is empty
      {"6,2,1,3,0,,", false, "........"},             // no separator
      {"7,0,2,4,*,", true, "..****.."},
      {"7,0,2,4,'',", true, "..    .."},
      {"8,0,0,2,ab,0,0,1,2,2,", true, "ab......"},
      {"8,0,0,2,ab,1,0,1,2,2,", true, "........"},
      {"9,0,0,3,4,0,0,1,2,2,", true, "258....."},
      {"9,0,0,3,4,0,0,1,3,3,", true, "........"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    ActionRun run = RunAction(std::string("4,1,") + c.op, in, "........");
    EXPECT_EQ(run.answer, c.answer);
    EXPECT_EQ(Hex(run.out), Hex(c.out));
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(folder_.FailureLines().empty());
}

TEST_F(PatchRecords, AListStopsAtTheFirstFalseAnswer) {
  // The second operation does not fit; the third does not run.
  ActionRun run = RunAction("4,3,2,0,0,1,X,2,0,7,2,YY,2,0,1,1,Z,", "", "....");
  EXPECT_FALSE(run.answer);
  EXPECT_EQ(run.out, "X...");
  EXPECT_EQ(boxes_.boxes.size(), 1u);
}

TEST_F(PatchRecords, Conversions) {
  const struct {
    TQELFieldArt kind;
    const char* text;
    int length;
    std::string bytes;
  } cases[] = {
      {afaString, "AB", 4, "AB  "},
      {afaString, "ABCDEF", 4, "ABCD"},
      {static_cast<TQELFieldArt>(9), "AB", 3, "AB "},  // any kind above 8 is text
      {afaInt, "258", 5, Bytes({0x01, 0x02})},
      {afaWord, "65535", 1, Bytes({0xFF, 0xFF})},
      {afaInt, "258  ", 5, Bytes({0x01, 0x02})},  // number texts are trimmed of blanks
      {afaInt, "  258", 5, Bytes({0x01, 0x02})},
      {afaInt, "12a", 3, Bytes({0x00, 0x00})},  // no number: 0
      {afaLong, "-2", 2, Bytes({0xFF, 0xFF, 0xFF, 0xFE})},
      {afaLong, "16909060", 8, Bytes({0x01, 0x02, 0x03, 0x04})},
      {afaNum, "-42", 5, "00042"},
      {afaNum, "123456", 3, "123"},  // cut on the right
      {afaSign, "-42", 5, "-0042"},
      {afaSign, "-12", 6, "-00012"},
      {afaSign, "42", 4, "0042"},
      {afaStrWord, "-7", 3, "-07"},
      {afaUnicode, "AB  ", 4, Bytes({0x41, 0, 0x42, 0, 0, 0, 0, 0})},
      {afaUnicodeBE, "AB  ", 4, Bytes({0, 0x41, 0, 0x42, 0, 0, 0, 0})},
      {afaUnicode, "\x80", 1, Bytes({0xAC, 0x20})},  // Windows-1252 to UTF-16: the euro sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
    std::string record(12, '.');
    PatchRecord out{reinterpret_cast<uint8_t*>(record.data()), static_cast<int64_t>(record.size())};
    EXPECT_TRUE(WriteFieldArt(out, 1, c.length, c.kind, c.text));
    EXPECT_EQ(Hex(record), Hex("." + c.bytes + std::string(11 - c.bytes.size(), '.')));
  }
}

TEST_F(PatchRecords, ConversionsNeverWriteOutsideTheirBytes) {
  std::string record(10, '.');
  PatchRecord out{reinterpret_cast<uint8_t*>(record.data()), static_cast<int64_t>(record.size())};
  // A blank text of afaStrWord writes nothing.
  EXPECT_TRUE(WriteFieldArt(out, 0, 4, afaStrWord, "   "));
  EXPECT_EQ(record, "..........");
  // A Unicode text longer than L is cut at L code units: the bytes after
  // the 2 x L destination bytes stay as they were.
  EXPECT_TRUE(WriteFieldArt(out, 2, 2, afaUnicode, "ABCDEF"));
  EXPECT_EQ(Hex(record), Hex(".." + Bytes({0x41, 0, 0x42, 0}) + "...."));
  EXPECT_TRUE(WriteFieldArt(out, 2, 2, afaUnicodeBE, "XYZ"));
  EXPECT_EQ(Hex(record), Hex(".." + Bytes({0, 0x58, 0, 0x59}) + "...."));
  // The destination test: nothing is written past the record.
  record = "..........";
  EXPECT_FALSE(WriteFieldArt(out, 8, 2, afaUnicode, "A"));
  EXPECT_FALSE(WriteFieldArt(out, 7, 1, afaLong, "1"));
  EXPECT_FALSE(WriteFieldArt(out, -1, 2, afaString, "A"));
  EXPECT_FALSE(WriteFieldArt(out, 0, -1, afaString, "A"));
  EXPECT_FALSE(WriteFieldArt(out, 2147483647, 2, afaString, "A"));
  EXPECT_EQ(record, "..........");
}

TEST_F(PatchRecords, BadPositionsAreReportedAndNothingIsWritten) {
  patchtest::PatchLogLines log;
  platform::SetLastError(0);
  const struct {
    const char* op;
    const char* numbers;
  } cases[] = {
      {"1,10,20,5,", "10, 20, 5"},
      {"1,0,6,5,", "0, 6, 5"},
      // Negative values and sums beyond 32 bits never pass.
      {"1,0,-5,10,", "0, -5, 10"},
      {"1,0,2147483647,10,", "0, 2147483647, 10"},
      {"1,2,0,-1,", "2, 0, -1"},
      {"2,0,-5,10,x,", "-5, 10"},
      {"2,0,2147483647,2,x,", "2147483647, 2"},
      {"7,0,-1,3,x,", "-1, 3"},
      {"8,0,9,3,x,0,0,0,,,", "9, 3"},
      {"4,-1,0,2,0,", "-1, 2"},
      {"4,0,0,11,0,", "0, 11"},
      {"4,0,-3,2,0,", "-3, 2"},  // a negative destination of a conversion
      {"6,1,-3,2,0,;;;;,", "-3, 2"},
      {"3,5,0,10,0,0,0,,,", "5, 0, 10"},
  };
  int reports = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    ActionRun run = RunAction(std::string("4,1,") + c.op, "0123456789", "abcdefghij");
    EXPECT_FALSE(run.answer);
    EXPECT_EQ(run.out, "abcdefghij");
    ++reports;
    const auto lines = folder_.FailureLines();
    ASSERT_EQ(static_cast<int>(lines.size()), reports);
    EXPECT_EQ(lines.back().rfind(std::string("P1 Feldpositionen stimmen nicht: ") + c.numbers + " 0 ", 0), 0u)
        << lines.back();
  }
  EXPECT_EQ(static_cast<int>(boxes_.boxes.size()), reports);
  EXPECT_EQ(log.Count(u"warn "), reports);

  // A source of kinds 4 and 9 above 256 bytes.
  ActionRun longSource = RunAction("4,1,4,0,0,257,0,", std::string(300, '1'), std::string(300, '.'));
  EXPECT_FALSE(longSource.answer);
  EXPECT_EQ(folder_.FailureLines().back().rfind("P1 Feldpositionen stimmen nicht: 0, 257 0 ", 0), 0u);
  ActionRun longest = RunAction("4,1,4,0,0,256,0,", std::string(300, '1'), std::string(300, '.'));
  EXPECT_TRUE(longest.answer);
  EXPECT_EQ(longest.out.substr(0, 257), std::string(256, '1') + ".");

  // A destination beyond the record of a conversion answers false without
  // a report.
  const size_t before = folder_.FailureLines().size();
  ActionRun beyond = RunAction("4,1,4,0,9,2,3,", "0123456789", "abcdefghij");
  EXPECT_FALSE(beyond.answer);
  EXPECT_EQ(beyond.out, "abcdefghij");
  EXPECT_EQ(folder_.FailureLines().size(), before);
}

}  // namespace

namespace {

// beforePatch of one action with doThisPatch as given, on two buffer files
// whose save copies answer as given.
struct BeforeRun {
  bool answer;
  bool doThisPatch;
  std::vector<std::u16string> inputSaves, outputSaves;
};

BeforeRun RunBefore(const char* value, bool doThisPatch, bool inputSaves = true, bool outputSaves = true) {
  auto action = cQELPatchAction::getInstance(U16(value));
  auto in = std::make_unique<BufferPatchFile>("in");
  auto out = std::make_unique<BufferPatchFile>("out");
  in->saveResult = inputSaves;
  out->saveResult = outputSaves;
  BufferPatchFile* inFile = in.get();
  BufferPatchFile* outFile = out.get();
  cPatchFileWorker worker(u"P17", std::move(in), std::move(out));
  BeforeRun run;
  run.doThisPatch = doThisPatch;
  run.answer = action->doBeforePatch(worker, run.doThisPatch);
  run.inputSaves = inFile->saves;
  run.outputSaves = outFile->saves;
  return run;
}

TEST(PatchBeforeRecords, Action12SavesTheFilesOfItsKind) {
  using V = std::vector<std::u16string>;
  const struct {
    const char* value;
    bool doThisPatch, inputSaves, outputSaves;
    bool answer, after;
    V in, out;
  } cases[] = {
      {"12,0,4", true, true, true, true, true, V{u"P17:4"}, V{}},
      {"12,1,11", true, true, true, true, true, V{}, V{u"P17:11"}},
      {"12,2,4", true, true, true, true, true, V{u"P17:4"}, V{u"P17:4"}},
      // A failed copy fails the item; the output is not copied after a
      // failed input copy.
      {"12,2,4", true, false, true, false, false, V{u"P17:4"}, V{}},
      {"12,2,4", true, true, false, false, false, V{u"P17:4"}, V{u"P17:4"}},
      // A work file already excluded is not copied.
      {"12,2,4", false, true, true, true, false, V{}, V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + (c.doThisPatch ? "" : " excluded"));
    BeforeRun run = RunBefore(c.value, c.doThisPatch, c.inputSaves, c.outputSaves);
    EXPECT_EQ(run.answer, c.answer);
    EXPECT_EQ(run.doThisPatch, c.after);
    EXPECT_EQ(run.inputSaves, c.in);
    EXPECT_EQ(run.outputSaves, c.out);
  }
}

TEST(PatchBeforeRecords, Action9WithoutARecordFileComparesVersionMinusOne) {
  // A file whose version cannot be read has version -1.
  EXPECT_TRUE(RunBefore("9,0,2", true).doThisPatch == false);
  EXPECT_TRUE(RunBefore("9,-1,2", true).doThisPatch);
  EXPECT_TRUE(RunBefore("9,5,0", true).doThisPatch);
  // The comparison never brings back an excluded work file.
  EXPECT_FALSE(RunBefore("9,5,0", false).doThisPatch);
  EXPECT_TRUE(RunBefore("9,5,0", false).answer);
}

TEST(PatchBeforeRecords, Comparisons) {
  const struct {
    TPatchCompareArten compare;
    bool below, equal, above;
  } cases[] = {
      {pcaDBIsSmaller, true, false, false},    {pcaDBIsSmallerEqual, true, true, false},
      {pcaDBIsEqual, false, true, false},      {pcaDBIsGreaterEqual, false, true, true},
      {pcaDBIsGreater, false, false, true},    {pcaDBIsNotEqual, true, false, true},
      {static_cast<TPatchCompareArten>(6), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compare);
    for (const char16_t* value : {u"5", u" 5 ", u"$5"}) {
      cQELPatchComperator comperator(u"Dateiversion", value, c.compare);
      EXPECT_EQ(comperator.doesMatch(4), c.below);
      EXPECT_EQ(comperator.doesMatch(5), c.equal);
      EXPECT_EQ(comperator.doesMatch(6), c.above);
    }
  }
  // A value that is no number is 0.
  EXPECT_TRUE(cQELPatchComperator(u"Dateiversion", u"fünf", pcaDBIsEqual).doesMatch(0));
}

}  // namespace

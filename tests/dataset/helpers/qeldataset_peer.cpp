// The second (and third) process of the dataset tests: a module with one
// table of the test installation, driven one command line at a time.
//
//   load <library>            fill the entry table from the engine by path
//   open <table> <buffers>    a TQELTable on the table (a Windows path without
//                             ".DAT") with that buffer count
//   goto <nr>                 the record with that NR: "ok" or "missing"
//   edit | post | cancel      the dataset's own
//   set <field> <text>        the field's text
//   get <field>               the field's text
//   appendauto <count>        appends count records with NAME "p<i>",
//                             numbered by the layer (UseAutoIncFields)
//   blobwrite <owner> <first> <last>
//                             writes the versions first..last of the owner's
//                             stream (BlobVersionBytes) into the open blob
//                             table, one after the other
//   blobkill <owner> <version> <steps>
//                             writes that version and ends the process with
//                             SIGKILL after that many posts and deletes (a
//                             writer killed half-way); "survived" when the
//                             write took fewer
//   appendlog <first> <count> <log>
//                             appends NR first.. with NAME "a<nr>", and
//                             appends "I <nr>" to the log before each post
//                             and "D <nr>" after it (one write a line)
//   close
//
// Failures of the layer answer "EXC <class> <message>".
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/table/TQELTable.h"
#include "tests/dataset/support/key_tables.h"
#include "tests/testsupport/peer_process.h"

namespace {

std::unique_ptr<TQELTable> g_table;

String Text(const std::string& utf8) { return Utf8ToUnicode(utf8); }

void WriteBlobVersion(int32_t owner, int32_t version) {
  const std::string bytes = qeltest::BlobVersionBytes(version);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  g_table->writeBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", false, stream, version);
}

std::string Run(const std::vector<std::string>& w) {
  const std::string& cmd = w.at(0);
  if (cmd == "load") {
    if (!vorx::LoadEngineLibrary(w.at(1))) return "fail";
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
    return "ok";
  }
  if (cmd == "open") {
    g_table = std::make_unique<TQELTable>();
    g_table->SetTableName(Text(w.at(1)));
    g_table->SetBufferCount(std::stoi(w.at(2)));
    g_table->Open();
    return "ok";
  }
  if (cmd == "goto") {
    const int32_t nr = std::stoi(w.at(1));
    for (g_table->First(); !g_table->Eof(); g_table->Next())
      if (g_table->FieldByName(u"NR")->AsInteger() == nr) return "ok";
    return "missing";
  }
  if (cmd == "edit") {
    g_table->Edit();
    return "ok";
  }
  if (cmd == "post") {
    g_table->Post();
    return "ok";
  }
  if (cmd == "delete") {
    g_table->Delete();
    return "ok";
  }
  if (cmd == "cancel") {
    g_table->Cancel();
    return "ok";
  }
  if (cmd == "set") {
    g_table->FieldByName(Text(w.at(1)))->SetAsString(Text(w.at(2)));
    return "ok";
  }
  if (cmd == "get") return UnicodeToUtf8(g_table->FieldByName(Text(w.at(1)))->AsString());
  if (cmd == "appendauto") {
    QELDBSettings().UseAutoIncFields = true;
    const int32_t count = std::stoi(w.at(1));
    for (int32_t i = 0; i < count; ++i) {
      g_table->Append();
      g_table->FieldByName(u"NAME")->SetAsString(u"p" + Text(std::to_string(i)));
      g_table->Post();
    }
    return "ok";
  }
  if (cmd == "blobwrite") {
    const int32_t owner = std::stoi(w.at(1));
    for (int32_t version = std::stoi(w.at(2)); version <= std::stoi(w.at(3)); ++version)
      WriteBlobVersion(owner, version);
    return "ok";
  }
  if (cmd == "blobkill") {
    static int32_t stepsLeft = 0;
    stepsLeft = std::stoi(w.at(3));
    const auto step = [](TDataSet&) {
      if (--stepsLeft == 0) raise(SIGKILL);
    };
    g_table->AfterPost = step;
    g_table->AfterDelete = step;
    WriteBlobVersion(std::stoi(w.at(1)), std::stoi(w.at(2)));
    return "survived";
  }
  if (cmd == "appendlog") {
    const int32_t first = std::stoi(w.at(1));
    const int32_t count = std::stoi(w.at(2));
    const int log = ::open(w.at(3).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) return "fail";
    auto line = [log](const std::string& text) {
      const std::string l = text + "\n";
      if (::write(log, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::_Exit(1);
    };
    for (int32_t nr = first; nr < first + count; ++nr) {
      line("I " + std::to_string(nr));
      g_table->Append();
      g_table->FieldByName(u"NR")->SetAsInteger(nr);
      g_table->FieldByName(u"NAME")->SetAsString(u"a" + Text(std::to_string(nr)));
      g_table->Post();
      line("D " + std::to_string(nr));
    }
    ::close(log);
    return "ok";
  }
  if (cmd == "close") {
    g_table.reset();
    return "ok";
  }
  return "unknown command " + cmd;
}

}  // namespace

int main() {
  qeltest::ServeCommands([](const std::string& line) -> std::string {
    try {
      return Run(qeltest::SplitWords(line));
    } catch (const Exception& e) {
      return std::string("EXC ") + e.ClassName() + " " + UnicodeToUtf8(e.Message());
    }
  });
  g_table.reset();
  FinalizeQELVornixs();
  return 0;
}

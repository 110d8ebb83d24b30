/*
 * A log writer that keeps formatted lines in a bounded deque and shows them in a TQELListView in
 * owner-data mode, where OnData fetches each row's text by index from FLines. FLock guards FLines,
 * FListView and FPoster. doWrite appends under the lock, trims to FMaxLines, then refreshes the
 * view directly on the view's thread or through a queued call on FPoster. SettusListView attaches
 * a view; Detach unlinks it, including when the view's removal notification arrives. Without a
 * view, doWrite drops events.
 */
#include "forms/cScriboListViewWriter.h"

#include <QItemSelectionModel>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboProperties.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "forms/TQELListView.h"

namespace {

constexpr size_t kOneRowBelow = 260;   // a line shorter than this is one row
constexpr size_t kFirstRow = 259;      // else its first row
constexpr size_t kContinuation = 256;  // characters per continuation row
constexpr int kContinuations = 10;     // before the last row
constexpr size_t kLastCut = 253;       // the last row cut, followed by "..."

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Count characters from Pos, one fewer when the cut would split a
// surrogate pair.
size_t PieceLength(const String& Text, size_t Pos, size_t Count) {
  // A piece reaching the end takes the rest of the text.
  if (Pos + Count >= Text.size()) return Text.size() - Pos;
  // Cutting one character short keeps a high surrogate with its low half in the next piece.
  if (Count > 1 && IsHighSurrogate(Text[Pos + Count - 1])) return Count - 1;
  return Count;
}

}  // namespace

cScriboListViewWriter::cScriboListViewWriter(String Name) : cScriboWriter(std::move(Name), u"\t", ScxLBBreak) {}

// Detaching clears OnData and the notifier, so the view no longer calls into this object once it
// is gone.
cScriboListViewWriter::~cScriboListViewWriter() { Detach(true); }

// ---------------------------------------------------------------- the view

void cScriboListViewWriter::cScriboFreeNotification::Notification(platform::qt::TComponent* Component,
                                                                   platform::qt::TOperation Operation) {
  // Only the removal of this writer's own view counts. Detach(false) then leaves the dying view
  // untouched.
  if (Operation == platform::qt::opRemove && FWriter->FListView != nullptr &&
      Component == static_cast<platform::qt::TComponent*>(FWriter->FListView))
    FWriter->Detach(false);
}

void cScriboListViewWriter::SettusListView(TQELListView* View) {
  if (View == FListView) return;
  Detach(true);
  if (View == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FListView = View;
    FPoster = new QObject;
    // Queued calls on FPoster run in the thread FPoster belongs to, so moving it makes ShowLines
    // run on the view's thread.
    FPoster->moveToThread(View->thread());
  }
  FNotifier = std::make_unique<cScriboFreeNotification>(this);
  FNotifier->FreeNotification(View);
  // In owner-data mode the view asks OnData for each visible row, so lines are stored only in
  // FLines.
  View->SetOwnerData(true);
  View->OnData = [this](TQELListView* Sender, TQELListItem* Item) {
    String line;
    {
      std::lock_guard<std::mutex> lock(FLock);
      // An index past FLines, for example after DropOldest shrank it and before the queued
      // refresh, shows as an empty row.
      if (Item->Index() >= 0 && static_cast<size_t>(Item->Index()) < FLines.size())
        line = FLines[static_cast<size_t>(Item->Index())];
    }
    Sender->SetTabbedText(Item, line, false);
  };
  // Shows the lines already held, such as those written while an earlier view was attached.
  ShowLines();
}

void cScriboListViewWriter::Detach(bool ViewAlive) {
  TQELListView* view = nullptr;
  {
    std::lock_guard<std::mutex> lock(FLock);
    view = FListView;
    FListView = nullptr;
    // Lines posted to the view's loop and not shown yet are dropped with it.
    delete FPoster;
    FPoster = nullptr;
  }
  if (view == nullptr) return;
  // A view being freed is no longer touched: only its links go.
  if (ViewAlive) {
    // Only a live view has its OnData cleared and the notifier dropped. After a removal
    // notification the notifier stays until the next Detach or destruction.
    view->OnData = nullptr;
    FNotifier.reset();
  }
}

void cScriboListViewWriter::ShowLines() {
  TQELListView* view = FListView;
  if (view == nullptr) return;
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    count = static_cast<int>(FLines.size());
  }
  view->BeginUpdate();
  // The item count is set inside an update. The last row is then made current and scrolled into
  // view, so the newest line stays visible.
  view->SetItemCount(count);
  view->EndUpdate();
  if (count == 0) return;
  view->selectionModel()->setCurrentIndex(view->Model()->index(count - 1, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->MakeVisible(count - 1);
}

std::deque<String> cScriboListViewWriter::ShownLines() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLines;
}

// ---------------------------------------------------------------- writing

void cScriboListViewWriter::AddRows(const String& Line) {
  // The caller holds FLock. A 700-character line gives a first row of 259 and continuations of 256
  // and 185. After ten continuations, a remainder above 256 becomes 253 characters plus "...".
  if (Line.size() < kOneRowBelow) {
    FLines.push_back(Line);
    return;
  }
  size_t pos = PieceLength(Line, 0, kFirstRow);
  FLines.push_back(Line.substr(0, pos));
  for (int i = 0; i < kContinuations && pos < Line.size(); ++i) {
    const size_t n = PieceLength(Line, pos, kContinuation);
    FLines.push_back(u"\t++>" + Line.substr(pos, n));
    pos += n;
  }
  if (pos >= Line.size()) return;
  if (Line.size() - pos <= kContinuation) {
    FLines.push_back(u"\t++>" + Line.substr(pos));
  } else {
    FLines.push_back(u"\t++>" + Line.substr(pos, PieceLength(Line, pos, kLastCut)) + u"...");
  }
}

void cScriboListViewWriter::DropOldest() {
  // A non-positive limit would drop every line; the oldest lines go first.
  const size_t keep = static_cast<size_t>(FMaxLines > 0 ? FMaxLines : 0);
  while (FLines.size() > keep) FLines.pop_front();
}

void cScriboListViewWriter::InternWrite(const String& Line) {
  std::lock_guard<std::mutex> lock(FLock);
  AddRows(Line);
}

void cScriboListViewWriter::doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) {
  bool here = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FListView == nullptr) return;
    for (const String& line : MessageLines(Event)) AddRows(FormatLine(Time, Event.Level(), line, Category));
    DropOldest();
    // FPoster is set together with FListView under the same lock, so it is non-null here.
    here = QThread::currentThread() == FPoster->thread();
    // Queued on FPoster, so a Detach that deletes FPoster first also drops this refresh.
    if (!here) QMetaObject::invokeMethod(FPoster, [this] { ShowLines(); }, Qt::QueuedConnection);
  }
  // Runs outside the lock because ShowLines takes FLock itself, and locking the std::mutex twice
  // on one thread would block.
  if (here) ShowLines();
}

// ---------------------------------------------------------------- configuration

std::unique_ptr<cScriboWriter> cScriboListViewWriter::doClone() const {
  auto copy = std::make_unique<cScriboListViewWriter>(Name());
  CopySettingsTo(*copy);
  // The line limit is copied apart from the base settings; no view or lines are copied.
  copy->FMaxLines = FMaxLines;
  return copy;
}

void cScriboListViewWriter::doConfig(const cScriboSubProperties& Props) {
  cScriboWriter::doConfig(Props);
  if (!Props.Has(u"maxlines")) return;
  int32_t lines = FMaxLines;
  // Surrounding blanks are trimmed first; an unreadable value keeps the current limit.
  if (!TryStrToInt(TrimBlanksRight(TrimBlanksLeft(Props.GetValue(u"maxlines"))), lines)) lines = FMaxLines;
  // "5" or "10" becomes 100, while "500" stays 500.
  FMaxLines = lines <= 10 ? 100 : lines;
}

void cScriboListViewWriter::doGetProperties(cScriboProperties& Props) const {
  cScriboWriter::doGetProperties(Props);
  Props.tusSetAppenderProp(Name(), IntToString(FMaxLines), u"maxlines");
}

String cScriboListViewWriter::doGetViewText() const { return u"ListViewWriter\t" + IntToString(FMaxLines); }

// ---------------------------------------------------------------- the kind

// The linker takes this file into every module that links the toolkit,
// through this symbol (forms/CMakeLists.txt names it as undefined).
extern "C" const int qel_forms_list_view_writer_kind = 1;

namespace {

struct ListViewWriterKind {
  ListViewWriterKind() {
    // Makes the writer available to the logging configuration under the kind name
    // "ListViewWriter".
    RegisterScriboWriterKind(u"ListViewWriter", [] { return std::make_unique<cScriboListViewWriter>(); });
  }
};

// Before the module's default-priority static objects, among them the one
// that makes and configures the module's logging root.
__attribute__((init_priority(200))) ListViewWriterKind g_list_view_writer_kind;

}  // namespace

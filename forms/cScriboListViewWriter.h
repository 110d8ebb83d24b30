// The logging library's list-view writer ("ListViewWriter"): shows the
// latest log lines in a TQELListView of the program.
//
// Configured as "appender.<name>=ListViewWriter", with the keys of every
// writer and "maxlines" (an integer; missing or no number: unchanged; up to
// 10 means 100; default 100). Separator TAB, one line per line of the event
// text, so each line's head and message fall into the view's columns.
//
// The program hands the writer its view (tusListView). The writer puts the
// view into owner-data mode and serves its items from the shown lines, each
// split at TAB into caption and sub-items. Each event's lines are added, the
// oldest dropped until at most maxlines remain, the item count set, and the
// last item selected and scrolled into view. Without a view the writer
// writes nothing.
//
// A line of fewer than 260 characters is one row. A longer one is its first
// 259 characters, then up to 10 continuation rows of the next 256
// characters each, each with TAB + "++>" in front; text still left after
// those goes into one last continuation row, whole when it has at most 256
// characters, else its first 253 and "...". A cut never splits a surrogate
// pair (the piece before it is one character shorter).
//
// The view's free notification detaches the writer when the view is freed:
// a destroyed view gets nothing. Detaching (also by tusListView(nullptr) and
// when the writer is freed) clears the view's data event.
//
// Threads: an event logged on another thread than the view's adds its lines
// at once and shows them from the view's event loop.
//
// Every module that links the form toolkit knows the kind: the linker
// always takes this writer's file (forms/CMakeLists.txt), and its
// registration runs before the module's other static objects, so before the
// module's logging root is made and configured.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "core/logging/cScriboWriter.h"
#include "platform/qt/component.h"

class QObject;
class TQELListView;

class cScriboListViewWriter : public cScriboWriter {
 public:
  explicit cScriboListViewWriter(String Name = u"ListViewWriter");
  // Detaches from the view.
  ~cScriboListViewWriter() override;

  TQELListView* tusListView() const { return FListView; }
  // Attaches to the view (nullptr: detaches).
  void SettusListView(TQELListView* View);
  int32_t tusAnzLines() const { return FMaxLines; }
  void SettusAnzLines(int32_t MaxLines) { FMaxLines = MaxLines; }
  // The shown lines (rows), oldest first.
  std::deque<String> ShownLines() const;

  // Adds the line's rows (see above) to the shown lines.
  void InternWrite(const String& Line) override;
  void doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) override;
  // The same kind and settings, without a view.
  std::unique_ptr<cScriboWriter> doClone() const override;
  void doConfig(const cScriboSubProperties& Props) override;
  // The writer's keys and "maxlines".
  void doGetProperties(cScriboProperties& Props) const override;
  // "ListViewWriter" TAB maxlines.
  String doGetViewText() const override;
  String KindName() const override { return u"ListViewWriter"; }

 private:
  // Told when the view is freed.
  class cScriboFreeNotification : public platform::qt::TComponent {
   public:
    explicit cScriboFreeNotification(cScriboListViewWriter* Writer) : FWriter(Writer) {}
    void Notification(platform::qt::TComponent* Component, platform::qt::TOperation Operation) override;

   private:
    cScriboListViewWriter* FWriter;
  };

  void AddRows(const String& Line);
  void DropOldest();
  // The view shows the current lines (on the view's thread).
  void ShowLines();
  void Detach(bool ViewAlive);

  TQELListView* FListView = nullptr;
  int32_t FMaxLines = 100;
  mutable std::mutex FLock;  // the shown lines and the poster
  std::deque<String> FLines;
  std::unique_ptr<cScriboFreeNotification> FNotifier;
  QObject* FPoster = nullptr;  // lives on the view's thread while attached
};

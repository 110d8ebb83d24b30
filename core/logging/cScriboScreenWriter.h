// The message-box writers: "ScreenWriter" shows each line in a box captioned
// "Scribo" together with the program's and the module's file; the built-in
// "SystemWriter" (the writer of "ScriboSystem" events) puts the explanation
// "Kein Writer definiert. Standardwriter wird verwendet." in front of the
// event; the built-in "NullWriter" writes nothing. Separator CR LF, no line
// breaking. Boxes go through platform::MessageBox (a headless program writes
// them to stderr).
#pragma once

#include "core/logging/cScriboWriter.h"

class cScriboScreenWriter : public cScriboWriter {
 public:
  explicit cScriboScreenWriter(String Name = u"ScreenWriter") : cScriboWriter(std::move(Name), u"\r\n", ScxLBNone) {}

  void InternWrite(const String& Line) override;
  std::unique_ptr<cScriboWriter> doClone() const override;
  String doGetViewText() const override { return u"ScreenWriter"; }
  String KindName() const override { return u"ScreenWriter"; }
};

class cScriboSystemWriter : public cScriboScreenWriter {
 public:
  explicit cScriboSystemWriter(String Name = u"SystemWriter") : cScriboScreenWriter(std::move(Name)) {}

  void doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) override;
  std::unique_ptr<cScriboWriter> doClone() const override;
  String doGetViewText() const override { return u"SystemWriter"; }
  String KindName() const override { return u"SystemWriter"; }
};

class cScriboNullWriter : public cScriboSystemWriter {
 public:
  explicit cScriboNullWriter(String Name = u"NullWriter") : cScriboSystemWriter(std::move(Name)) {}

  void doWrite(const String&, cScriboParameter&, TDateTime) override {}
  void InternWrite(const String&) override {}
  std::unique_ptr<cScriboWriter> doClone() const override;
  String doGetViewText() const override { return u"NullWriter"; }
  String KindName() const override { return u"NullWriter"; }
};

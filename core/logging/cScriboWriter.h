// The writer ("appender") base of the logging library.
//
// A writer turns an event into lines and puts them somewhere. Each has a
// name, an optional line format (cScriboFormat.h), a separator between the
// head of a line and its message, and a line-break mode:
//   none     the event text is one line, as it is;
//   break    one line per line of the event text (CR LF, LF or CR); an empty
//            text gives no line at all;
//   replace  one line, every CR LF replaced by the eight characters "#$0D#$0A".
// Without a format a line reads
//   <yyyy.mm.dd hh:mm:ss:zzz> [<category>] - <level name><separator><message>
// e.g. "2024.03.01 08:15:02:120 [qel.install.menu] - info - Start" with the
// file writer's separator " - ".
//
// tusWrite is the entry from the root. For the category "ScriboSystem" it
// writes and swallows any failure (a failing system writer cannot recurse).
// For any other category it writes only while the writer has no fatal error:
// the root's filters see the event first, then the lines are written; a
// failure puts the writer into its fatal-error state (it writes nothing more
// until it is configured anew) and becomes a fatal "ScriboSystem" event.
//
// Configuration keys read by doConfig (all writers): "format" (empty: none),
// "separator" (literal text form; missing: unchanged), "linebreak" ("none",
// "break" or "replace", any case, trimmed at the right; others: unchanged).
#pragma once

#include <memory>
#include <vector>

#include "core/base/DateUtils.h"
#include "core/logging/TScriboLevel.h"
#include "core/logging/cScriboFormat.h"
#include "core/logging/cScriboNamedEle.h"
#include "core/logging/cScriboParameter.h"
#include "core/logging/cScriboSubProperties.h"

class cScribo;

class cScriboWriter : public cScriboNamedEle {
 public:
  cScriboWriter(String Name, String Separator, TScriboLnBreak LineBreak);
  ~cScriboWriter() override;

  // The root the writer belongs to (filters, clock, fatal events); set when
  // the root takes the writer.
  cScribo* Scribo() const { return FScribo; }
  void SetScribo(cScribo* Root) { FScribo = Root; }

  void tusWrite(const String& Category, cScriboParameter& Event);
  void tusDoConfig(const cScriboSubProperties& Props) { doConfig(Props); }
  std::unique_ptr<cScriboWriter> tusClone() const { return doClone(); }

  // The format text; setting an empty text removes the format.
  String tusFormatString() const;
  void SetFormatString(StringView Format);
  // The separator in the literal text form (both ways; written with its
  // printable parts in apostrophes, so that blanks survive a properties file).
  String tusSeparator() const;
  void SetSeparatorLiteral(StringView Literal);
  const String& Separator() const { return FSepStr; }
  void SetSeparator(String Sep) { FSepStr = std::move(Sep); }
  TScriboLnBreak tusLineBreak() const { return FLineBreak; }
  void SetLineBreak(TScriboLnBreak LineBreak) { FLineBreak = LineBreak; }
  bool HasFatalError() const { return FHasFatalError; }

  // A one-line description for a configuration view; the base: empty.
  virtual String doGetViewText() const;
  // Outputs one finished line; the base shows it in an error box captioned
  // "Fatal: cScriboWriter.InternWrite".
  virtual void InternWrite(const String& Line);
  // Builds the lines of the event and hands each to InternWrite.
  virtual void doWrite(const String& Category, cScriboParameter& Event, TDateTime Time);
  virtual std::unique_ptr<cScriboWriter> doClone() const = 0;
  virtual void doConfig(const cScriboSubProperties& Props);
  // True when no category of the root uses the writer's name.
  virtual bool doCanDelete() const;
  // appender.<name>=<kind>, "format" (when set), "separator", "linebreak".
  void doGetProperties(cScriboProperties& Props) const override;

  virtual String FormatLinePrefix(const String& Category, TScriboLevel Level, TDateTime Time) const;
  virtual String FormatMsgText(const String& Text) const;
  String FormatLine(TDateTime Time, TScriboLevel Level, const String& Text, const String& Category);
  virtual String FormatLineExt(TDateTime Time, TScriboLevel Level, const String& Text, const String& Category,
                               const String& Sep);

  // Shows / erases what the writer wrote; the base has nothing (false).
  virtual bool doShowWriterData();
  virtual bool doEraseWriterData();

  // The lines of an event by the line-break mode (before formatting).
  std::vector<String> MessageLines(cScriboParameter& Event) const;

  // The kind's name as configuration writes it ("FileWriter" ...).
  virtual String KindName() const = 0;

 protected:
  // Copies format, separator and line-break mode (not the fatal state).
  void CopySettingsTo(cScriboWriter& Dst) const;
  // Turns the writer fatal and writes "<program>: <Reason>" on stderr (an
  // output that stays out of reach, EScriboOutputUnavailable).
  void TurnOff(const String& Reason);

 private:
  cScribo* FScribo = nullptr;
  std::unique_ptr<cScriboFormatList> FFormat;
  String FSepStr;
  TScriboLnBreak FLineBreak;
  bool FHasFatalError = false;
};

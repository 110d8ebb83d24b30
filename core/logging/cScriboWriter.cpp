/*
 * tusWrite stamps the event with the root's clock, runs the root's filters, then calls doWrite.
 * doWrite splits the message by the line-break mode, formats each piece and hands it to
 * InternWrite. Events of the category "ScriboSystem" skip the filters and the fatal check, and
 * their failures are swallowed. For other categories any failure sets FHasFatalError, and later
 * events are dropped. An EScriboOutputUnavailable only prints a line to stderr; other errors go to
 * the root as fatal "ScriboSystem" events.
 */
#include "core/logging/cScriboWriter.h"

#include <cstdio>

#include "core/base/FormatDateTime.h"
#include "core/base/StringList.h"
#include "core/logging/EScribo.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboProperties.h"
#include "core/strings/Literal.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

cScriboWriter::cScriboWriter(String Name, String Separator, TScriboLnBreak LineBreak)
    : cScriboNamedEle(std::move(Name)), FSepStr(std::move(Separator)), FLineBreak(LineBreak) {}

cScriboWriter::~cScriboWriter() = default;

void cScriboWriter::tusWrite(const String& Category, cScriboParameter& Event) {
  // Without a root the time is 0.
  const TDateTime time = FScribo != nullptr ? FScribo->Now() : 0;
  if (Category == u"ScriboSystem") {
    try {
      doWrite(Category, Event, time);
    } catch (...) {
      // A failing system writer must not recurse.
    }
    return;
  }
  // This check comes after the system branch, so a fatal writer still writes "ScriboSystem"
  // events.
  if (FHasFatalError) return;
  try {
    if (FScribo != nullptr) FScribo->Filters().tusHandleLogMsg(Category, Event);
    doWrite(Category, Event, time);
  } catch (const EScriboOutputUnavailable& e) {
    // An unavailable output is reported only on stderr, not through the root, so no further events
    // are raised for it.
    TurnOff(e.Message());
  } catch (const std::exception& e) {
    FHasFatalError = true;
    if (FScribo != nullptr) FScribo->tsaFatal(u"ScriboSystem", e);
  } catch (...) {
    FHasFatalError = true;
    if (FScribo != nullptr) FScribo->tsaFatal(u"ScriboSystem", u"Writer " + Name() + u": unknown error");
  }
}

void cScriboWriter::TurnOff(const String& Reason) {
  FHasFatalError = true;
  std::string program = platform::ProgramFilePath();
  // rfind answers npos when there is no '/', and npos + 1 wraps to 0, so such a path is kept
  // whole; "/opt/x/prog" becomes "prog".
  program = program.substr(program.rfind('/') + 1);
  std::fprintf(stderr, "%s: %s\n", program.c_str(), UnicodeToUtf8(Reason).c_str());
}

String cScriboWriter::tusFormatString() const { return FFormat != nullptr ? FFormat->FormatText() : String(); }

void cScriboWriter::SetFormatString(StringView Format) {
  // Without a format, FormatLineExt falls back to the prefix, separator and message layout.
  if (Format.empty()) FFormat.reset();
  else FFormat = std::make_unique<cScriboFormatList>(Format);
}

String cScriboWriter::tusSeparator() const { return StringToLiteral(FSepStr, false, true); }

void cScriboWriter::SetSeparatorLiteral(StringView Literal) { FSepStr = LiteralToString(Literal); }

String cScriboWriter::doGetViewText() const { return String(); }

void cScriboWriter::InternWrite(const String& Line) {
  platform::MessageBox(Line, u"Fatal: cScriboWriter.InternWrite", platform::kMbOk | platform::kMbIconError);
}

std::vector<String> cScriboWriter::MessageLines(cScriboParameter& Event) const {
  const String& text = Event.getLogMsg();
  switch (FLineBreak) {
    case ScxLBBreak:
      return SplitLines(text);
    case ScxLBReplace:
      // Only CR LF pairs are replaced; a lone LF or CR stays in the single line.
      return {ReplaceAllStr(text, u"\r\n", u"#$0D#$0A")};
    default:
      return {text};
  }
}

void cScriboWriter::doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) {
  // Every piece from MessageLines becomes its own InternWrite call with the same time, level and
  // category.
  for (const String& line : MessageLines(Event)) InternWrite(FormatLine(Time, Event.Level(), line, Category));
}

void cScriboWriter::doConfig(const cScriboSubProperties& Props) {
  if (Props.Has(u"format")) SetFormatString(Props.GetValue(u"format"));
  if (Props.Has(u"separator")) SetSeparatorLiteral(Props.GetValue(u"separator"));
  if (Props.Has(u"linebreak")) {
    // Trailing blanks are cut and case is ignored, so "Break  " selects break; an unknown word
    // leaves FLineBreak as it was.
    const String mode = LowerCase(TrimBlanksRight(Props.GetValue(u"linebreak")));
    if (mode == u"none") FLineBreak = ScxLBNone;
    else if (mode == u"break") FLineBreak = ScxLBBreak;
    else if (mode == u"replace") FLineBreak = ScxLBReplace;
  }
}

void cScriboWriter::doGetProperties(cScriboProperties& Props) const {
  Props.tusSetAppenderProp(Name(), KindName());
  if (FFormat != nullptr) Props.tusSetAppenderProp(Name(), FFormat->FormatText(), u"format");
  Props.tusSetAppenderProp(Name(), tusSeparator(), u"separator");
  switch (FLineBreak) {
    case ScxLBNone: Props.tusSetAppenderProp(Name(), u"none", u"linebreak"); break;
    case ScxLBBreak: Props.tusSetAppenderProp(Name(), u"break", u"linebreak"); break;
    case ScxLBReplace: Props.tusSetAppenderProp(Name(), u"replace", u"linebreak"); break;
    // Any value outside the three modes cannot be written as a property and raises EScribo.
    default: throw EScribo(u"Unknown Linebreak");
  }
}

// A writer outside a root can always be deleted.
bool cScriboWriter::doCanDelete() const { return FScribo == nullptr || !FScribo->CategoryUsesWriter(Name()); }

String cScriboWriter::FormatLinePrefix(const String& Category, TScriboLevel Level, TDateTime Time) const {
  // The level name ends the prefix; FormatLineExt adds the separator and the message after it.
  return ::FormatDateTime(u"yyyy.mm.dd hh:mm:ss:zzz", Time) + u" [" + Category + u"] - " + ScriboLevelToName(Level);
}

String cScriboWriter::FormatMsgText(const String& Text) const { return Text; }

String cScriboWriter::FormatLine(TDateTime Time, TScriboLevel Level, const String& Text, const String& Category) {
  return FormatLineExt(Time, Level, Text, Category, FSepStr);
}

String cScriboWriter::FormatLineExt(TDateTime Time, TScriboLevel Level, const String& Text, const String& Category,
                                    const String& Sep) {
  // A set format builds the whole line itself, so Sep and FormatMsgText are not used.
  if (FFormat != nullptr) return FFormat->FormatLine(Time, Level, Text, Category);
  return FormatLinePrefix(Category, Level, Time) + Sep + FormatMsgText(Text);
}

bool cScriboWriter::doShowWriterData() { return false; }

bool cScriboWriter::doEraseWriterData() { return false; }

void cScriboWriter::CopySettingsTo(cScriboWriter& Dst) const {
  Dst.SetFormatString(tusFormatString());
  // The separator is copied raw, not through its literal form.
  Dst.FSepStr = FSepStr;
  Dst.FLineBreak = FLineBreak;
}

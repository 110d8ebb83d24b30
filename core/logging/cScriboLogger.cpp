/*
 * Implements the logger's calls. Every level method goes through Log, which builds one event with
 * the logger's name as category, attaches an exception when one is given and hands the event at
 * once to the root's DispatchParameter, so nothing is queued. The error and Win32 helpers send two
 * events in a fixed order: the message first, then the one carrying the exception or the error
 * number. fillSystemInfo only collects text: it appends the platform's memory figures and the
 * current number and date-time settings to the caller's list, between a start line and a done
 * line.
 */
#include "core/logging/cScriboLogger.h"

#include "core/base/FormatDateTime.h"
#include "core/base/FormatSettings.h"
#include "core/files/Win32Exceptions.h"
#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "platform/scribo_system.h"
#include "platform/win/win_error.h"

void cScriboLogger::Log(TScriboLevel Level, const String& Msg, std::vector<TVarRec> Params, const std::exception* E) {
  // A logger without a root drops every event without a trace.
  if (FScribo == nullptr) return;
  cScriboParameter event(Level, Name(), Msg, std::move(Params));
  // The event only points at E, so E must outlive the dispatch; the caller's reference here does.
  if (E != nullptr) event.SetException(E);
  FScribo->DispatchParameter(event);
}

void cScriboLogger::debug(const String& Msg) { Log(ScxLDebug, Msg); }
void cScriboLogger::debug(const String& Msg, std::vector<TVarRec> Params) { Log(ScxLDebug, Msg, std::move(Params)); }
void cScriboLogger::info(const String& Msg) { Log(ScxLInfo, Msg); }
void cScriboLogger::info(const String& Msg, std::vector<TVarRec> Params) { Log(ScxLInfo, Msg, std::move(Params)); }
void cScriboLogger::warn(const String& Msg) { Log(ScxLWarn, Msg); }
void cScriboLogger::warn(const String& Msg, std::vector<TVarRec> Params) { Log(ScxLWarn, Msg, std::move(Params)); }
void cScriboLogger::error(const String& Msg) { Log(ScxLError, Msg); }
void cScriboLogger::error(const String& Msg, std::vector<TVarRec> Params) { Log(ScxLError, Msg, std::move(Params)); }
void cScriboLogger::fatal(const String& Msg) { Log(ScxLFatal, Msg); }
void cScriboLogger::fatal(const String& Msg, std::vector<TVarRec> Params) { Log(ScxLFatal, Msg, std::move(Params)); }

void cScriboLogger::error(const std::exception& E) {
  // The message is empty, so the event text is just the exception's class name and message.
  Log(ScxLError, String(), {}, &E);
  // For an EWin32 two more events follow: an error reading just "Win32Error: ", then one whose
  // text carries the number and its system text.
  if (const auto* win32 = dynamic_cast<const EWin32*>(&E)) Win32Error(String(), win32->ErrNo());
}

void cScriboLogger::error(const String& Msg, const std::exception& E) {
  // Two separate events, so a filter's repeat rule judges each of them on its own.
  error(Msg);
  error(E);
}

void cScriboLogger::Win32Error(const String& Msg, uint32_t ErrNo) {
  // This first event goes through error even without a root; Log then drops it.
  error(u"Win32Error: " + Msg);
  if (FScribo == nullptr) return;
  // With an empty message, getLogMsg yields "Win32Error: <number> <system text>" alone.
  cScriboParameter event(ScxLError, Name(), String());
  event.SetWin32Error(ErrNo);
  FScribo->DispatchParameter(event);
}

void cScriboLogger::Win32Error(bool HasError, const String& Msg) {
  // The last error is read only when HasError is true, so a caller can pass the result of its
  // failing call directly.
  if (HasError) Win32Error(Msg, platform::GetLastError());
}

void cScriboLogger::fillSystemInfo(TStringList& List, const String& Msg) {
  List.Add(Msg + u" Systemstatus start");
  List.Add(u"Global Memory");
  platform::MemoryStatus memory;
  // Fills memory in place; the figures are copied into the lines below.
  platform::GetGlobalMemoryStatus(&memory);
  // e.g. a total of 8589934592 gives "Total memory: 8589934592 Bytes".
  auto bytes = [](uint64_t n) { return Int64ToString(static_cast<int64_t>(n)) + u" Bytes"; };
  List.Add(u"In use: " + CardinalToString(memory.memory_load) + u" %");
  List.Add(u"Total memory: " + bytes(memory.total_phys));
  List.Add(u"Free memory: " + bytes(memory.avail_phys));
  List.Add(u"Pagefile size: " + bytes(memory.total_page_file));
  List.Add(u"Free Pagefile size: " + bytes(memory.avail_page_file));
  List.Add(u"Total virtual memory: " + bytes(memory.total_virtual));
  List.Add(u"Free virtual memory: " + bytes(memory.avail_virtual));
  List.Add(u"Internationale Einstellungen");
  const TFormatSettings& numbers = FormatSettings();
  const TDateTimeFormatSettings& dates = DateTimeFormatSettings();
  // Currency format 3 ("1 €") and negative format 8 ("-1 €") are the
  // German forms the number conversions write.
  List.Add(u"CurrencyString: " + numbers.CurrencyString);
  List.Add(u"CurrencyFormat: 3");
  List.Add(u"NegCurrFormat: 8");
  // Each separator is a single character written as a one-character text.
  List.Add(u"ThousandSeparator: " + String(1, numbers.ThousandSeparator));
  List.Add(u"DecimalSeparator: " + String(1, numbers.DecimalSeparator));
  List.Add(u"CurrencyDecimals: " + IntToString(numbers.CurrencyDecimals));
  List.Add(u"DateSeparator: " + String(1, dates.DateSeparator));
  List.Add(u"ShortDateFormat: " + dates.ShortDateFormat);
  List.Add(u"LongDateFormat: " + dates.LongDateFormat);
  List.Add(u"TimeSeparator: " + String(1, dates.TimeSeparator));
  List.Add(u"TimeAMString: " + dates.TimeAMString);
  List.Add(u"TimePMString: " + dates.TimePMString);
  List.Add(u"ShortTimeFormat: " + dates.ShortTimeFormat);
  List.Add(u"LongTimeFormat: " + dates.LongTimeFormat);
  // Twelve month names and seven day names, short then long, one line per index.
  for (size_t i = 0; i < 12; ++i)
    List.Add(u"Monthnames: " + dates.ShortMonthNames[i] + u"; " + dates.LongMonthNames[i]);
  for (size_t i = 0; i < 7; ++i) List.Add(u"Daynames: " + dates.ShortDayNames[i] + u"; " + dates.LongDayNames[i]);
  // German (Germany): locale 1031, primary language 7, sub-language 1.
  List.Add(u"Syslocal: 1031; 7; 1; FALSE; FALSE");
  List.Add(u"TwoDigitYearCenturyWindow: " + IntToString(dates.TwoDigitYearCenturyWindow));
  // Fixed text, not read from the settings.
  List.Add(u"ListSeparator: ;");
  List.Add(Msg + u" Systemstatus done");
}

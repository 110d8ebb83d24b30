/*
 * Collects accepted log events as dated lines and mails them as one message through a replaceable
 * transport, by default an SMTP client. doHandleLogMsg adds lines and sends at once when the line
 * or character limit is reached. The timer made in SetScribo calls Tick, which sends once the
 * filter has been quiet longer than the interval and no back-off pause is running. Send clears the
 * lines only when the transport returns; a throw goes to SendFailed, which keeps them and
 * schedules the next try.
 */
#include "core/logging/cScriboEMailFilter.h"

#include "core/base/FormatDateTime.h"
#include "core/base/StringList.h"
#include "core/logging/cQELSMTP.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboProperties.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/net/smtp.h"

namespace {

String Trimmed(const String& text) { return TrimBlanksRight(TrimBlanksLeft(text)); }

// The file name of a path without its folder ("/" or "\").
String FileNameOf(const String& path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? path : path.substr(slash + 1);
}

// A positive number from a key, else the default.
uint32_t PositiveOr(const cScriboSubProperties& Props, StringView key, uint32_t def) {
  // Missing, non-numeric, zero and negative values all give the default; "  30 " is trimmed and
  // gives 30.
  int32_t value = 0;
  if (Props.Has(key) && TryStrToInt(Trimmed(Props.GetValue(key)), value) && value > 0)
    return static_cast<uint32_t>(value);
  return def;
}

}  // namespace

void ScriboSmtpTransport(cScribo* Root, const cScriboMailSettings& Settings, const String& Body) {
  cQELSMTP smtp(Root);
  smtp.Port = Settings.Port;
  smtp.AllowPlain = Settings.AllowPlain;
  smtp.CaFile = Settings.CaFile;
  smtp.ConnectTimeout = Settings.ConnectTimeout;
  // A login is set up only when a user is configured; its password comes from the file, never from
  // the properties, and a missing file name or an unreadable file raises before any connection.
  if (!Settings.User.empty()) {
    std::string password, error;
    if (Settings.PasswordFile.empty()) throw EQELSMTP(u"mailuser is set, but no mailpasswordfile");
    if (!platform::ReadOwnerOnlySecretFile(UnicodeToUtf8(Settings.PasswordFile), &password, &error))
      throw EQELSMTP(Utf8ToUnicode(error));
    smtp.DoLogin = true;
    smtp.UserId = Settings.User;
    smtp.Password = Utf8ToUnicode(password);
  }
  String subject = Settings.Subject;
  // An empty subject, including one configured as empty, falls back to the program file's name
  // when a root is known.
  if (subject.empty() && Root != nullptr) subject = FileNameOf(Root->ModuleInfo().ProgramFile);
  smtp.SendMessage(Settings.Server, Settings.Sender, Body, subject, Settings.Receiver);
}

cScriboEMailFilter::cScriboEMailFilter(String Name) : cScriboFilter(std::move(Name)), FTransport(ScriboSmtpTransport) {}

cScriboEMailFilter::~cScriboEMailFilter() {
  // The timer is dropped first, so its callback, which captures this, cannot run during or after
  // the final send.
  FTimer.reset();
  if (!FLines.empty() && !FGivenUp && Scribo() != nullptr) Send();
}

void cScriboEMailFilter::SetScribo(cScribo* Root) {
  cScriboFilter::SetScribo(Root);
  // Any timer bound to the previous root is dropped before a new one is made for the new root;
  // with no root the filter has no timer.
  FTimer.reset();
  if (Root == nullptr) return;
  FTimer = std::make_unique<cScriboTimer>(Root, [this] { Tick(); });
  FTimer->SetInterval(FTimerPeriod);
}

void cScriboEMailFilter::SetInterval(uint32_t Interval) {
  if (Interval == 0) Interval = kDefaultInterval;
  // An unchanged value keeps the current timer period: configuring 5000 or 0 on a fresh filter
  // gives 5000, equal to the default, so the timer keeps ticking every 1000 ms.
  if (Interval == FInterval) return;
  FInterval = Interval;
  FTimerPeriod = Interval;
  if (FTimer != nullptr) FTimer->SetInterval(Interval);
}

String cScriboEMailFilter::doGetViewText() const {
  return u"MailFilter\t" + FSettings.Server + u" " + FSettings.Sender + u" " + FSettings.Receiver + u" " +
         CardinalToString(FInterval) + u" " + cScribo::getLogLevelAsString(Level());
}

void cScriboEMailFilter::doGetProperties(cScriboProperties& Props) const {
  cScriboFilter::doGetProperties(Props);
  Props.tusSetFilterProp(Name(), FSettings.Server, u"mailserver");
  Props.tusSetFilterProp(Name(), CardinalToString(FSettings.Port), u"mailport");
  Props.tusSetFilterProp(Name(), FSettings.Sender, u"mailsender");
  Props.tusSetFilterProp(Name(), FSettings.Receiver, u"mailreceiver");
  Props.tusSetFilterProp(Name(), FSettings.Subject, u"mailsubject");
  Props.tusSetFilterProp(Name(), CardinalToString(FInterval), u"interval");
  Props.tusSetFilterProp(Name(), FSettings.AllowPlain ? u"true" : u"false", u"allowplainsmtp");
  if (!FSettings.CaFile.empty()) Props.tusSetFilterProp(Name(), FSettings.CaFile, u"mailcafile");
  if (!FSettings.User.empty()) Props.tusSetFilterProp(Name(), FSettings.User, u"mailuser");
  if (!FSettings.PasswordFile.empty()) Props.tusSetFilterProp(Name(), FSettings.PasswordFile, u"mailpasswordfile");
  Props.tusSetFilterProp(Name(), CardinalToString(FSettings.ConnectTimeout), u"mailtimeout");
  Props.tusSetFilterProp(Name(), CardinalToString(FMaxLines), u"maxlines");
  Props.tusSetFilterProp(Name(), CardinalToString(FMaxBytes), u"maxbytes");
}

void cScriboEMailFilter::doConfig(const cScriboSubProperties& Props) {
  FSettings.Server = Trimmed(Props.GetValue(u"mailserver"));
  FSettings.Sender = Trimmed(Props.GetValue(u"mailsender"));
  FSettings.Receiver = Trimmed(Props.GetValue(u"mailreceiver"));
  if (Props.Has(u"mailsubject")) {
    FSettings.Subject = Props.GetValue(u"mailsubject");
  } else if (Scribo() != nullptr) {
    FSettings.Subject = FileNameOf(Scribo()->ModuleInfo().ProgramFile);
  }
  int32_t interval = 0;
  // A non-numeric or negative value becomes 0, which SetInterval turns into the default.
  if (!TryStrToInt(Trimmed(Props.GetValue(u"interval")), interval) || interval < 0) interval = 0;
  SetInterval(static_cast<uint32_t>(interval));
  uint32_t port = PositiveOr(Props, u"mailport", 25);
  // A positive port above 65535 cannot fit the 16-bit field and falls back to 25; for example,
  // 70000 gives 25.
  FSettings.Port = port <= 65535 ? static_cast<uint16_t>(port) : 25;
  FSettings.AllowPlain = LowerCase(Trimmed(Props.GetValue(u"allowplainsmtp"))) == u"true";
  FSettings.CaFile = Trimmed(Props.GetValue(u"mailcafile"));
  FSettings.User = Trimmed(Props.GetValue(u"mailuser"));
  FSettings.PasswordFile = Trimmed(Props.GetValue(u"mailpasswordfile"));
  FSettings.ConnectTimeout = PositiveOr(Props, u"mailtimeout", 10000);
  FMaxLines = PositiveOr(Props, u"maxlines", 1000);
  FMaxBytes = PositiveOr(Props, u"maxbytes", 262144);
}

std::unique_ptr<cScriboFilter> cScriboEMailFilter::doClone() const {
  auto copy = std::make_unique<cScriboEMailFilter>(Name());
  copy->SetLevel(Level());
  copy->FSettings = FSettings;
  copy->FInterval = FInterval;
  copy->FTimerPeriod = FTimerPeriod;
  copy->FMaxLines = FMaxLines;
  copy->FMaxBytes = FMaxBytes;
  // Collected lines, failure state and the timer are not copied; the clone gets a timer only
  // through SetScribo.
  copy->FTransport = FTransport;
  return copy;
}

void cScriboEMailFilter::doHandleLogMsg(const String& Category, cScriboParameter& Event) {
  // The mail client logs while it sends; those events are not collected.
  if (FInSend || Scribo() == nullptr) return;
  cScribo* root = Scribo();
  FTimer->SetEnabled(false);
  String head = ::FormatDateTime(u"dd.mm.yyyy hh:nn:ss ", root->Now()) + Category + u" - " +
                ScriboLevelToName(Event.Level()) + u" - ";
  std::vector<String> lines = SplitLines(Event.getLogMsg());
  if (lines.empty()) lines.push_back(u"kein Logjournaltext");
  for (const String& line : lines) {
    FLines.push_back(head + line);
    // Each line adds two for the CR LF that Send puts between lines, so n lines count two
    // characters above the body.
    FChars += FLines.back().size() + 2;
  }
  FLastMessage = root->TickCount();
  // The send runs with the timer stopped, so a tick cannot start a second send; the timer restarts
  // afterwards.
  if (FLines.size() >= FMaxLines || FChars >= FMaxBytes) Send();
  FTimer->SetEnabled(true);
}

void cScriboEMailFilter::Tick() {
  FTimer->SetEnabled(false);
  if (FLines.empty() || FGivenUp) return;
  const uint64_t now = Scribo()->TickCount();
  // Unsigned ticks: with the last event at 10000 and an interval of 5000, a tick at 15001 is quiet
  // and one at 15000 is not.
  const bool quiet = now - FLastMessage > FInterval;
  const bool backing_off = FFailures > 0 && now < FNextTry;
  if (quiet && !backing_off) Send();
  // The timer stays off when nothing is left; the next collected event starts it again.
  if (!FLines.empty() && !FGivenUp) FTimer->SetEnabled(true);
}

void cScriboEMailFilter::Send() {
  if (FLines.empty() || FInSend) return;
  cScribo* root = Scribo();
  String body;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (i > 0) body += u"\r\n";
    body += FLines[i];
  }
  FInSend = true;
  try {
    // Lines, character count and failure count are reset only after the transport returns without
    // throwing.
    FTransport(root, FSettings, body);
    FLines.clear();
    FChars = 0;
    FFailures = 0;
  } catch (const std::exception& e) {
    SendFailed(&e);
  } catch (...) {
    SendFailed(nullptr);
  }
  FInSend = false;
}

void cScriboEMailFilter::SendFailed(const std::exception* E) {
  cScribo* root = Scribo();
  SetDoIt(false);
  ++FFailures;
  if (FFailures >= kMaxAttempts) FGivenUp = true;
  // The pause doubles per failure, up to eight times the interval: with 5000 ms, failures 1 to 4
  // wait 5000, 10000, 20000 and 40000 ms; the fifth failure sets FGivenUp.
  const uint32_t shift = FFailures - 1 < 3 ? FFailures - 1 : 3;
  FNextTry = root->TickCount() + (static_cast<uint64_t>(FInterval) << shift);
  // FReported makes the fatal events appear on the first failure only; later failures only update
  // the counters.
  if (FReported) return;
  FReported = true;
  root->tsaFatal(u"ScriboSystem", u"EMailfilter error");
  if (E != nullptr) root->tsaFatal(u"ScriboSystem", *E);
  else root->tsaFatal(u"ScriboSystem", u"unknown error while sending");
}

// The mail filter ("MailFilter"): collects the events it accepts as dated
// lines and mails them as one message once the program has been quiet for
// an interval, so that a burst of errors arrives as one mail.
//
// Collecting: each accepted event stops the timer, adds one line per line of
// its text ("dd.mm.yyyy hh:nn:ss <category> - <level> - <line>"; an empty text
// gives "kein Logjournaltext"), notes the time and starts the timer again.
// The timer ticks every 1000 ms (or every "interval" ms when one is
// configured); a tick sends when more than the interval (5000 ms by default)
// has passed since the last collected event. When the filter is freed, what
// it still holds is sent at once.
//
// Sound limits:
// - the collected lines are bounded: when "maxlines" lines or "maxbytes"
//   characters are reached, they are sent at once;
// - a failed send switches the filter off (it accepts no further events)
//   and is reported once (the fatal system events "EMailfilter error" and the
//   error); the lines are kept and retried after growing pauses (the
//   interval, then twice, four and eight times as long), at most five
//   attempts in all; after that nothing more is tried;
// - events raised while the filter sends (the mail client's own log lines)
//   are ignored.
//
// Keys (filter.<name>.<key>):
//   level             threshold (missing: none, nothing is accepted)
//   mailserver        SMTP host
//   mailport          port (25)
//   mailsender        sender address
//   mailreceiver      receiver addresses, separated by "," or ";"
//   mailsubject       subject (the running program's file name)
//   interval          quiet time in ms (5000; 0 means 5000)
//   allowplainsmtp    "true": accept a server without STARTTLS (never with a login)
//   mailcafile        a CA file to trust (a private mail server's certificate)
//   mailuser          login name (login only over TLS)
//   mailpasswordfile  file holding the password, readable only by its owner (mode 600)
//   mailtimeout       connect time-out in ms (10000)
//   maxlines          lines that trigger a send at once (1000)
//   maxbytes          characters that trigger a send at once (262144)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/logging/cScriboFilter.h"
#include "core/logging/cScriboTimer.h"

struct cScriboMailSettings {
  String Server;
  uint16_t Port = 25;
  String Sender;
  String Receiver;
  String Subject;
  bool AllowPlain = false;
  String CaFile;
  String User;
  String PasswordFile;
  uint32_t ConnectTimeout = 10000;
};

// Sends one mail with the settings and the body; raises on failure.
using TScriboMailTransport =
    std::function<void(cScribo* Root, const cScriboMailSettings& Settings, const String& Body)>;

// The default transport: cQELSMTP (the password read from the password file).
void ScriboSmtpTransport(cScribo* Root, const cScriboMailSettings& Settings, const String& Body);

class cScriboEMailFilter : public cScriboFilter {
 public:
  static constexpr uint32_t kDefaultInterval = 5000;
  static constexpr uint32_t kMaxAttempts = 5;

  explicit cScriboEMailFilter(String Name = u"MailFilter");
  // Stops the timer and sends what is left (unless the filter gave up).
  ~cScriboEMailFilter() override;

  void SetScribo(cScribo* Root) override;
  String KindName() const override { return u"MailFilter"; }
  String doGetViewText() const override;
  // The filter's keys and every mail key above (the password file's name,
  // never a password).
  void doGetProperties(cScriboProperties& Props) const override;

  const cScriboMailSettings& Settings() const { return FSettings; }
  cScriboMailSettings& Settings() { return FSettings; }
  uint32_t tusInterval() const { return FInterval; }
  // 0 means 5000; a changed value also becomes the timer's period.
  void SetInterval(uint32_t Interval);
  uint32_t MaxLines() const { return FMaxLines; }
  uint32_t MaxBytes() const { return FMaxBytes; }

  const std::vector<String>& Lines() const { return FLines; }
  bool TimerEnabled() const { return FTimer != nullptr && FTimer->Enabled(); }
  uint32_t TimerPeriod() const { return FTimer != nullptr ? FTimer->Interval() : 1000; }
  uint32_t Failures() const { return FFailures; }
  bool GaveUp() const { return FGivenUp; }

  // Replaces the transport (a fake in tests); clones share it.
  void SetTransport(TScriboMailTransport Transport) { FTransport = std::move(Transport); }

  // The timer's tick.
  void Tick();

 protected:
  void doHandleLogMsg(const String& Category, cScriboParameter& Event) override;
  void doConfig(const cScriboSubProperties& Props) override;
  std::unique_ptr<cScriboFilter> doClone() const override;

 private:
  void Send();
  void SendFailed(const std::exception* E);

  cScriboMailSettings FSettings;
  uint32_t FInterval = kDefaultInterval;
  uint32_t FMaxLines = 1000;
  uint32_t FMaxBytes = 262144;
  uint64_t FLastMessage = 0;
  std::vector<String> FLines;
  size_t FChars = 0;
  std::unique_ptr<cScriboTimer> FTimer;
  uint32_t FTimerPeriod = 1000;
  TScriboMailTransport FTransport;
  bool FInSend = false;
  uint32_t FFailures = 0;
  uint64_t FNextTry = 0;
  bool FGivenUp = false;
  bool FReported = false;
};

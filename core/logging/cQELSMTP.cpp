/*
 * Sends one mail through platform::SendSmtpMail, filling the request from this object's settings
 * plus the trimmed server and sender and the split receiver list. SplitReceivers cuts the receiver
 * text at "," and ";", trims blanks and drops empty pieces. The FInSend flag blocks re-entry and
 * is cleared by a local destructor on every exit, the thrown failure included. A failed send is
 * logged under "qel.qelsmtp", when a root was given, and raised as EQELSMTP.
 */
#include "core/logging/cQELSMTP.h"

#include "core/logging/cScribo.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"
#include "platform/net/smtp.h"

namespace {

// For example, " a@x ; ,b@y" gives {"a@x", "b@y"}: the empty piece between ";" and "," is dropped.
std::vector<std::string> SplitReceivers(const String& Receiver) {
  std::vector<std::string> out;
  String part;
  auto flush = [&]() {
    String trimmed = TrimBlanksRight(TrimBlanksLeft(part));
    if (!trimmed.empty()) out.push_back(UnicodeToUtf8(trimmed));
    part.clear();
  };
  for (char16_t c : Receiver) {
    if (c == u',' || c == u';') flush();
    else part += c;
  }
  // This last flush picks up the text after the final separator, or the whole text when there is
  // none.
  flush();
  return out;
}

}  // namespace

void cQELSMTP::SendMessage(const String& Server, const String& Sender, const String& Body, const String& Subject,
                           const String& Receiver) {
  if (FInSend) return;
  FInSend = true;
  // The destructor runs on the normal return and when the exception below leaves the method.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FInSend};

  cScriboLogger* log = FScribo != nullptr ? FScribo->GetLogger(u"qel.qelsmtp") : nullptr;
  if (log != nullptr) log->debug(u"SendMessage " + Server + u" " + Sender + u" " + Receiver);

  platform::SmtpRequest request;
  request.host = UnicodeToUtf8(TrimBlanksRight(TrimBlanksLeft(Server)));
  request.port = Port;
  request.from = UnicodeToUtf8(TrimBlanksRight(TrimBlanksLeft(Sender)));
  request.recipients = SplitReceivers(Receiver);
  request.subject = UnicodeToUtf8(Subject);
  request.body = UnicodeToUtf8(Body);
  request.allow_plain = AllowPlain;
  request.ca_file = UnicodeToUtf8(CaFile);
  // Without DoLogin the user and password stay empty.
  if (DoLogin) {
    request.user = UnicodeToUtf8(UserId);
    request.password = UnicodeToUtf8(Password);
  }
  request.connect_timeout_ms = ConnectTimeout;
  request.timeout_ms = SendTimeout;
  std::string error;
  if (!platform::SendSmtpMail(request, &error)) {
    EQELSMTP e(Utf8ToUnicode("Mail to " + UnicodeToUtf8(Receiver) + " via " + request.host + ":" +
                             std::to_string(Port) + " failed: " + error));
    if (log != nullptr) log->error(u"SendMessage (QuickSend)", e);
    throw e;
  }
}

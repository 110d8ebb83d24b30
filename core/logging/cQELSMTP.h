// The mail sender of the logging library: one mail per SendMessage, over the
// platform's SMTP client (platform/net/smtp.h), logged to "qel.qelsmtp".
//
// Security: STARTTLS with certificate verification unless AllowPlain is set;
// a login only over TLS; the password is never logged. A failed send logs
// "SendMessage (QuickSend)" with the error and raises EQELSMTP.
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"

class cScribo;

class EQELSMTP : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EQELSMTP"; }
};

class cQELSMTP {
 public:
  // Root: where "qel.qelsmtp" lines go (none: not logged).
  explicit cQELSMTP(cScribo* Root) : FScribo(Root) {}

  String Host;
  uint16_t Port = 25;
  String UserId;
  String Password;
  bool DoLogin = false;      // log in with UserId and Password
  bool AllowPlain = false;   // accept a server without STARTTLS (never with a login)
  String CaFile;             // a CA file to trust besides the system's
  uint32_t ConnectTimeout = 10000;  // milliseconds
  uint32_t SendTimeout = 60000;     // milliseconds, the whole send

  // Sends one mail; receivers are separated by "," or ";". Returns at once
  // without sending while a send of this object is under way (re-entry).
  void SendMessage(const String& Server, const String& Sender, const String& Body, const String& Subject,
                   const String& Receiver);

  bool InSend() const { return FInSend; }

 private:
  cScribo* FScribo;
  bool FInSend = false;
};

// The SMTP client against a real server on 127.0.0.1 (aiosmtpd), with and
// without STARTTLS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/net/smtp.h"
#include "support/scribo_smtp_server.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::ReceivedMail;
using qeltest::ScriboSmtpServer;
using qeltest::SmtpServerOptions;

namespace {

// Fixture: SetUp makes a self-signed certificate and key in a temporary directory for each test.
// Request and Tls both read cert_ and key_, so they are only meaningful after SetUp succeeds. If
// it fails, the ASSERT ends the test.
class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qeltest::MakeSelfSignedCertificate(dir_.path(), &cert_, &key_)); }

  // Builds a request whose body has a line starting with "." and a line that is only ".", so every
  // send exercises dot-stuffing. ca_file names the test certificate, so the local server's
  // certificate can be verified.
  platform::SmtpRequest Request(uint16_t port) {
    platform::SmtpRequest r;
    r.host = "127.0.0.1";
    r.port = port;
    r.from = "menu@qelmont.test";
    r.recipients = {"admin@qelmont.test"};
    r.subject = "menu";
    // The body has no final CR LF, yet the delivered content ends with one (see the first test),
    // so the sender appends it.
    r.body = "first line\r\n.starts with a dot\r\n.\r\nlast line";
    r.ca_file = cert_;
    r.connect_timeout_ms = 5000;
    r.timeout_ms = 10000;
    return r;
  }

  // Options that make the server offer STARTTLS with the fixture's certificate. A default
  // SmtpServerOptions has none, and the second test shows such a server offers no STARTTLS.
  SmtpServerOptions Tls() {
    SmtpServerOptions o;
    o.cert_file = cert_;
    o.key_file = key_;
    return o;
  }

  qeltest::TempDir dir_;
  std::string cert_, key_;
};

// Splits at the first CR LF CR LF, the blank line between headers and body. Example: "A:
// b\r\n\r\nxy" gives "xy". With no blank line it returns "", so a malformed message fails the
// comparison instead of throwing.
std::string BodyOf(const std::string& message) {
  size_t p = message.find("\r\n\r\n");
  return p == std::string::npos ? "" : message.substr(p + 4);
}

}  // namespace

TEST_F(SmtpTest, StartTlsDeliversEnvelopeAndDotStuffedBody) {
  ScriboSmtpServer server(Tls());
  ASSERT_TRUE(server.started());
  std::string error;
  ASSERT_TRUE(platform::SendSmtpMail(Request(server.port()), &error)) << error;
  // WaitForMail takes milliseconds and returns an empty optional on timeout. 10000 allows for a
  // slow delivery, while the 300 used in the refusal tests only confirms that nothing arrived.
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->from, "menu@qelmont.test");
  ASSERT_EQ(mail->recipients.size(), 1u);
  EXPECT_EQ(mail->recipients[0], "admin@qelmont.test");
  // On the wire every line that begins with "." carries a second one ...
  EXPECT_NE(mail->raw.find("\r\n..starts with a dot\r\n..\r\nlast line\r\n"), std::string::npos) << mail->raw;
  // ... and the server gets the body back as written.
  EXPECT_EQ(BodyOf(mail->content), "first line\r\n.starts with a dot\r\n.\r\nlast line\r\n");
  EXPECT_NE(mail->content.find("Subject: menu\r\n"), std::string::npos);
  EXPECT_NE(mail->content.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
}

// The default client refuses a server that does not offer STARTTLS, and no mail reaches it. The
// same request with allow_plain set goes through, and the delivered mail is marked as not
// encrypted.
TEST_F(SmtpTest, ServerWithoutStartTlsIsRefusedUnlessPlainIsAllowed) {
  ScriboSmtpServer server(SmtpServerOptions{});
  ASSERT_TRUE(server.started());
  std::string error;
  EXPECT_FALSE(platform::SendSmtpMail(Request(server.port()), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(server.WaitForMail(300).has_value());

  platform::SmtpRequest plain = Request(server.port());
  plain.allow_plain = true;
  ASSERT_TRUE(platform::SendSmtpMail(plain, &error)) << error;
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->tls);
}

// The refusal must come before the message is handed over, so the server receives nothing.
TEST_F(SmtpTest, UnknownCertificateIsRefused) {
  ScriboSmtpServer server(Tls());
  ASSERT_TRUE(server.started());
  platform::SmtpRequest r = Request(server.port());
  r.ca_file = "";  // the system's store does not know the test's certificate
  std::string error;
  EXPECT_FALSE(platform::SendSmtpMail(r, &error));
  EXPECT_FALSE(server.WaitForMail(300).has_value());
}

// Credentials must work over STARTTLS, and the server must record the login name. A wrong password
// must fail without its text showing in the error. Credentials must not be sent to a server that
// lacks STARTTLS, even with allow_plain.
TEST_F(SmtpTest, LoginOnlyOverTls) {
  SmtpServerOptions o = Tls();
  o.user = "mailer";
  o.password = "s3cret";
  ScriboSmtpServer server(o);
  ASSERT_TRUE(server.started());
  platform::SmtpRequest r = Request(server.port());
  r.user = "mailer";
  r.password = "s3cret";
  std::string error;
  ASSERT_TRUE(platform::SendSmtpMail(r, &error)) << error;
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->auth_user, "mailer");

  r.password = "wrong";
  EXPECT_FALSE(platform::SendSmtpMail(r, &error));
  EXPECT_EQ(error.find("wrong"), std::string::npos) << "the password must never appear in an error";

  // A server without STARTTLS never sees the login, even with plain allowed.
  ScriboSmtpServer plain_server(SmtpServerOptions{});
  ASSERT_TRUE(plain_server.started());
  platform::SmtpRequest p = Request(plain_server.port());
  p.allow_plain = true;
  p.user = "mailer";
  p.password = "s3cret";
  EXPECT_FALSE(platform::SendSmtpMail(p, &error));
  EXPECT_FALSE(plain_server.WaitForMail(300).has_value());
}

// The server accepts the connection and then stays silent. The send must give up after roughly
// connect_timeout_ms (300), not the 60000 of timeout_ms. The 2000 ms bound leaves room for
// scheduling delays.
TEST_F(SmtpTest, SilentServerStallsOnlyForTheConnectTimeOut) {
  SmtpServerOptions o;
  o.hang = true;
  ScriboSmtpServer server(o);
  ASSERT_TRUE(server.started());
  platform::SmtpRequest r = Request(server.port());
  r.connect_timeout_ms = 300;
  r.timeout_ms = 60000;
  std::string error;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::SendSmtpMail(r, &error));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 2000) << error;
}

// BuildSmtpMessage needs no server, so port 25 is only a placeholder there. CR and LF in the
// subject each become a blank, so the Bcc text stays inside the Subject line. The loop checks that
// recipients with CR LF, a space, angle brackets, no "@" or no text at all make both building and
// sending fail. It also checks that a host containing "/" fails.
TEST_F(SmtpTest, HeadersCannotBeInjected) {
  platform::SmtpRequest r = Request(25);
  r.subject = "menu\r\nBcc: victim@example.org";
  std::string message, error;
  ASSERT_TRUE(platform::BuildSmtpMessage(r, &message, &error));
  EXPECT_NE(message.find("Subject: menu  Bcc: victim@example.org\r\n"), std::string::npos);
  EXPECT_EQ(message.find("\r\nBcc:"), std::string::npos);

  for (const char* bad : {"a@b.c\r\nRCPT TO:<x@y.z>", "a b@c.d", "<a@b.c>", "nobody", ""}) {
    platform::SmtpRequest s = Request(25);
    s.recipients = {bad};
    EXPECT_FALSE(platform::BuildSmtpMessage(s, &message, &error)) << bad;
    EXPECT_FALSE(platform::SendSmtpMail(s, &error)) << bad;
  }
  platform::SmtpRequest h = Request(25);
  h.host = "127.0.0.1/evil";
  EXPECT_FALSE(platform::SendSmtpMail(h, &error));
}

// The non-ASCII subject is sent as a UTF-8 base64 encoded-word, and the body as quoted-printable.
// The loop walks every CR LF-terminated line, headers included, and checks none exceeds 998
// characters, so the 1200-character body line must be soft-wrapped. Each find must succeed, so the
// message must also end in CR LF.
TEST_F(SmtpTest, NonAsciiSubjectAndLongLinesAreEncoded) {
  platform::SmtpRequest r = Request(25);
  r.subject = "Fehler in M\xC3\xBCller";
  r.body = std::string(1200, 'x') + "\r\nGr\xC3\xBC\xC3\x9F" "e";
  std::string message, error;
  ASSERT_TRUE(platform::BuildSmtpMessage(r, &message, &error));
  EXPECT_NE(message.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(message.find("Content-Transfer-Encoding: quoted-printable"), std::string::npos);
  EXPECT_NE(message.find("Gr=C3=BC=C3=9Fe\r\n"), std::string::npos);
  size_t start = 0;
  while (start < message.size()) {
    size_t end = message.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 998u);
    start = end + 2;
  }
}

// A mode 0600 file is accepted and its trailing newline removed. A group-readable 0640 file is
// refused without its content appearing in the error, and a missing file is refused too.
TEST(SmtpSecretFile, OnlyOwnerReadableFilesAreAccepted) {
  qeltest::TempDir dir;
  std::string path = dir.file("mail.pwd");
  qeltest::WriteFileBytes(path, "s3cret\n");
  chmod(path.c_str(), 0600);
  std::string secret, error;
  ASSERT_TRUE(platform::ReadOwnerOnlySecretFile(path, &secret, &error)) << error;
  EXPECT_EQ(secret, "s3cret");

  chmod(path.c_str(), 0640);
  EXPECT_FALSE(platform::ReadOwnerOnlySecretFile(path, &secret, &error));
  EXPECT_EQ(error.find("s3cret"), std::string::npos);
  EXPECT_FALSE(platform::ReadOwnerOnlySecretFile(dir.file("missing"), &secret, &error));
}

// The mail filter against a real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboEMailFilter.h"
#include "support/scribo_probe.h"
#include "support/scribo_smtp_server.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::BoxRecorder;
using qeltest::MapConfig;
using qeltest::RecordingWriter;
using qeltest::ScriboSmtpServer;
using qeltest::SmtpServerOptions;
using qeltest::U16;

namespace {

// Each test gets a temp directory with a fresh self-signed certificate and key, a root named
// "menu" whose ticks and time stamps follow a fake clock, and W1 on the root category; the mail
// filter exists only after Configure.
class MailIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The certificate path reaches the filter as mailcafile in Configure, and both paths go to
    // servers built from Tls().
    ASSERT_TRUE(qeltest::MakeSelfSignedCertificate(dir_.path(), &cert_, &key_));
    root_ = qeltest::MakeRoot(dir_.path(), "menu");
    // Attached before any event, so time stamps and timer ticks come from the fake clock and the
    // expected bodies can hold fixed times.
    clock_.Attach(*root_);
    root_->AddWriter(std::make_unique<RecordingWriter>(u"W1"));
    root_->tusDefineCategory(u"root", u"W1", ScxLDebug, false);
  }
  void TearDown() override { root_.reset(); }

  void Configure(uint16_t port, std::initializer_list<std::pair<std::u16string, std::u16string>> extra) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs = {
        {u"filter.M", u"MailFilter"},
        {u"filter.M.level", u"error"},
        {u"filter.M.mailcafile", U16(cert_)},
        {u"filter.M.mailport", U16(std::to_string(port))},
        {u"filter.M.mailreceiver", u"admin@qelmont.test"},
        {u"filter.M.mailsender", u"menu@qelmont.test"},
        {u"filter.M.mailserver", u"127.0.0.1"},
    };
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    // Pairs sort by key, so "filter.M" comes before "filter.M.level" and the others, the order
    // SortedKeys then reports.
    std::sort(pairs.begin(), pairs.end());
    class Config : public cScriboConfigSource {
     public:
      explicit Config(std::vector<std::pair<std::u16string, std::u16string>> p) : p_(std::move(p)) {}
      std::vector<String> SortedKeys() const override {
        std::vector<String> k;
        for (auto& x : p_) k.push_back(x.first);
        return k;
      }
      // Example: the prefix "filter.M" turns the key "filter.M" into an empty sub-key with the
      // value MailFilter, and "filter.M.mailport" into "mailport"; keys without the prefix are
      // skipped.
      cScriboSubProperties SubProperties(const String& Prefix) const override {
        cScriboSubProperties sub;
        for (auto& x : p_) {
          if (x.first.compare(0, Prefix.size(), Prefix) != 0) continue;
          String rest = x.first.substr(Prefix.size());
          if (!rest.empty() && rest[0] == u'.') rest.erase(0, 1);
          sub.Add(rest, x.second);
        }
        return sub;
      }

     private:
      std::vector<std::pair<std::u16string, std::u16string>> p_;
    } config(pairs);
    root_->tusApplyConfiguration(config);
    // W1 and the root category are set again after the configuration, as in SetUp, so root events
    // still reach a recording writer.
    root_->AddWriter(std::make_unique<RecordingWriter>(u"W1"));
    root_->tusDefineCategory(u"root", u"W1", ScxLDebug, false);
    filter_ = static_cast<cScriboEMailFilter*>(root_->Filters().Find(u"M"));
    ASSERT_NE(filter_, nullptr);
  }

  // The clock moves in 100 ms steps with a timer poll after each, rounded up to whole steps:
  // Run(150) makes two steps, 200 ms.
  void Run(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 100) {
      clock_.Advance(100);
      root_->ProcessTimers();
    }
  }

  // A server built from these offers STARTTLS; a default SmtpServerOptions, as in the plain-SMTP
  // test, does not.
  SmtpServerOptions Tls() {
    SmtpServerOptions o;
    o.cert_file = cert_;
    o.key_file = key_;
    return o;
  }

  qeltest::TempDir dir_;
  std::string cert_, key_;
  qeltest::FakeClock clock_;
  std::unique_ptr<cScribo> root_;
  // Owned by root_; Configure looks it up again because a new configuration brings a new filter.
  cScriboEMailFilter* filter_ = nullptr;
};

}  // namespace

TEST_F(MailIntegrationTest, CollectedLinesArriveOverStartTlsDotStuffed) {
  ScriboSmtpServer server(Tls());
  ASSERT_TRUE(server.started());
  Configure(server.port(), {});
  cScriboLogger* log = root_->GetLogger(u"qel.install");
  log->error(u"first");
  // The events come at 0, 500 and 1500 ms on the fake clock, so the third one's stamp is a second
  // later.
  Run(500);
  // A message with a line break becomes two collected lines with the same head, so the lone dot
  // follows the head and never starts a line.
  log->error(u"zwei Zeilen\r\n.");
  Run(1000);
  log->fatal(u"third");
  // A wait of 0 only looks: no quiet interval has passed yet, so nothing may have been sent.
  EXPECT_FALSE(server.WaitForMail(0).has_value());
  // The send tick comes 6000 ms after the last event, within these 7000 ms; the wait below gives
  // the real server time to receive.
  Run(7000);
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->from, "menu@qelmont.test");
  EXPECT_EQ(mail->recipients, std::vector<std::string>{"admin@qelmont.test"});
  EXPECT_NE(mail->content.find("Subject: menu\r\n"), std::string::npos);
  const std::string body = mail->content.substr(mail->content.find("\r\n\r\n") + 4);
  EXPECT_EQ(body,
            "01.03.2024 08:15:00 qel.install - error - first\r\n"
            "01.03.2024 08:15:00 qel.install - error - zwei Zeilen\r\n"
            "01.03.2024 08:15:00 qel.install - error - .\r\n"
            "01.03.2024 08:15:01 qel.install - fatal - third\r\n");
  EXPECT_TRUE(filter_->Lines().empty());
  EXPECT_FALSE(server.WaitForMail(300).has_value()) << "one mail only";
}

TEST_F(MailIntegrationTest, DotLinesAreStuffedOnTheWire) {
  ScriboSmtpServer server(Tls());
  ASSERT_TRUE(server.started());
  Configure(server.port(), {{u"filter.M.mailsubject", u"Punkte"}});
  // The filter's lines never begin with a dot, so the mail client's own
  // stuffing is tested with a body line that does.
  root_->GetLogger(u"q")->error(u"x");
  // Still the real SMTP transport, but the body gets three more lines that begin with dots: ".",
  // "..two" and ".end".
  filter_->SetTransport([](cScribo* root, const cScriboMailSettings& s, const String& body) {
    ScriboSmtpTransport(root, s, body + u"\r\n.\r\n..two\r\n.end");
  });
  Run(7000);
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  // raw is what crossed the wire, with each leading dot doubled; content must hold the lines as
  // appended, the extra dots gone.
  EXPECT_NE(mail->raw.find("\r\n..\r\n...two\r\n..end\r\n"), std::string::npos);
  EXPECT_NE(mail->content.find("\r\n.\r\n..two\r\n.end\r\n"), std::string::npos);
}

TEST_F(MailIntegrationTest, ServerWithoutStartTlsIsRefusedUnlessPlainIsAllowed) {
  BoxRecorder boxes;
  // No certificate, so no STARTTLS, and without allowplainsmtp the filter must not send.
  ScriboSmtpServer server(SmtpServerOptions{});
  ASSERT_TRUE(server.started());
  Configure(server.port(), {});
  root_->GetLogger(u"q")->error(u"secret stuff");
  Run(7000);
  EXPECT_FALSE(server.WaitForMail(300).has_value());
  EXPECT_EQ(boxes.Count(u"EMailfilter error"), 1);
  EXPECT_EQ(filter_->Lines().size(), 1u);

  root_->tsaClear();  // the failed filter tries once more as it goes: still refused
  EXPECT_FALSE(server.WaitForMail(300).has_value());
  Configure(server.port(), {{u"filter.M.allowplainsmtp", u"true"}});
  root_->GetLogger(u"q")->error(u"allowed in clear");
  Run(7000);
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->tls);
  EXPECT_NE(mail->content.find("allowed in clear"), std::string::npos);
}

TEST_F(MailIntegrationTest, LoginUsesTheOwnerOnlyPasswordFile) {
  BoxRecorder boxes;
  SmtpServerOptions o = Tls();
  o.user = "mailer";
  o.password = "s3cret";
  ScriboSmtpServer server(o);
  ASSERT_TRUE(server.started());
  const std::string password = dir_.file("mail.pwd");
  qeltest::WriteFileBytes(password, "s3cret\n");
  chmod(password.c_str(), 0644);  // readable by others: refused
  Configure(server.port(), {{u"filter.M.mailpasswordfile", U16(password)}, {u"filter.M.mailuser", u"mailer"}});
  root_->GetLogger(u"q")->error(u"x");
  Run(7000);
  EXPECT_FALSE(server.WaitForMail(300).has_value());
  // The box names the required mode, and no box may show the password.
  EXPECT_EQ(boxes.Count(u"mode 600"), 1);
  EXPECT_EQ(boxes.Count(u"s3cret"), 0);

  root_->tsaClear();
  // Owner-only now; the new filter from Configure reads the file again and logs in as the
  // configured user.
  chmod(password.c_str(), 0600);
  Configure(server.port(), {{u"filter.M.mailpasswordfile", U16(password)}, {u"filter.M.mailuser", u"mailer"}});
  root_->GetLogger(u"q")->error(u"y");
  Run(7000);
  auto mail = server.WaitForMail(10000);
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->auth_user, "mailer");
}

TEST_F(MailIntegrationTest, UnreachableServerStallsOnlyForTheConnectTimeOut) {
  BoxRecorder boxes;
  SmtpServerOptions o;
  // With hang set the server does not answer, so the send can end only through the 300 ms mail
  // timeout.
  o.hang = true;
  ScriboSmtpServer server(o);
  ASSERT_TRUE(server.started());
  Configure(server.port(), {{u"filter.M.mailtimeout", u"300"}});
  root_->GetLogger(u"q")->error(u"x");
  // 5900 ms is the last tick before the send tick at 6000 ms after the event.
  Run(5900);
  const auto start = std::chrono::steady_clock::now();
  Run(100);  // this tick sends
  // Measured on the real steady clock, because the fake clock does not move while the send blocks.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // 2000 ms leaves room above the 300 ms timeout yet fails a send that waits on the server.
  EXPECT_LT(took.count(), 2000);
  EXPECT_EQ(boxes.Count(u"EMailfilter error"), 1);
  EXPECT_EQ(filter_->Failures(), 1u);
}

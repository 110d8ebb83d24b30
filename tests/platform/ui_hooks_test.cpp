#include <gtest/gtest.h>

#include "platform/ui_hooks.h"

TEST(MessageBox, DefaultAnswerFollowsButtonSetAndDefaultButton) {
  struct Case {
    uint32_t flags;
    int answer;
  };
  const Case cases[] = {
      {platform::kMbOk, platform::kIdOk},
      {platform::kMbOkCancel | platform::kMbDefButton2, platform::kIdCancel},
      {platform::kMbYesNo, platform::kIdYes},
      {platform::kMbYesNo | platform::kMbDefButton2 | platform::kMbIconQuestion, platform::kIdNo},
      {platform::kMbYesNoCancel | platform::kMbDefButton3, platform::kIdCancel},
      {platform::kMbAbortRetryIgnore | platform::kMbDefButton2, platform::kIdRetry},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::DefaultMessageBoxAnswer(c.flags), c.answer) << c.flags;
  EXPECT_EQ(platform::MessageBox(u"headless", u"test", platform::kMbYesNo | platform::kMbDefButton2), platform::kIdNo);
}

TEST(MessageBox, HandlerSeesTextCaptionAndFlagsAndIsRestored) {
  std::u16string seen;
  auto old = platform::SetMessageBoxHandler([&](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
    seen = caption + u"|" + text + u"|" + std::u16string(1, char16_t(u'0' + (flags & 0xF)));
    return platform::kIdRetry;
  });
  EXPECT_EQ(platform::MessageBox(u"Datei fehlt", u"Fehler", platform::kMbRetryCancel), platform::kIdRetry);
  EXPECT_EQ(seen, u"Fehler|Datei fehlt|5");
  platform::SetMessageBoxHandler(old);
  EXPECT_EQ(platform::MessageBox(u"x", u"y", platform::kMbOkCancel), platform::kIdOk);

  int pumped = 0;
  platform::ProcessMessages();  // no pump: nothing happens
  platform::SetMessagePump([&] { ++pumped; });
  platform::ProcessMessages();
  platform::SetMessagePump(nullptr);
  platform::ProcessMessages();
  EXPECT_EQ(pumped, 1);
}

/*
 * Tests the message-box and event-loop hooks. Without a handler, MessageBox writes one stderr line
 * and returns the default answer chosen by the button set and default-button flags. A handler set
 * with SetMessageBoxHandler receives text, caption and flags and decides the answer, and passing
 * back the returned old handler restores the previous behaviour. MessageBoxOwner reports the owner
 * of the box being shown, and nested boxes keep their own owners. ProcessMessages calls the pump
 * only while one is set.
 */
#include <gtest/gtest.h>

#include "platform/ui_hooks.h"

#include <vector>

TEST(MessageBox, DefaultAnswerFollowsButtonSetAndDefaultButton) {
  struct Case {
    uint32_t flags;
    int answer;
  };
  // Each set answers with the button named by its default-button flag, or the first button when
  // none is given; an icon flag such as kMbIconQuestion does not change the answer.
  const Case cases[] = {
      {platform::kMbOk, platform::kIdOk},
      {platform::kMbOkCancel | platform::kMbDefButton2, platform::kIdCancel},
      {platform::kMbYesNo, platform::kIdYes},
      {platform::kMbYesNo | platform::kMbDefButton2 | platform::kMbIconQuestion, platform::kIdNo},
      {platform::kMbYesNoCancel | platform::kMbDefButton3, platform::kIdCancel},
      {platform::kMbAbortRetryIgnore | platform::kMbDefButton2, platform::kIdRetry},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::DefaultMessageBoxAnswer(c.flags), c.answer) << c.flags;
  // With no handler installed, a box returns its default answer directly, here No from the second
  // button.
  EXPECT_EQ(platform::MessageBox(u"headless", u"test", platform::kMbYesNo | platform::kMbDefButton2), platform::kIdNo);
}

// Without a handler a box is one line on stderr, named by the program.
TEST(MessageBox, WithoutAHandlerABoxIsOneLineOnStderrNamedByTheProgram) {
  // CaptureStderr gathers everything written to stderr until GetCapturedStderr returns it, and an
  // empty caption drops the caption part of the line.
  testing::internal::CaptureStderr();
  platform::MessageBox(u"Datei /tmp/a.txt fehlt", u"Fehler", platform::kMbOk);
  platform::MessageBox(u"Ohne Titel", u"", platform::kMbOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform_tests: Fehler: Datei /tmp/a.txt fehlt\nplatform_tests: Ohne Titel\n");
}

TEST(MessageBox, HandlerSeesTextCaptionAndFlagsAndIsRestored) {
  std::u16string seen;
  auto old = platform::SetMessageBoxHandler([&](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
    // The low four bits of the flags give the button set, so kMbRetryCancel shows up here as the
    // digit 5.
    seen = caption + u"|" + text + u"|" + std::u16string(1, char16_t(u'0' + (flags & 0xF)));
    return platform::kIdRetry;
  });
  EXPECT_EQ(platform::MessageBox(u"Datei fehlt", u"Fehler", platform::kMbRetryCancel), platform::kIdRetry);
  EXPECT_EQ(seen, u"Fehler|Datei fehlt|5");
  // Restoring the old handler brings back the headless default, so OkCancel answers Ok from its
  // first button.
  platform::SetMessageBoxHandler(old);
  EXPECT_EQ(platform::MessageBox(u"x", u"y", platform::kMbOkCancel), platform::kIdOk);

  int pumped = 0;
  platform::ProcessMessages();  // no pump: nothing happens
  platform::SetMessagePump([&] { ++pumped; });
  // Each ProcessMessages runs the pump once while it is set; after it is cleared with nullptr the
  // last call does nothing, so pumped ends at 1.
  platform::ProcessMessages();
  platform::SetMessagePump(nullptr);
  platform::ProcessMessages();
  EXPECT_EQ(pumped, 1);
}

TEST(MessageBox, TheOwnerIsSeenByTheHandlerOnlyWhileItsBoxIsShown) {
  std::vector<platform::WindowHandle> owners;
  auto old = platform::SetMessageBoxHandler([&](const std::u16string& text, const std::u16string&, uint32_t) {
    owners.push_back(platform::MessageBoxOwner());
    // A box shown from inside a box keeps its own owner.
    if (text == u"outer") platform::MessageBox(77, u"inner", u"", platform::kMbOk);
    return platform::kIdOk;
  });
  EXPECT_EQ(platform::MessageBox(42, u"outer", u"", platform::kMbOk), platform::kIdOk);
  platform::MessageBox(u"plain", u"", platform::kMbOk);
  platform::SetMessageBoxHandler(old);
  // The outer box sees 42 and the nested box 77, a box shown without an owner sees 0, and once
  // every box has returned the owner is 0 again.
  EXPECT_EQ(owners, (std::vector<platform::WindowHandle>{42, 77, 0}));
  EXPECT_EQ(platform::MessageBoxOwner(), 0u);
}

TEST(EventLoopTimers, RegisteredPerModuleAndGivenBack) {
  struct Timers : platform::EventLoopTimers {
    uint64_t StartTimer(uint32_t, std::function<void()>) override { return 1; }
    void StopTimer(uint64_t) override {}
  } timers;
  // SetEventLoopTimers returns the previous registration, which is passed back to give it back.
  platform::EventLoopTimers* previous = platform::SetEventLoopTimers(&timers);
  EXPECT_EQ(platform::GetEventLoopTimers(), &timers);
  EXPECT_EQ(platform::SetEventLoopTimers(previous), &timers);
  EXPECT_EQ(platform::GetEventLoopTimers(), previous);
}

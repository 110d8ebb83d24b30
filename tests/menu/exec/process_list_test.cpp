// cProcess and cProcesses: finding a running program by its full name, the
// program of an id, and the errors once it has ended.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text/codec.h"
#include "menu/exec/cProcess.h"
#include "menu/exec/cProcesses.h"
#include "platform/process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const std::string kSleeper = std::string(QEL_TEST_HELPER_DIR) + "/exec_sleeper";

String MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EProcessError& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(ProcessList, AHelperIsFoundByFullNameUntilItEnds) {
  qeltest::TempDir dir;
  const std::string stop = dir.file("stop");
  std::unique_ptr<cProcess> started = cProcess::CreateByName(Utf8ToUnicode(kSleeper));
  started->Execute(Utf8ToUnicode(stop), String(), String(), kSwShowNormal);
  const int32_t pid = started->StartedId();
  ASSERT_GT(pid, 0);

  std::unique_ptr<cProcess> byName = cProcess::CreateByName(Utf8ToUnicode(kSleeper));
  EXPECT_EQ(byName->GetId(), pid);
  std::unique_ptr<cProcess> byId = cProcess::CreateById(pid);
  EXPECT_EQ(byId->GetFullName(), Utf8ToUnicode(std::filesystem::canonical(kSleeper).string()));
  EXPECT_EQ(byId->GetName(), u"exec_sleeper");
  EXPECT_EQ(byId->GetId(), pid);

  cProcesses all;
  all.Load();
  bool listed = false;
  for (int32_t i = 0; i < all.Count(); ++i) {
    try {
      listed = listed || all.Process(i)->GetId() == pid;
    } catch (const EProcessError&) {
      // A process of someone else that ended meanwhile.
    }
  }
  EXPECT_TRUE(listed);

  // The helper ends; the known id and the name find nothing any more.
  qeltest::WriteFileBytes(stop, "");
  uint32_t code = 1;
  ASSERT_TRUE(platform::WaitForProcess(pid, platform::kInfinite, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(MessageOf([&] { byName->GetId(); }), u"Process ist not active");
  EXPECT_EQ(MessageOf([&] { cProcess::CreateById(pid)->GetFullName(); }), u"Cannot open process");
}

TEST(ProcessList, StartErrors) {
  EXPECT_EQ(MessageOf([] { cProcess::CreateById(5)->Execute(u"", u"", u"", kSwShowNormal); }),
            u"No processname given");
  qeltest::TempDir dir;
  EXPECT_EQ(MessageOf([&] {
              cProcess::CreateByName(Utf8ToUnicode(dir.file("missing")))->Execute(u"", u"", u"", kSwShowNormal);
            }),
            u"Cannot create process");
}

}  // namespace

// The self-update run whole: the built menu finds a newer menu in its update
// folder, starts the updater Tolvane from the package and ends; Tolvane
// waits for it, unpacks the package over the menu's folder and starts the
// package's menu (a stub recording how it was started).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "menu/update/cUplifter.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/process.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

const std::string kRecorder = QEL_ARG_RECORDER;
const std::string kProgramFolder = std::string(QEL_BUILD_DIR) + "/program";

TEST(MenuUpdateProgram, TheMenuHandsOverToTolvaneWhichRestartsTheNewMenuWithEveryParameter) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  const std::string prog = dir.file("QEL Menu");
  ASSERT_TRUE(platform::ForceDirectories(prog + "/Kelmor"));
  // Copies of the built programs without their debug information (a tenth
  // of the size: the package is made, read and checked quicker).
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog + "/menu"}), 0);
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/Tolvane", dir.file("Tolvane")}),
            0);
  const std::string oldMenu = qeltest::ReadFileBytes(prog + "/menu");
  // The built menu carries 1.0.0.0; the package 1.0.0.1.
  ASSERT_TRUE(qeltest::WriteZipStored(dir.file("p.zip"), {{"Bin\\tolvane.EXE", qeltest::ReadFileBytes(dir.file("Tolvane"))},
                                                    {"menu", qeltest::ReadFileBytes(kRecorder)},
                                                    {"NEWS/QELNEWS.TXT", "Neu"}}));
  const std::string package = qeltest::ReadFileBytes(dir.file("p.zip"));
  qeltest::WriteFileBytes(prog + "/Kelmor/MENUUPD.ZIP", package);
  qeltest::WriteFileBytes(prog + "/Kelmor/FILELIST.TXT", "[FileList]\r\nMENUUPD.ZIP=2311,menu.exe," +
                                                             std::to_string(package.size()) +
                                                             ",0,01.02.2026 10:00:00,1.0.0.1\r\n");
  const std::string record = dir.file("record");
  platform::SetEnvironmentVariable("QEL_RECORD_FILE", &record);

  platform::ProcessId menu = 0;
  ASSERT_TRUE(platform::StartProcess(prog + "/menu", {"G:\\", "vorschlagCheckFileName=a b.txt", "fileSystem=local"},
                                     dir.path(), &menu));
  uint32_t code = 99;
  ASSERT_TRUE(platform::WaitForProcess(menu, 30000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(qeltest::AwaitArgRecord(record),
            (std::vector<std::string>{prog, "G:\\", "vorschlagCheckFileName=a b.txt", "fileSystem=local", "doUpdate=0"}));
  platform::SetEnvironmentVariable("QEL_RECORD_FILE", nullptr);
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/menu"), qeltest::ReadFileBytes(kRecorder));
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/NEWS/QELNEWS.TXT"), "Neu");
  struct stat st;
  EXPECT_EQ(stat((prog + "/TMPUpdate/Tolvane").c_str(), &st), 0);
  EXPECT_NE(stat((prog + "/TMPUpdate/MENUUPD.ZIP").c_str(), &st), 0);  // Tolvane deleted it
  EXPECT_NE(oldMenu, qeltest::ReadFileBytes(prog + "/menu"));
}

class UplifterServerTest : public qeltest::LoaderTest {};

TEST_F(UplifterServerTest, AClosedServerPortMeansNoUpdateAndNoBox) {
  WriteSettings({"Host=127.0.0.1:" + std::to_string(qeltest::FreeLoopbackPort()), "ConnectTimeout=5"});
  UseOptions(ProgDir());
  registerStandardDataLoaders();
  qeltest::ScopedMessageBoxRecorder boxes;
  cQELCmdLineParaList params;
  params.Add(u"menu");
  EXPECT_FALSE(cUplifter::checkForUpdate(params, cFileVersion(1, 0, 0, 0)));
  EXPECT_TRUE(boxes.boxes.empty());
  struct stat st;
  EXPECT_NE(stat(ProgFile("TMPUpdate").c_str(), &st), 0);
}

}  // namespace

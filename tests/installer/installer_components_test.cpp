// The setup components: the sorted list, registration and its consistency
// box, selection, and the overwrite queries against price-book files.
#include <gtest/gtest.h>

#include <string>

#include "include/tarnwick.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using qeltest::InstallerInstallation;

// Each test starts with an empty component list, as the first test checks, and with no recorded
// message boxes.
class Components : public ::testing::Test {
 protected:
  InstallerInstallation inst_;
  qeltest::ScopedMessageBoxRecorder boxes_;
};

// Sorting compares raw bytes: 'A' and 'B' (0x41, 0x42) come before 'a' (0x61), so "a" follows "B"
// rather than sitting next to "A".
TEST_F(Components, NamesAreSortedByExactComparison) {
  EXPECT_STREQ(QELSetupGetAllCompNames(), "") << "an empty list";
  EXPECT_EQ(QELSetupCanCompInstall("B", "data", "BPB", "Titel B", 0), 1);
  // "A" is registered after "B" but listed first, so the list is kept sorted and not in
  // registration order.
  EXPECT_EQ(QELSetupCanCompInstall("A", "", "APB", "Titel A", 1), 1);
  EXPECT_STREQ(QELSetupGetAllCompNames(), "A\r\nB\r\n");
  QELSetupSetCompIsSelected("a", 1);  // unknown: added without title and price book
  EXPECT_STREQ(QELSetupGetAllCompNames(), "A\r\nB\r\na\r\n") << "lower case after upper case";
  // Neither the registrations nor the addition by selection raised a consistency box.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Components, ASecondRegistrationWithOtherDataShowsTheBoxAndKeepsTheFirst) {
  // A component's price book counts as installed when a file of the price book's name followed by
  // "AT.DAT" lies in the folder, as here "KAL" gives KALAT.DAT.
  inst_.Write("INST/KALAT.DAT", "x");
  ASSERT_EQ(QELSetupCanCompInstall("Kalk", "", "KAL", "Kalkulation", 0), 1);
  // Only the data differs, and no box appears, so the consistency check compares just the title
  // and the price book.
  EXPECT_EQ(QELSetupCanCompInstall("Kalk", "other", "KAL", "Kalkulation", 1), 1);
  EXPECT_TRUE(boxes_.boxes.empty()) << "the same title and price book";

  // The price book differs here and the title differs on the next line; each mismatch raises one
  // box and is still answered 1.
  EXPECT_EQ(QELSetupCanCompInstall("Kalk", "", "XYZ", "Kalkulation", 0), 1);
  EXPECT_EQ(QELSetupCanCompInstall("Kalk", "", "KAL", "Anders", 0), 1);
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Fatal: compdata <> ");
  EXPECT_EQ(boxes_.boxes[0].caption, u"Kalk");
  EXPECT_EQ(boxes_.boxes[0].owner, 0u) << "no owner";
  EXPECT_EQ(boxes_.boxes[0].flags & 0xF, platform::kMbOk);
  EXPECT_STREQ(QELGetAlreadyInstalledCaps("C:\\INST"), "KAL\r\n") << "the stored price book stays";
  EXPECT_STREQ(QELGetAlreadyInstalledCapTitles("C:\\INST"), "Kalkulation\r\n");
}

TEST_F(Components, OnlySelectedComponentsWithTheirPriceBookInstalledAreAnswered) {
  inst_.Write("INST/KALAT.DAT", "x");
  inst_.Write("INST/NORMAT.DAT", "x");
  QELSetupCanCompInstall("Kalk", "", "KAL", "Kalkulation", 0);
  // Aufmass is selected but never answered, because its price book file AUFAT.DAT is missing.
  QELSetupCanCompInstall("Aufmass", "", "AUF", "Aufma\xDF", 0);  // no AUFAT.DAT
  QELSetupCanCompInstall("Norm", "", "NORM", "Normen", 0);
  // Norm's file NORMAT.DAT exists, but it is deselected, so it drops out.
  QELSetupSetCompIsSelected("Norm", 0);
  EXPECT_STREQ(QELGetAlreadyInstalledCapTitles("C:\\INST"), "Kalkulation\r\n");
  // The folder is matched regardless of letter case, and a trailing backslash is accepted.
  EXPECT_STREQ(QELGetAlreadyInstalledCaps("c:\\inst\\"), "KAL\r\n");

  QELSetupSetCompIsSelected("Kalk", 0);
  EXPECT_STREQ(QELGetAlreadyInstalledCapTitles("C:\\INST"), "");
  EXPECT_STREQ(QELGetAlreadyInstalledCaps("C:\\INST"), "");
  QELSetupSetCompIsSelected("Norm", 1);
  EXPECT_STREQ(QELGetAlreadyInstalledCaps("C:\\INST"), "NORM\r\n");
  // The same selection against a folder without the price book files answers nothing.
  EXPECT_STREQ(QELGetAlreadyInstalledCaps("C:\\ELSEWHERE"), "");
  // A component known only by its selection has no price book file.
  QELSetupSetCompIsSelected("Leer", 1);
  EXPECT_STREQ(QELGetAlreadyInstalledCaps("C:\\INST"), "NORM\r\n");
}

}  // namespace

// The stored blocks of the eight check kinds: the writer reproduces a
// hand-written fixture byte for byte, the reader gets every field back, and
// clones carry what the kinds say they carry.
#include <gtest/gtest.h>

#include "core/text/codec.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/cSetupInstChkExistsQELDir.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkIniEntryExists.h"
#include "menu/checks/cSetupInstChkIsAdmin.h"
#include "menu/checks/cSetupInstChkLinkEle.h"
#include "menu/checks/cSetupInstChkOrList.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cSetupInstChkWriteRights.h"
#include "tests/menu/checks/support/check_files.h"
#include "tests/menu/checks/support/kinds_context.h"

using namespace menutest;

namespace {

// Makes a default-constructed check of the given kind and sets its check-type byte; the caller
// owns the result.
template <class Kind>
std::unique_ptr<Kind> Make(TSetupCheckTypes types) {
  auto k = std::make_unique<Kind>();
  k->FCheckType = types;
  return k;
}

// The list of the fixture "chklist_kinds.hex", built in memory.
std::unique_ptr<cSetupInstallCheckList> FixtureList() {
  // The set's index 3 equals the list's highest index, and the set holds one check of each kind in
  // registration order.
  auto list = std::make_unique<cSetupInstallCheckList>();
  list->FMaxIdx = 3;
  auto set = std::make_unique<cSetupInstallChecks>();
  set->FIdx = 3;
  set->FName = u"Alle";
  set->Add(Make<cSetupInstChkExistsQELDir>(0x06).release());
  auto link = Make<cSetupInstChkLinkEle>(0x07);
  link->FLinkedSet = 7;
  set->Add(link.release());
  auto orList = Make<cSetupInstChkOrList>(0x02);
  // FNeedAdmin is set to false, unlike a new check's default, so reading it back proves the field
  // is stored.
  auto inner = Make<cSetupInstChkIsAdmin>(0x02);
  inner->FNeedAdmin = false;
  orList->FOrList.Add(inner.release());
  set->Add(orList.release());
  set->Add(Make<cSetupInstChkIsAdmin>(0x07).release());
  auto vers = Make<cSetupInstChkVersDate>(0x01);
  vers->FReccomendation = srByVersion;
  vers->FRefValueTyp = srtValue;
  vers->FRefValue = u"22.1.0.7";
  // Target files under the sptBrellock path type; the file list is separated by ";".
  vers->FDestName = Files(sptBrellock, u"A.EXE;B.DLL");
  vers->FDestFileTyp = sftStaDatSSIVStand;
  vers->FCompareType = 1;
  set->Add(vers.release());
  auto write = Make<cSetupInstChkWriteRights>(0x02);
  write->FFileName = Files(sptQELDir, u"");
  set->Add(write.release());
  auto exists = Make<cSetupInstChkFileExists>(0x06);
  exists->FExistCheck = secMustExist;
  exists->FFileName = Files(sptOff, u"X.DAT");
  set->Add(exists.release());
  auto ini = Make<cSetupInstChkIniEntryExists>(0x06);
  ini->FExistCheck = secDontExist;
  ini->FFileName = Files(sptNone, u"BLINIT.INI");
  ini->FIniSection = u"Login";
  ini->FIniKey = u"EXEPfad";
  ini->FValue = u"C:\\QEL";
  set->Add(ini.release());
  list->AddSet(std::move(set));
  return list;
}

class CheckKindsLayout : public ::testing::Test {
 protected:
  KindsContext ctx_;
};

}  // namespace

TEST_F(CheckKindsLayout, WriterReproducesTheFixture) {
  // Both sides are compared as hex text, so a mismatch shows which bytes differ.
  auto writer = cStreamIO::ForWriting(2);
  FixtureList()->saveToStream(*writer);
  const std::string fixture = HexFixture("chklist_kinds.hex");
  EXPECT_EQ(Hex(BytesOf(*writer)), Hex(fixture));
}

TEST_F(CheckKindsLayout, ReaderGetsEveryFieldBack) {
  auto reader = Reader(HexFixture("chklist_kinds.hex"));
  cSetupInstallCheckList list;
  list.loadFromStream(*reader);
  ASSERT_EQ(list.Count(), 1);
  // Eight checks in registration order: index 1 link, 2 OR list, 4 version/date, 6 file exists, 7
  // ini entry.
  cSetupInstallChecks* set = list.getItems(0);
  ASSERT_EQ(set->Count(), 8);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(set->getItems(i)->FName, SetupCheckKinds::kRegistrationOrder[i].name);

  auto* link = dynamic_cast<cSetupInstChkLinkEle*>(set->getItems(1));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->FLinkedSet, 7);
  auto* orList = dynamic_cast<cSetupInstChkOrList*>(set->getItems(2));
  ASSERT_NE(orList, nullptr);
  ASSERT_EQ(orList->FOrList.Count(), 1);
  auto* inner = dynamic_cast<cSetupInstChkIsAdmin*>(orList->FOrList.getItems(0));
  ASSERT_NE(inner, nullptr);
  EXPECT_FALSE(inner->FNeedAdmin);
  // The inner check's type byte is read from the inner block, not taken from the enclosing OR
  // list, whose type is also 0x02.
  EXPECT_EQ(inner->FCheckType, 0x02);
  auto* vers = dynamic_cast<cSetupInstChkVersDate*>(set->getItems(4));
  ASSERT_NE(vers, nullptr);
  EXPECT_EQ(vers->FReccomendation, srByVersion);
  EXPECT_EQ(vers->FRefValueTyp, srtValue);
  EXPECT_EQ(vers->FRefValue, u"22.1.0.7");
  EXPECT_EQ(vers->FDestName.FPathTyp, sptBrellock);
  EXPECT_EQ(vers->FDestName.FFileName, u"A.EXE;B.DLL");
  EXPECT_EQ(vers->FDestFileTyp, sftStaDatSSIVStand);
  EXPECT_EQ(vers->FCompareType, 1);
  auto* ini = dynamic_cast<cSetupInstChkIniEntryExists*>(set->getItems(7));
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->FExistCheck, secDontExist);
  EXPECT_EQ(ini->FFileName.FFileName, u"BLINIT.INI");
  EXPECT_EQ(ini->FIniSection, u"Login");
  EXPECT_EQ(ini->FIniKey, u"EXEPfad");
  EXPECT_EQ(ini->FValue, u"C:\\QEL");
  auto* exists = dynamic_cast<cSetupInstChkFileExists*>(set->getItems(6));
  ASSERT_NE(exists, nullptr);
  EXPECT_EQ(exists->FExistCheck, secMustExist);
  EXPECT_EQ(exists->FFileName.FPathTyp, sptOff);

  // What was read writes out to the same bytes.
  auto writer = cStreamIO::ForWriting(2);
  // Writing what was read reproduces the fixture, so the reader drops no field the writer needs.
  list.saveToStream(*writer);
  EXPECT_EQ(Hex(BytesOf(*writer)), Hex(HexFixture("chklist_kinds.hex")));
}

TEST_F(CheckKindsLayout, VersionDateBlocksOfEarlierVersions) {
  // Block version 1 has neither the file type nor the compare type; version
  // 2 has the file type only.
  for (int32_t version : {1, 2}) {
    auto writer = cStreamIO::ForWriting(2);
    // Opened with block id 50 and version 1; the same id is opened again when reading, so the
    // check's block sits inside it.
    writer->openForWrite(50, 1);  // an enclosing block, so that a value can follow the check's
    writer->openForWrite(SetupCheckKinds::kVersDate.blockId, version);
    writer->writeStr(SetupCheckKinds::kVersDate.name);
    writer->writeByte(0x07);
    writer->writeByte(srByDate);
    writer->writeByte(srtFile);
    writer->writeStr(u"SETUP");
    Files(sptOff, u"X.EXE").saveToStream(*writer);
    if (version >= 2) writer->writeInt(sftStaDatSSIVStand);
    writer->Close();
    writer->writeInt(0x4711);  // what follows the block stays unread
    writer->Close();
    auto reader = Reader(BytesOf(*writer));
    reader->openForRead(50);
    cSetupInstChkVersDate check;
    // Preset to 9, so the test can see that loadFromStream overwrites these fields even when the
    // block version lacks them.
    check.FDestFileTyp = 9;
    check.FCompareType = 9;
    check.loadFromStream(*reader);
    EXPECT_EQ(check.FReccomendation, srByDate);
    EXPECT_EQ(check.FRefValue, u"SETUP");
    // A version 1 block carries no file type, so loading sets sftNormal; version 2 reads the
    // stored one.
    EXPECT_EQ(check.FDestFileTyp, version >= 2 ? sftStaDatSSIVStand : sftNormal) << version;
    // Both block versions lack the compare type, so it is reset to 0.
    EXPECT_EQ(check.FCompareType, 0) << version;
    // The value after the check's block is read next, so loading an older, shorter block ends
    // exactly at that block's end.
    EXPECT_EQ(reader->readInt(), 0x4711) << version;
  }
}

TEST_F(CheckKindsLayout, ClonesCopyTheirDataExceptWhereTheKindSaysNot) {
  std::unique_ptr<cSetupInstallCheckList> list = FixtureList();
  cSetupInstallChecks* set = list->getItems(0);
  for (int32_t i = 0; i < set->Count(); ++i) {
    // Every kind's clone keeps at least the name and the check-type byte.
    std::unique_ptr<cSetupInstallCheck> copy = set->getItems(i)->clone();
    EXPECT_EQ(copy->FName, set->getItems(i)->FName);
    EXPECT_EQ(copy->FCheckType, set->getItems(i)->FCheckType);
  }
  auto vers = set->getItems(4)->clone();
  EXPECT_EQ(dynamic_cast<cSetupInstChkVersDate&>(*vers).FDestName.FFileName, u"A.EXE;B.DLL");
  EXPECT_EQ(dynamic_cast<cSetupInstChkVersDate&>(*vers).FCompareType, 1);
  auto ini = set->getItems(7)->clone();
  EXPECT_EQ(dynamic_cast<cSetupInstChkIniEntryExists&>(*ini).FValue, u"C:\\QEL");
  // The OR list's clone has no alternatives until its data are read; the
  // administrator check's clone needs an administrator until then.
  auto orClone = set->getItems(2)->clone();
  // The clone starts with no alternatives, although the source OR list holds one.
  EXPECT_EQ(dynamic_cast<cSetupInstChkOrList&>(*orClone).FOrList.Count(), 0);
  cSetupInstChkIsAdmin notNeeded;
  notNeeded.FNeedAdmin = false;
  // Cloning drops FNeedAdmin = false and returns a check that needs an administrator.
  EXPECT_TRUE(dynamic_cast<cSetupInstChkIsAdmin&>(*notNeeded.clone()).FNeedAdmin);
}

TEST_F(CheckKindsLayout, MasterListHoldsTheEightKindsInStartUpOrder) {
  // The master list holds one prototype per kind, with names and block ids in the same order as
  // kRegistrationOrder.
  cSetupInstallChecks* master = cSetupInstallChecks::getMasterInstance();
  ASSERT_EQ(master->Count(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(master->getItems(i)->FName, SetupCheckKinds::kRegistrationOrder[i].name);
    EXPECT_EQ(master->getItems(i)->BlockId(), SetupCheckKinds::kRegistrationOrder[i].blockId);
    EXPECT_EQ(master->getItems(i)->FCheckType, 0);  // a new check runs for nothing
  }
}

// Whose rollback journal the next program trusts: one its author could have
// written for both files it would restore, the index and the data file, and
// which nobody may change who may not write both; never one beside files
// whose rights an access control list decides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/IdxJournal.h"

namespace {

constexpr uint32_t kOwner = 41611;
constexpr uint32_t kGroup = 41620;  // nobody's group in the user database

platform::FileRights Rights(uint32_t owner, uint32_t group, uint32_t mode, bool acl = false) {
  platform::FileRights r;
  r.owner = owner;
  r.group = group;
  r.mode = mode;
  r.links = 1;
  r.regular = true;
  r.extended_acl = acl;
  return r;
}

TEST(JournalWritersTest, TheJournalsWriterIsJudgedAgainstBothFiles) {
  struct Case {
    const char* what;
    platform::FileRights journal, index, data;
    bool trusted;
  };
  const Case cases[] = {
      {"the owner's journal, nobody else may write anything", Rights(kOwner, kGroup, 0644),
       Rights(kOwner, kGroup, 0644), Rights(kOwner, kGroup, 0644), true},
      {"the group may write both files and the journal", Rights(kOwner, kGroup, 0664), Rights(kOwner, kGroup, 0664),
       Rights(kOwner, kGroup, 0664), true},
      // The group may write the index but not the data file: a member could
      // change the journal like the index and so write into the data file.
      {"the group may write the journal and the index, not the data file", Rights(kOwner, kGroup, 0664),
       Rights(kOwner, kGroup, 0664), Rights(kOwner, kGroup, 0644), false},
      {"the group may write the journal and the data file, not the index", Rights(kOwner, kGroup, 0664),
       Rights(kOwner, kGroup, 0644), Rights(kOwner, kGroup, 0664), false},
      {"everybody may write the journal and the index only", Rights(kOwner, kGroup, 0666),
       Rights(kOwner, kGroup, 0666), Rights(kOwner, kGroup, 0664), false},
      {"the author may write the index, not the data file", Rights(kOwner + 1, kGroup, 0644),
       Rights(kOwner + 1, kGroup, 0644), Rights(kOwner, kGroup, 0644), false},
      {"an access control list on the data file", Rights(kOwner, kGroup, 0644), Rights(kOwner, kGroup, 0644),
       Rights(kOwner, kGroup, 0664, true), false},
      {"an access control list on the index", Rights(kOwner, kGroup, 0644), Rights(kOwner, kGroup, 0664, true),
       Rights(kOwner, kGroup, 0644), false},
      {"an access control list on the journal", Rights(kOwner, kGroup, 0644, true), Rights(kOwner, kGroup, 0644),
       Rights(kOwner, kGroup, 0644), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsiString why;
    EXPECT_EQ(idxjournal::WrittenByAWriterOf(c.journal, {c.index, c.data}, &why), c.trusted) << why;
    if (!c.trusted) {
      EXPECT_FALSE(why.empty());
      if (c.journal.extended_acl || c.index.extended_acl || c.data.extended_acl)
        EXPECT_NE(why.find("ACL"), AnsiString::npos) << why;
    }
  }
}

}  // namespace

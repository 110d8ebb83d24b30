// The check kinds the check list file knows: the name each is stored under
// (compared exactly, spelling included), the id of its own block and the
// version written. The file-existence and the ini-entry check share block
// id 2; the name in front of the block tells them apart.
#pragma once

#include <cstdint>

namespace SetupCheckKinds {

struct Kind {
  const char16_t* name;
  int32_t blockId;
  int32_t blockVersion;
};

inline constexpr Kind kExistsQELDir{u"Pr\u00FCfen ob das QEL-Verzeichis vorhanden ist", 6, 1};
inline constexpr Kind kLink{u"Link zu anderer Liste", 10, 1};
inline constexpr Kind kOrList{u"OR-List", 11, 1};
inline constexpr Kind kIsAdmin{u"Auf Administrator pr\u00FCfen", 5, 1};
inline constexpr Kind kVersDate{u"Datei-Version/Datum vergleichen", 4, 3};
inline constexpr Kind kWriteRights{u"Schreibrecht pr\u00FCfen", 3, 1};
inline constexpr Kind kFileExists{u"Dateiexistenz pr\u00FCfen", 2, 1};
inline constexpr Kind kIniEntryExists{u"Ini-Eintrag-Existenz pr\u00FCfen", 2, 1};

// The order in which the start-up registers the prototypes.
inline constexpr Kind kRegistrationOrder[] = {kExistsQELDir, kLink,         kOrList,     kIsAdmin,
                                              kVersDate,     kWriteRights, kFileExists, kIniEntryExists};

}  // namespace SetupCheckKinds

// The tenants of the installation as the address root table lists them:
// the field "DBName" of every record of "DBNRDATA.DAT", opened in the
// address folder of the current name server (folder kind TAPAdrRoot), from
// the first record to the last, as stored (blank names included). Shared by
// the installer support library and the patcher, which each decide what a
// failure or a blank name means to them.
#pragma once

#include <vector>

#include "core/text/text.h"

// The table's file name in the address folder.
inline constexpr char16_t kAdrRootTableName[] = u"DBNRDATA.DAT";

// Opens the table through the dataset layer (its default database: the
// connection is made on demand and left as it is), reads every record and
// closes the table again. Raises what the layer raises when the table or its
// header cannot be opened, the field is missing or a read fails; nothing is
// answered then.
std::vector<String> ReadAdrRootTenants();

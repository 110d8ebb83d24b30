// Folder listings of FTP servers, as the FTP source reads them.
//
// Machine listings (MLSD, RFC 3659), one entry a line:
//
//   type=file;size=1234;modify=20240501120000; X.ZIP
//
// facts separated by ";" (names without regard to case), one blank, then the
// name. "type" is file, dir, cdir or pdir (the last two, the folder itself
// and its parent, are skipped; other types count as files); "size" is bytes;
// "modify" is YYYYMMDDHHMMSS with optional fractions, in UTC.
//
// Unix listings (LIST), one entry a line, "total <n>" lines skipped:
//
//   drwxr-xr-x   3 owner    group        4096 Dec 13 14:44 Setup
//   -rw-r--r--   1 owner    group      123456 Jan  5  2023 x.Zip
//   lrwxrwxrwx   1 owner    group           7 Jan  5  2023 link -> target
//
// a permission field of ten characters, then the fields up to the size, which
// is the field before the month; the name is everything after the time or
// year field ("-> target" of a link removed). A time without a year means the
// latest such date not more than a day in the future.
//
// DOS listings (LIST of Windows servers):
//
//   05-01-24  12:00PM       <DIR>          Setup
//   05-01-24  12:00PM               123456 x.Zip
//
// Empty lines are skipped. Any other line makes the listing unreadable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/DateUtils.h"

struct TFtpListItem {
  std::string name;  // as sent (bytes of the server's encoding)
  bool directory = false;
  int64_t size = 0;
  TDateTime date = 0;
};

// Parses a listing. False with the first line that is none of the forms in
// *badLine. `now` (local date-time) places the dates without a year.
bool ParseFtpListing(const std::string& text, bool machineListing, TDateTime now, std::vector<TFtpListItem>* items,
                     std::string* badLine);

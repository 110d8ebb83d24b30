/*
 * Keeps each registry hive as a text file of bracketed key lines and name=typed value lines, and
 * loads the whole file into a Hive for every call. Queries read through ReadWholeFile without a
 * lock. Every change goes through Update, which makes the hive's folders, takes the file's update
 * lock, removes temporary files left by killed writers, reloads the hive, applies a change
 * callback and writes the serialized hive with ReplaceFileAtomically. Keys and value names match
 * case-insensitively through their folded UTF-16 form, while the spelling stored in the hive is
 * what gets written. Setters and deleters check first without writing where they can, then check
 * again inside Update, because the hive may change before the lock is taken.
 */
#include "platform/win/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/win/profile_file.h"
#include "platform/root.h"
#include "platform/unicode_case.h"
#include "platform/utf8.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// ---- names ---------------------------------------------------------------

// The comparison form of a name: UTF-16, each unit upper-cased with the
// simple mapping.
std::u16string Fold(const std::string& utf8) {
  // Find and FindValue compare through this form, so "software" and "SOFTWARE" match; each UTF-16
  // unit is mapped on its own, never to several characters.
  std::u16string out = Utf8ToUtf16(utf8);
  for (char16_t& c : out) c = SimpleUpperCase(c);
  return out;
}

// "\a\\b\" -> "a\b": the components of a key path joined by one backslash.
std::string NormalizeKey(const std::string& key) {
  // Empty components are dropped: for "\a\\b\" the pieces before the first backslash, between the
  // two middle ones and after the last are empty, so only "a" and "b" remain; an all-backslash key
  // gives "", the root.
  std::string out;
  size_t i = 0;
  while (i < key.size()) {
    size_t end = key.find('\\', i);
    if (end == std::string::npos) end = key.size();
    if (end > i) {
      if (!out.empty()) out += '\\';
      out.append(key, i, end - i);
    }
    i = end + 1;
  }
  return out;
}

// "A\B\C" gives "A\B", and a single component gives "", the root's path, so Create's recursion
// ends at the root.
std::string ParentOf(const std::string& key) {
  size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string LastComponent(const std::string& key) {
  size_t slash = key.rfind('\\');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// ---- escaping ------------------------------------------------------------

std::string Escape(const std::string& text, const char* extra) {
  // Writes each control character, DEL, '%' and every character of `extra` as %XX in upper-case
  // hex, so a line break never splits an entry; a tab becomes %09 and '%' becomes %25. Bytes from
  // 0x80 up pass through unchanged.
  std::string out;
  for (unsigned char c : text) {
    bool special = c < 0x20 || c == 0x7F || c == '%';
    for (const char* e = extra; *e != '\0' && !special; ++e) special = c == static_cast<unsigned char>(*e);
    if (special) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// -1 marks a character that is not a hex digit; Unescape and the dword reader then refuse the
// whole file.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Escape; any character other than '%' is taken as it stands.
bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // A '%' needs two more characters: for "a%4" (size 3), i=1 and 1+2 >= 3, so the text is
    // refused instead of being read past its end.
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// ---- the hive in memory --------------------------------------------------

struct Value {
  std::string name;  // as first written; "" = default value
  RegValue data;
};

// `folded` holds Fold(path), so Find folds only the path it is asked for, not every key.
struct Key {
  std::string path;  // normalized, as first written; "" = hive root
  std::u16string folded;
  std::vector<Value> values;
};

// Keys sit in one flat list with the root "" first. Create appends a missing parent before its
// child, Serialize writes keys in list order, and Parse reads them back in that order.
struct Hive {
  std::vector<Key> keys;  // parents before children

  Key* Find(const std::string& path) {
    std::u16string f = Fold(path);
    for (Key& k : keys)
      if (k.folded == f) return &k;
    return nullptr;
  }

  // Creates the key and its missing parents; answers the key.
  Key* Create(const std::string& path) {
    // An existing key is returned whatever spelling `path` uses; otherwise its parents are made
    // first by recursion down to the root.
    if (Key* k = Find(path)) return k;
    if (!path.empty()) Create(ParentOf(path));
    // Keep the parent's spelling for the part that exists.
    std::string spelled = path;
    // The parent exists after the recursive call. With "Software" stored, Create("SOFTWARE\Tools")
    // stores "Software\Tools": the parent's spelling plus the last component as given.
    if (!path.empty()) {
      Key* parent = Find(ParentOf(path));
      spelled = parent->path.empty() ? LastComponent(path) : parent->path + "\\" + LastComponent(path);
    }
    keys.push_back(Key{spelled, Fold(spelled), {}});
    return &keys.back();
  }

  // With folded "A\B", both "A\B" and "A\B\C" match but "A\BC" does not, because the character
  // after the prefix must be a backslash. An empty `folded` (the root) matches every key.
  bool IsBelowOrSame(const Key& k, const std::u16string& folded) const {
    if (folded.empty()) return true;
    return k.folded == folded ||
           (k.folded.size() > folded.size() && k.folded.compare(0, folded.size(), folded) == 0 &&
            k.folded[folded.size()] == u'\\');
  }
};

// The default value's empty name matches only another empty name.
Value* FindValue(Key& key, const std::string& name) {
  std::u16string f = Fold(name);
  for (Value& v : key.values)
    if (Fold(v.name) == f) return &v;
  return nullptr;
}

// The keys a hive has when its file is missing; the root is made first, and the classes root gets
// nothing more.
void AddDefaultKeys(RegHive which, Hive* hive) {
  hive->Create("");
  switch (which) {
    case RegHive::kCurrentUser:
      hive->Create("Software");
      hive->Create("Environment");
      break;
    case RegHive::kLocalMachine:
      hive->Create("SOFTWARE");
      hive->Create("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
      break;
    case RegHive::kClassesRoot:
      break;
  }
}

// Lines split on LF, and a trailing CR is dropped. A '[' line selects the key, creating it if
// needed; any other line must be @ or a quoted name, then '=', then "sz:" with escaped text or
// "dword:" with eight hex digits. Any other shape fails the whole parse, which Load reports as a
// corrupt registry.
bool Parse(const std::string& text, Hive* hive) {
  hive->keys.clear();
  hive->Create("");
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return false;
      std::string path;
      if (!Unescape(line.substr(1, line.size() - 2), &path)) return false;
      current = hive->Create(NormalizeKey(path));
      continue;
    }
    if (current == nullptr) return false;
    std::string name;
    size_t rest;
    if (line[0] == '@') {
      rest = 1;
    } else if (line[0] == '"') {
      // The name ends at the first '"' after the opening one, which is why Serialize escapes '"'
      // in names.
      size_t close = line.find('"', 1);
      if (close == std::string::npos) return false;
      if (!Unescape(line.substr(1, close - 1), &name)) return false;
      rest = close + 1;
    } else {
      return false;
    }
    if (rest >= line.size() || line[rest] != '=') return false;
    std::string typed = line.substr(rest + 1);
    Value value;
    value.name = name;
    if (typed.compare(0, 3, "sz:") == 0) {
      value.data.type = kRegSz;
      if (!Unescape(typed.substr(3), &value.data.text)) return false;
    } else if (typed.compare(0, 6, "dword:") == 0 && typed.size() == 14) {
      value.data.type = kRegDword;
      uint32_t n = 0;
      for (size_t i = 6; i < typed.size(); ++i) {
        int d = HexDigit(typed[i]);
        if (d < 0) return false;
        n = n * 16 + static_cast<uint32_t>(d);
      }
      value.data.dword = n;
    } else {
      return false;
    }
    if (Value* old = FindValue(*current, name)) *old = value;  // a later duplicate replaces
    else current->values.push_back(value);
  }
  return true;
}

// Writes what Parse reads: a header starting with ';', which Parse skips, then each key with its
// values. Key paths also escape ']', and names also escape '"'.
std::string Serialize(RegHive which, const Hive& hive) {
  std::string out = std::string("; Qelmont registry hive ") + RegistryHiveName(which) +
                    " (format 1, UTF-8, LF or CR LF)\n";
  for (const Key& k : hive.keys) {
    out += "[" + Escape(k.path, "]") + "]\n";
    for (const Value& v : k.values) {
      // The empty name is written as @, so the default value survives a round trip.
      out += v.name.empty() ? std::string("@") : "\"" + Escape(v.name, "\"") + "\"";
      if (v.data.type == kRegDword) {
        char hex[16];
        // The value 26 is written as 0000001a, eight digits, the exact length Parse demands.
        std::snprintf(hex, sizeof hex, "%08x", v.data.dword);
        out += std::string("=dword:") + hex + "\n";
      } else {
        out += "=sz:" + Escape(v.data.text, "") + "\n";
      }
    }
  }
  return out;
}

// A missing file is not an error: it loads as the default keys, so reads see them and the first
// write creates the file. An unreadable file keeps ReadWholeFile's error, and text that Parse
// refuses sets kErrorRegistryCorrupt.
bool Load(RegHive which, Hive* hive) {
  if (!CheckRootFolder(RegistryHiveRoot(which))) return false;
  std::string bytes;
  switch (ReadWholeFile(RegistryHivePath(which), &bytes)) {
    case WholeFileRead::kMissing:
      hive->keys.clear();
      AddDefaultKeys(which, hive);
      return true;
    case WholeFileRead::kFailed:
      return false;
    case WholeFileRead::kOk:
      break;
  }
  if (!Parse(bytes, hive)) {
    SetLastError(kErrorRegistryCorrupt);
    return false;
  }
  return true;
}

// Makes the folder and its parents: private to the user for the user's own
// hive, readable by every user (and the group's where the umask allows) for
// the machine's.
bool MakeFolders(const std::string& path, mode_t mode) {
  // Makes each prefix that ends before a '/' and then the whole path: for "/a/b" it tries "/a" and
  // then "/a/b". Starting at 1 skips the empty prefix before the leading '/'. The umask still
  // applies to `mode`.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    // EEXIST is accepted whatever holds the name, so the stat below checks that the final path
    // really is a folder.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  return true;
}

// Read-modify-write of one hive under its update lock. `change` answers
// false (with the last error set) to fail without writing.
bool Update(RegHive which, const std::function<bool(Hive&)>& change) {
  // The order matters. The folders must exist before a lock file can be made beside the hive. The
  // lock must be held before leftover temporary files are removed. The hive is loaded only under
  // the lock, so another writer's change is never overwritten with stale content.
  const std::string path = RegistryHivePath(which);
  if (!CheckRootFolder(RegistryHiveRoot(which))) return false;
  if (!MakeFolders(path.substr(0, path.rfind('/')), which == RegHive::kCurrentUser ? 0700 : 0775)) return false;
  if (!CheckRootFolder(RegistryHiveRoot(which))) return false;  // made by somebody else meanwhile
  FileUpdateLock lock;
  if (!lock.Acquire(path, kUpdateLockTimeoutMs)) return false;
  RemoveLeftTemporaryFiles(path);  // a writer that was killed left them
  Hive hive;
  if (!Load(which, &hive)) return false;
  if (!change(hive)) return false;
  // On any failure the old hive file stays as it was; the lock is released when `lock` leaves
  // scope, on every return.
  return ReplaceFileAtomically(path, Serialize(which, hive));
}

// A NUL inside a key, a name or a text value is refused before anything is loaded.
bool CheckName(const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return true;
}

// With create_key false, a missing key fails with kErrorFileNotFound and nothing is written. An
// existing value gets the new data but keeps its stored name spelling.
bool SetValue(RegHive which, const std::string& key, const std::string& name, const RegValue& data,
              bool create_key) {
  if (!CheckName(key) || !CheckName(name)) return false;
  const std::string path = NormalizeKey(key);
  return Update(which, [&](Hive& hive) {
    Key* k = create_key ? hive.Create(path) : hive.Find(path);
    if (k == nullptr) {
      SetLastError(kErrorFileNotFound);
      return false;
    }
    if (Value* v = FindValue(*k, name)) v->data = data;
    else k->values.push_back(Value{name, data});
    return true;
  });
}

}  // namespace

const char* RegistryHiveName(RegHive hive) {
  switch (hive) {
    case RegHive::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegHive::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegHive::kLocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  // Reached only for a value outside the three cases.
  return "HKEY_CURRENT_USER";
}

std::string RegistryHiveRoot(RegHive hive) {
  return hive == RegHive::kCurrentUser ? UserRoot() : PlatformRoot();
}

// For the machine hive this is PlatformRoot() + "/registry/HKEY_LOCAL_MACHINE.reg", which is also
// the path whose lock Update takes.
std::string RegistryHivePath(RegHive hive) {
  return RegistryHiveRoot(hive) + "/registry/" + RegistryHiveName(hive) + ".reg";
}

bool RegKeyExists(RegHive which, const std::string& key) {
  Hive hive;
  if (!Load(which, &hive)) return false;
  if (hive.Find(NormalizeKey(key)) == nullptr) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  return true;
}

// The first check needs only a readable hive, so creating a key that already exists succeeds even
// where the hive cannot be written. Create inside Update finds a key that another writer made in
// the meantime.
bool RegCreateKey(RegHive which, const std::string& key) {
  if (!CheckName(key)) return false;
  const std::string path = NormalizeKey(key);
  {
    Hive hive;  // an existing key needs no write (and no writable hive)
    if (Load(which, &hive) && hive.Find(path) != nullptr) return true;
  }
  return Update(which, [&](Hive& hive) {
    hive.Create(path);
    return true;
  });
}

// A missing key and a missing value both set kErrorFileNotFound.
bool RegQueryValue(RegHive which, const std::string& key, const std::string& name, RegValue* value) {
  Hive hive;
  if (!Load(which, &hive)) return false;
  Key* k = hive.Find(NormalizeKey(key));
  Value* v = k == nullptr ? nullptr : FindValue(*k, name);
  if (v == nullptr) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  *value = v->data;
  return true;
}

bool RegQueryString(RegHive which, const std::string& key, const std::string& name, std::string* text) {
  RegValue value;
  if (!RegQueryValue(which, key, name, &value)) return false;
  // A value of the other type fails with kErrorInvalidData and is not converted.
  if (value.type != kRegSz) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  *text = value.text;
  return true;
}

bool RegQueryDword(RegHive which, const std::string& key, const std::string& name, uint32_t* number) {
  RegValue value;
  if (!RegQueryValue(which, key, name, &value)) return false;
  if (value.type != kRegDword) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  *number = value.dword;
  return true;
}

bool RegSetString(RegHive which, const std::string& key, const std::string& name, const std::string& text,
                  bool create_key) {
  if (!CheckName(text)) return false;
  RegValue data;
  data.type = kRegSz;
  data.text = text;
  return SetValue(which, key, name, data, create_key);
}

bool RegSetDword(RegHive which, const std::string& key, const std::string& name, uint32_t number,
                 bool create_key) {
  RegValue data;
  data.type = kRegDword;
  data.dword = number;
  return SetValue(which, key, name, data, create_key);
}

bool RegDeleteValue(RegHive which, const std::string& key, const std::string& name) {
  const std::string path = NormalizeKey(key);
  {
    Hive hive;  // deleting what is not there fails without a write
    if (!Load(which, &hive)) return false;
    Key* k = hive.Find(path);
    if (k == nullptr || FindValue(*k, name) == nullptr) {
      SetLastError(kErrorFileNotFound);
      return false;
    }
  }
  // The check above ran without the lock, so the search is repeated here. If another writer
  // removed the value meanwhile, the change fails and nothing is written.
  return Update(which, [&](Hive& hive) {
    Key* k = hive.Find(path);
    if (k != nullptr) {
      std::u16string f = Fold(name);
      for (size_t i = 0; i < k->values.size(); ++i) {
        if (Fold(k->values[i].name) == f) {
          k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
          return true;
        }
      }
    }
    SetLastError(kErrorFileNotFound);
    return false;
  });
}

bool RegDeleteKey(RegHive which, const std::string& key) {
  const std::string path = NormalizeKey(key);
  // A key that normalizes to "" (empty or all backslashes) names the root, which is refused.
  if (path.empty()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (!RegKeyExists(which, path)) return false;
  return Update(which, [&](Hive& hive) {
    std::u16string f = Fold(path);
    size_t before = hive.keys.size();
    // Removes the key and its whole subtree while keeping the order of the rest. If the key is
    // already gone, nothing is erased and nothing is written.
    std::erase_if(hive.keys, [&](const Key& k) { return hive.IsBelowOrSame(k, f); });
    if (hive.keys.size() == before) {
      SetLastError(kErrorFileNotFound);
      return false;
    }
    return true;
  });
}

bool RegEnumKeys(RegHive which, const std::string& key, std::vector<std::string>* names) {
  names->clear();
  Hive hive;
  if (!Load(which, &hive)) return false;
  Key* parent = hive.Find(NormalizeKey(key));
  if (parent == nullptr) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  for (const Key& k : hive.keys) {
    // Lists direct children only: "A\B\C" is not listed under "A". The root is skipped because it
    // has no parent. Names keep the hive's stored order and spelling.
    if (k.path.empty() || Fold(ParentOf(k.path)) != parent->folded) continue;
    names->push_back(LastComponent(k.path));
  }
  return true;
}

bool RegEnumValues(RegHive which, const std::string& key, std::vector<std::string>* names) {
  names->clear();
  Hive hive;
  if (!Load(which, &hive)) return false;
  Key* k = hive.Find(NormalizeKey(key));
  if (k == nullptr) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  // The default value is listed as "".
  for (const Value& v : k->values) names->push_back(v.name);
  return true;
}

}  // namespace platform

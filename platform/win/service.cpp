/*
 * Maps service control onto systemd units driven through systemctl. Every public function first
 * turns the service name into a unit name with ServiceUnitName; QueryServiceState, StartService
 * and StopService then run systemctl through RunSystemctl, which reports a nonzero exit code as a
 * generic failure. CreateService checks and resolves the program path, refuses any unit systemd
 * already knows, creates the unit file exclusively, then reloads and enables it, and removes the
 * file again when either systemctl run fails. The unit folder and the systemctl program come from
 * the environment on each call.
 */
#include "platform/win/service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/env.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/win/registry.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// Limit for one systemctl run, passed to the process layer.
constexpr uint32_t kSystemctlTimeoutMs = 30000;
// Compared with the whole unit name, ".service" included.
constexpr size_t kMaxUnitName = 255;

// An unset variable and an empty one both give the fallback.
std::string SettingOr(const char* name, const char* fallback) {
  const std::string value = EnvironmentValue(name);
  return value.empty() ? std::string(fallback) : value;
}

// Bytes ServiceUnitName keeps as they are; every other byte becomes "\xNN". The leading-"." rule
// is applied by the caller.
bool IsUnitNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
         c == '.';
}

// Runs systemctl with the arguments; true when it ran and answered 0. The
// output goes to *output when asked for.
bool RunSystemctl(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::string text;
  uint32_t exit_code = 0;
  // When the process cannot be run, the process layer's error stays as the last error.
  if (!RunProcessForOutput(SystemctlProgram(), arguments, kSystemctlTimeoutMs, &text, &exit_code)) return false;
  // A nonzero exit discards the output and gives a generic failure, so callers cannot tell exit
  // codes apart.
  if (exit_code != 0) {
    SetLastError(kErrorGenFailure);
    return false;
  }
  // *output is written only on success.
  if (output != nullptr) *output = text;
  return true;
}

// The value of "key=value" in systemctl's show output ("" when missing).
std::string ShowValue(const std::string& output, const std::string& key) {
  // Goes line by line and returns the rest of the first line starting with key followed by "=".
  // For "LoadState=loaded\nActiveState=active\n" and key "ActiveState" the result is "active". A
  // missing key and an empty value both give "".
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(pos, end - pos);
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    pos = end + 1;
  }
  return std::string();
}

// Whether a Windows or native path is absolute: "X:\...", "\\server\...",
// "\..." or "/...".
bool IsAbsolutePathText(const std::string& path) {
  // "C:\QEL\SRV.EXE" and "\\srv\share" are absolute. "C:SRV.EXE" is not, because its third
  // character is no separator. Neither is "SRV.EXE".
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  const unsigned char d = static_cast<unsigned char>(path[0]);
  const bool letter = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z');
  return letter && path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Only ASCII control bytes and DEL count, so UTF-8 bytes of 0x80 and above pass.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// ExecStart's word: the path in double quotes, nothing expanded in it.
std::string QuotedExecPath(const std::string& native) {
  // The three conditions exclude each other, so a character gets at most one prefix: "/opt/a$b%c"
  // becomes "/opt/a$$b%%c" in double quotes.
  std::string out = "\"";
  for (char c : native) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

// A control byte becomes a blank so the Description stays on one line of the unit file, and "%" is
// doubled so systemd expands nothing.
std::string DescriptionText(const std::string& service) {
  std::string out;
  for (char c : service) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) out += ' ';
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

// Writes the file only when it does not exist yet (1073 when it does).
bool WriteNewFile(const std::string& path, const std::string& text) {
  // O_EXCL makes the existence check and the creation one step, so an existing unit file is never
  // replaced, even when two processes race.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // With O_CREAT a missing entry can only be the folder.
    SetLastError(errno == EEXIST   ? kErrorServiceExists
                 : errno == ENOENT ? kErrorPathNotFound
                                   : MapErrno(errno));
    return false;
  }
  size_t done = 0;
  // Loops over partial writes and retries EINTR. A write of 0 bytes counts as a failure.
  while (done < text.size()) {
    const ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // The error is taken before close and unlink can change errno. The partial file is removed
      // so a retry is not refused as existing.
      const uint32_t error = MapErrno(errno);
      close(fd);
      unlink(path.c_str());
      SetLastError(error);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  // A failing close also removes the file, since its content may not have reached the disk.
  if (close(fd) != 0) {
    const uint32_t error = MapErrno(errno);
    unlink(path.c_str());
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

std::string ServiceUnitFolder() { return SettingOr("QEL_SYSTEMD_UNIT_DIR", "/etc/systemd/system"); }

std::string SystemctlProgram() { return SettingOr("QEL_SYSTEMCTL", "/bin/systemctl"); }

// "My Svc" becomes "My\x20Svc.service", and ".x" becomes "\x2ex.service". Every escaped byte costs
// 4 bytes, so 61 bytes that all need escaping give 244 + 8 = 252 and pass, while 62 give 256 and
// fail.
bool ServiceUnitName(const std::string& service, std::string* unit) {
  static const char kHex[] = "0123456789abcdef";
  unit->clear();
  if (service.empty() || service.find_first_of("\\/") != std::string::npos) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  std::string name;
  for (size_t i = 0; i < service.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(service[i]);
    if (IsUnitNameByte(c) && !(i == 0 && c == '.')) {
      name += static_cast<char>(c);
    } else {
      name += "\\x";
      name += kHex[c >> 4];
      name += kHex[c & 0xF];
    }
  }
  name += ".service";
  if (name.size() > kMaxUnitName) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  *unit = name;
  return true;
}

// Description and ExecStart go through DescriptionText and QuotedExecPath, so neither can add
// lines or expansions to the unit file.
std::string ServiceUnitFileText(const std::string& service, const std::string& native_program) {
  return "[Unit]\nDescription=" + DescriptionText(service) + "\n\n[Service]\nExecStart=" +
         QuotedExecPath(native_program) + "\n\n[Install]\nWantedBy=multi-user.target\n";
}

bool QueryServiceState(const std::string& service, uint32_t* state) {
  *state = 0;
  std::string unit, output;
  if (!ServiceUnitName(service, &unit)) return false;
  if (!RunSystemctl({"show", "-p", "LoadState,ActiveState", unit}, &output)) return false;
  const std::string load = ShowValue(output, "LoadState");
  const std::string active = ShowValue(output, "ActiveState");
  // Checked before ActiveState: a unit that is not found fails with 1060 whatever its ActiveState
  // says.
  if (load == "not-found") {
    SetLastError(kErrorServiceDoesNotExist);
    return false;
  }
  if (active == "active" || active == "reloading") *state = kServiceRunning;
  else if (active == "activating") *state = kServiceStartPending;
  else if (active == "deactivating") *state = kServiceStopPending;
  else if (active == "inactive" || active == "failed") *state = kServiceStopped;
  // An empty LoadState means the answer could not be parsed, and a state of 0 means an unmapped
  // ActiveState such as "maintenance". Both are failures.
  if (load.empty() || *state == 0) {
    SetLastError(kErrorGenFailure);
    return false;
  }
  return true;
}

bool StartService(const std::string& service) {
  std::string unit;
  // With --no-block systemctl returns once the job is queued, so true means the request was
  // accepted, not that the state was reached.
  return ServiceUnitName(service, &unit) && RunSystemctl({"--no-block", "start", unit});
}

bool StopService(const std::string& service) {
  std::string unit;
  return ServiceUnitName(service, &unit) && RunSystemctl({"--no-block", "stop", unit});
}

bool CreateService(const std::string& service, const std::string& program) {
  std::string unit, native;
  if (!ServiceUnitName(service, &unit)) return false;
  if (!IsAbsolutePathText(program) || HasControlCharacter(program)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // The mapped and resolved path goes into the unit file, so it must again be absolute, native and
  // free of control characters.
  if (!ResolvePath(MapModulePath(program), &native)) return false;
  if (native.empty() || native[0] != '/' || HasControlCharacter(native)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }

  // A unit of that name that systemd knows (from any folder) is not shadowed.
  uint32_t state = 0;
  if (QueryServiceState(service, &state)) {
    SetLastError(kErrorServiceExists);
    return false;
  }
  if (GetLastError() != kErrorServiceDoesNotExist) return false;

  const std::string file = ServiceUnitFolder() + "/" + unit;
  if (!WriteNewFile(file, ServiceUnitFileText(service, native))) return false;
  if (!RunSystemctl({"daemon-reload"}) || !RunSystemctl({"enable", unit})) {
    // The systemctl error is saved so that unlink cannot replace it.
    const uint32_t error = GetLastError();
    unlink(file.c_str());
    SetLastError(error);
    return false;
  }
  // The result is ignored: the service is installed whether or not the key could be made.
  RegCreateKey(RegHive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\" + service);
  return true;
}

}  // namespace platform

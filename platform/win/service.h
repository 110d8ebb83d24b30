// Services (the Windows service control manager) as systemd units.
//
// The system installs some of its programs as services of the machine that
// holds the data, starts and stops them and asks for their state. Here a
// service is the systemd unit "<escaped name>.service", handled through
// systemctl:
//
//   Windows                          here
//   CreateService (own process,      the unit file "<unit folder>/<unit>",
//     automatic start, LocalSystem)    then "systemctl daemon-reload" and
//                                      "systemctl enable <unit>"; the key
//                                      "SYSTEM\CurrentControlSet\Services"
//                                      "\<name>" of the local machine is
//                                      made as Windows makes it
//   QueryServiceStatus               "systemctl show -p LoadState,ActiveState
//                                      <unit>"
//   StartService, ControlService     "systemctl --no-block start <unit>",
//     (SERVICE_CONTROL_STOP)           "systemctl --no-block stop <unit>":
//                                      both only ask; the caller polls
//
// The unit file (no User=: the service runs as root, as LocalSystem does):
//
//   [Unit]
//   Description=<service name>
//
//   [Service]
//   ExecStart="<absolute native path of the program>"
//
//   [Install]
//   WantedBy=multi-user.target
//
// The unit name is the service name (UTF-8) escaped as systemd escapes
// names: every byte but letters, digits, ":", "_" and "." becomes "\xNN"
// (lower-case hexadecimal), and so does a leading "."; so no name reaches
// systemctl as an option. A name that is empty, holds "\" or "/" (Windows
// refuses both), or makes a unit name longer than 255 bytes fails with 123.
// Unit files are native paths (the escaped name holds "\").
//
// The program is given as a Windows or native path; it must be absolute (a
// drive, a UNC or a rooted path), its file name is mapped like every
// program's (platform/module.h: "QELSRV.EXE" -> "QELSRV") and the path
// resolved (platform/path.h). In ExecStart it stands in double quotes with
// "\" and the double quote escaped by "\", "%" written "%%" and "$" written
// "$$", so systemd takes it as one word and expands nothing in it. A path
// holding a control character fails with 87; in the Description a control
// character becomes a blank and "%" is written "%%".
//
// Settings (environment variables, read at each call):
//   QEL_SYSTEMD_UNIT_DIR  the unit folder, default "/etc/systemd/system"
//   QEL_SYSTEMCTL         the systemctl program, default "/bin/systemctl"
// systemctl is run by the process layer (platform/process.h), never through
// a shell, and each run is given up after 30 s of the scaled clock.
//
// States (the Windows dwCurrentState numbers) from LoadState and ActiveState:
//   LoadState "not-found"                 no service (error 1060)
//   ActiveState "active", "reloading"     4 running
//   ActiveState "activating"              2 start pending
//   ActiveState "deactivating"            3 stop pending
//   ActiveState "inactive", "failed"      1 stopped
// Any other answer, or a systemctl that fails, is a failed query (31).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kServiceStopped = 1;
constexpr uint32_t kServiceStartPending = 2;
constexpr uint32_t kServiceStopPending = 3;
constexpr uint32_t kServiceRunning = 4;
constexpr uint32_t kServiceContinuePending = 5;
constexpr uint32_t kServicePausePending = 6;
constexpr uint32_t kServicePaused = 7;

constexpr uint32_t kErrorServiceDoesNotExist = 1060;
constexpr uint32_t kErrorServiceExists = 1073;

// The settings above.
std::string ServiceUnitFolder();
std::string SystemctlProgram();

// The unit name of a service ("My Svc" -> "My\x20Svc.service"); false (123)
// for a name that cannot be one (see above).
bool ServiceUnitName(const std::string& service, std::string* unit);

// The unit file's text for a service whose program has this absolute native
// path (already resolved; for the tests' golden files).
std::string ServiceUnitFileText(const std::string& service, const std::string& native_program);

// The service's state (1 to 4). False with 1060 when there is no such
// service, with 123 for a name that cannot be one, else with the failure of
// the query (31, or the process layer's error).
bool QueryServiceState(const std::string& service, uint32_t* state);

// Asks systemd to start or stop the service, without waiting for it. False
// when systemctl cannot be run or answers a failure (31).
bool StartService(const std::string& service);
bool StopService(const std::string& service);

// Installs the service (see above): false with 123 (name), 87 (program path
// not absolute, or holding a control character), 1073 when a unit of that
// name is known to systemd or its file exists (it is never overwritten), or
// the failure of writing the file or of systemctl. A unit file written
// before systemctl failed is removed again. The registry key is made after
// the service was installed; when that fails the installation stands.
bool CreateService(const std::string& service, const std::string& program);

}  // namespace platform

/*
 * Keeps one record per process, guarded by a single mutex, of what was already reported.
 * ReportRefusedObject shows a refusal through the engine's message routine the first time its text
 * is seen and only logs it after that. ReportObjectsInFallBack speaks once. FreeObjectReports
 * resets both records, so a later report counts as first again.
 */
#include "engine/locking/ObjectRefusals.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "platform/ipc/named_object.h"
#include "platform/ipc/object_folder.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.lockobject"); }

// A mutex has nothing to destroy; the set is made on first use and freed by
// FreeObjectReports only.
std::mutex g_mutex;
std::set<std::string>* g_reported = nullptr;
bool g_fall_back_reported = false;

// Whether the refusal is new to this process (and noted now).
bool FirstTime(const std::string& refusal) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The set is made here rather than at load, so a report after FreeObjectReports starts a fresh
  // set and shows each refusal again.
  if (g_reported == nullptr) g_reported = new std::set<std::string>();
  // The key is the refusal text itself: insert's second is true only for a text not yet in the
  // set, so two refusals whose texts differ are each shown once.
  return g_reported->insert(refusal).second;
}

}  // namespace

bool ReportRefusedObject(const char* place) {
  const std::string refusal = platform::ObjectRefusal();
  // An empty text means this thread's last open refused nothing: answer false and leave the set
  // untouched.
  if (refusal.empty()) return false;
  if (FirstTime(refusal)) ShowError(Log(), Utf8ToAnsi(refusal), place);
  else Log()->error(Utf8ToAnsi(refusal));
  return true;
}

void ReportObjectsInFallBack() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // exchange sets the flag and returns its old value under the lock, so only one caller ever
    // gets past. The text is built and printed outside the lock.
    if (std::exchange(g_fall_back_reported, true)) return;
  }
  const std::string folder = platform::ObjectFolderName();
  const std::string text =
      "Objektordner " + folder + " fehlt: die gemeinsamen Objekte der Datenbank liegen in " +
      platform::FallBackObjectFolder() +
      ", wo RemoveIPC und andere Benutzer sie erreichen. Abhilfe (als root, siehe docs/ADMIN.md, "
      "„Installing the programs“): echo 'd " +
      folder + " 2770 root qelmont -' > /etc/tmpfiles.d/qelmont.conf && systemd-tmpfiles --create "
      "/etc/tmpfiles.d/qelmont.conf, dann alle Programme neu starten.";
  std::fprintf(stderr, "VORNIX32: %s\n", text.c_str());
  Log()->warn(Utf8ToAnsi(text));
}

void FreeObjectReports() {
  std::lock_guard<std::mutex> lock(g_mutex);
  delete std::exchange(g_reported, nullptr);
  g_fall_back_reported = false;
}

/*
 * Turns the end state of an uninstall run into a verdict and a JSON result file. DetermineOutcome
 * weighs the walk's end state against the record snapshot to pick an outcome and its reason.
 * SilentExitCode and OutcomeName map that outcome to an exit code and to the name the file uses.
 * FormatUninstallResult serialises an UninstallResult, including a per-action summary and every
 * recorded item, and WriteUninstallResult puts that text on disk atomically. The string constants
 * are the exact reason values the file carries, so editing their text changes the file's contents.
 */
#include "OspreySetup/uninstall_result.h"

#include <stdio.h>

#include "base/file_util.h"
#include "base/json_writer.h"
#include "base/logging.h"

namespace setup {

// These strings are copied unchanged into the result file's "reason" field, so anything reading
// the file matches on this exact text.
const char kFailureGraphNotStarted[] = "graph_not_started";
const char kFailureGraphStopped[] = "graph_stopped";
const char kFailureIncomplete[] = "incomplete";
const char kFailureRelaunch[] = "relaunch_failed";
const char kFailureCopyEnded[] = "copy_ended_without_result";
const char kFailureUnknownInstallType[] = "unknown_install_type";
const char kFailureUnsafeInstallPath[] = "unsafe_install_path";
const char kFailureManifestNotFound[] = "manifest_not_found";
const char kFailureManifestUnreadable[] = "manifest_unreadable";

const char kNotInstalledNotRegistered[] = "not_registered";
const char kNotInstalledDirectoryMissing[] = "install_directory_missing";
const char kNotInstalledManifestMissing[] = "manifest_missing";
const char kNotInstalledVersionMissing[] = "version_missing";

namespace {

// A value outside the enumeration leaves the switch without a match and is written as "unknown".
const char* ItemTypeName(UninstallRecord::ItemType type) {
  switch (type) {
    case UninstallRecord::ITEM_FILE:
      return "file";
    case UninstallRecord::ITEM_DIRECTORY:
      return "directory";
    case UninstallRecord::ITEM_REGISTRY_VALUE:
      return "registry_value";
    case UninstallRecord::ITEM_REGISTRY_KEY:
      return "registry_key";
    case UninstallRecord::ITEM_SHORTCUT:
      return "shortcut";
    case UninstallRecord::ITEM_PIN:
      return "pin";
    case UninstallRecord::ITEM_PROCESS:
      return "process";
    case UninstallRecord::ITEM_MODULE:
      return "module";
    case UninstallRecord::ITEM_UNINSTALLER:
      return "uninstaller";
  }
  return "unknown";
}

// Indexed directly by an item's action value, so the order here must follow the action
// enumeration. Every name also becomes a key in each file's summary.
const char* const kActionNames[] = {
    "removed", "moved", "scheduled", "left", "ended", "unregistered",
    "started",
};
// Bounds both the name lookup in WriteItem and the summary counts. An action at or past this count
// is written as "unknown" and is not counted in the summary.
const size_t kActionCount = sizeof(kActionNames) / sizeof(kActionNames[0]);

// WriteItem never asks for REASON_NONE, because it omits the key instead. Any value outside the
// enumeration reads as "failed".
const char* ReasonName(UninstallRecord::Reason reason) {
  switch (reason) {
    case UninstallRecord::REASON_NONE:
      return "";
    case UninstallRecord::REASON_IN_USE:
      return "in_use";
    case UninstallRecord::REASON_NOT_EMPTY:
      return "not_empty";
    case UninstallRecord::REASON_UNSAFE:
      return "unsafe";
    case UninstallRecord::REASON_ACCESS_DENIED:
      return "access_denied";
    case UninstallRecord::REASON_FAILED:
      return "failed";
  }
  return "failed";
}

// "2024-05-01T09:30:12.345Z"
std::string FormatUtcTime(const SYSTEMTIME& time) {
  // The timestamp is 24 characters, which fits in 32 with its NUL. If a field has more digits than
  // its width, snprintf truncates the text rather than overflowing the buffer.
  char text[32];
  snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ",
           time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
           time.wSecond, time.wMilliseconds);
  return text;
}

// The type, path and action keys always appear. "name" appears only for registry values and
// "process_id" only for processes. moved_to, reason, error and own are written only when
// non-empty, not REASON_NONE, non-zero or true, so a missing key means the default value.
void WriteItem(const UninstallRecord::Item& item, base::JsonWriter* json) {
  json->BeginObject();
  json->Key("type");
  json->String(ItemTypeName(item.type));
  json->Key("path");
  json->String(item.path);
  if (item.type == UninstallRecord::ITEM_REGISTRY_VALUE) {
    json->Key("name");
    json->String(item.name);
  }
  if (item.type == UninstallRecord::ITEM_PROCESS) {
    json->Key("process_id");
    json->Int(item.process_id);
  }
  json->Key("action");
  json->String(item.action < kActionCount ? kActionNames[item.action]
                                          : "unknown");
  if (!item.moved_to.empty()) {
    json->Key("moved_to");
    json->String(item.moved_to);
  }
  if (item.reason != UninstallRecord::REASON_NONE) {
    json->Key("reason");
    json->String(ReasonName(item.reason));
  }
  if (item.error != 0) {
    json->Key("error");
    json->Int(item.error);
  }
  if (item.own) {
    json->Key("own");
    json->Bool(true);
  }
  json->EndObject();
}

}  // namespace

// A default-built WalkEnd has walked false, which DetermineOutcome reports as graph_not_started.
WalkEnd::WalkEnd() : walked(false), result_code(0) {}

// The checks run in a fixed order and the first match wins. A walk that never started, or stopped
// with a non-zero code, fails before the context strings are read. Cancellation takes precedence
// over the install check. need_uninstall must be exactly "true" or "false", so an empty or other
// value fails as incomplete. Example: walked true, code 0, empty check_result, need_uninstall
// "true", no failure reason and one scheduled item gives OUTCOME_REMOVED_RESTART_NEEDED with an
// empty reason.
UninstallOutcome DetermineOutcome(const WalkEnd& walk,
                                  const UninstallRecord::Snapshot& record,
                                  std::string* reason) {
  // The reason is cleared first, so both removed outcomes return with it empty. The reasons copied
  // from the record may themselves be empty.
  reason->clear();
  if (!walk.walked) {
    *reason = kFailureGraphNotStarted;
    return OUTCOME_FAILED;
  }
  if (walk.result_code != 0) {
    *reason = kFailureGraphStopped;
    return OUTCOME_FAILED;
  }
  if (walk.check_result == "ResultCancel") {
    *reason = record.cancel_reason;
    return OUTCOME_CANCELLED;
  }
  if (walk.need_uninstall == "false") {
    *reason = record.not_installed_reason;
    return OUTCOME_NOTHING_INSTALLED;
  }
  if (walk.need_uninstall != "true") {
    *reason = kFailureIncomplete;
    return OUTCOME_FAILED;
  }
  // An install was found, but the removal could not act on it.
  if (!record.failure_reason.empty()) {
    *reason = record.failure_reason;
    return OUTCOME_FAILED;
  }
  return record.HasScheduledItems() ? OUTCOME_REMOVED_RESTART_NEEDED
                                    : OUTCOME_REMOVED;
}

// A run that found nothing installed exits with 0, the same as a run that removed everything. Any
// value outside the enumeration is treated as a failure.
int SilentExitCode(UninstallOutcome outcome) {
  switch (outcome) {
    case OUTCOME_REMOVED:
    case OUTCOME_NOTHING_INSTALLED:
      return kExitRemoved;
    case OUTCOME_REMOVED_RESTART_NEEDED:
      return kExitRestartNeeded;
    case OUTCOME_CANCELLED:
      return kExitCancelled;
    case OUTCOME_FAILED:
      return kExitFailed;
  }
  return kExitFailed;
}

const char* OutcomeName(UninstallOutcome outcome) {
  switch (outcome) {
    case OUTCOME_REMOVED:
      return "removed";
    case OUTCOME_REMOVED_RESTART_NEEDED:
      return "removed_restart_needed";
    case OUTCOME_NOTHING_INSTALLED:
      return "nothing_installed";
    case OUTCOME_CANCELLED:
      return "cancelled";
    case OUTCOME_FAILED:
      return "failed";
  }
  return "failed";
}

// The outcome defaults to OUTCOME_FAILED, so a result written without setting an outcome reads as
// failed. The two SYSTEMTIME fields are value-initialised to zero.
UninstallResult::UninstallResult()
    : started(),
      ended(),
      silent(false),
      outcome(OUTCOME_FAILED),
      exit_code(0),
      has_copy_exit_code(false),
      copy_exit_code(0) {}

UninstallResult::~UninstallResult() {}

std::string FormatUninstallResult(const UninstallResult& result) {
  base::JsonWriter json;
  json.BeginObject();
  json.Key("schema_version");
  json.Int(kUninstallResultSchemaVersion);
  json.Key("program_version");
  json.String(result.program_version);
  json.Key("started");
  json.String(FormatUtcTime(result.started).c_str());
  json.Key("ended");
  json.String(FormatUtcTime(result.ended).c_str());
  json.Key("silent");
  json.Bool(result.silent);
  json.Key("outcome");
  json.String(OutcomeName(result.outcome));
  json.Key("reason");
  // An empty reason is written as JSON null, never as an empty string.
  if (result.reason.empty())
    json.Null();
  else
    json.String(result.reason.c_str());
  json.Key("exit_code");
  json.Int(result.exit_code);
  if (result.has_copy_exit_code) {
    json.Key("copy_exit_code");
    json.Int(result.copy_exit_code);
  }
  json.Key("restart_needed");
  // This value comes from the record, not from the outcome, so it can be true on a failed or
  // cancelled run that scheduled items.
  json.Bool(result.record.HasScheduledItems());

  json.Key("install");
  // When the record found no install, "install" is written as null.
  if (result.record.has_install) {
    json.BeginObject();
    json.Key("directory");
    json.String(result.record.install_directory);
    json.Key("version");
    json.String(result.record.install_version);
    json.EndObject();
  } else {
    json.Null();
  }

  // How many items ended each way, every action named even when none did.
  int counts[kActionCount] = {};
  // Items with an out-of-range action are skipped, so the summary total can be smaller than the
  // number of items listed.
  for (const UninstallRecord::Item& item : result.record.items) {
    if (item.action < kActionCount) ++counts[item.action];
  }
  json.Key("summary");
  json.BeginObject();
  for (size_t i = 0; i < kActionCount; ++i) {
    json.Key(kActionNames[i]);
    json.Int(counts[i]);
  }
  json.EndObject();

  json.Key("items");
  json.BeginArray();
  for (const UninstallRecord::Item& item : result.record.items)
    WriteItem(item, &json);
  json.EndArray();
  json.EndObject();
  return json.text();
}

bool WriteUninstallResult(const base::FilePath& path,
                          const UninstallResult& result) {
  if (base::WriteFileAtomically(path, FormatUninstallResult(result)))
    return true;
  // GetLastError is read straight after the failed write, before the logging call can change it.
  const DWORD error = ::GetLastError();
  LOG(ERROR) << "the result file " << path.value()
             << " could not be written: error " << error;
  return false;
}

}  // namespace setup

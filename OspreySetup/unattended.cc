/*
 * Reads the unattended switches (silent or s, result, wait-client) from a command line, writes
 * them back onto another one, and publishes silent and the wait-client seconds to the setup
 * context, where IsSilentRun and WaitClientSeconds read them back, so publishing must come first.
 * In a silent run MoveStartedInstanceOutOf moves the image of the instance that started this one
 * out of the install directory into the directory this program runs from. It records the outcome
 * in the uninstall record and stores the new path in the context, from which
 * ScheduleMovedStartedInstance later marks that file for deletion after reboot.
 */
#include "OspreySetup/unattended.h"

#include <stdint.h>

#include <windows.h>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/uninstall_record.h"
#include "OspreySetup/util/process/check_process.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace setup {

// AppendUnattendedSwitches always writes this long form, also when only "s" was given.
const char kSilentSwitch[] = "silent";
const char kSilentShortSwitch[] = "s";
const char kResultSwitch[] = "result";
const char kWaitClientSwitch[] = "wait-client";

namespace {

const char kSilentRunKey[] = "SilentRun";
const char kWaitClientSecondsKey[] = "WaitClientSeconds";
// Where MoveStartedInstanceOutOf put the started instance's image.
const char kStartedInstanceMovedToKey[] = "StartedInstanceMovedTo";

// Joins the texts with "; ": "a" then "b" gives "a; b". A null |problems| drops the text.
void AddProblem(std::string* problems, const std::string& problem) {
  if (!problems) return;
  if (!problems->empty()) problems->append("; ");
  problems->append(problem);
}

}  // namespace

UnattendedOptions::UnattendedOptions()
    : silent(false), has_wait_client(false), wait_client_seconds(0) {}

UnattendedOptions ReadUnattendedOptions(const base::CommandLine& command_line,
                                        std::string* problems) {
  UnattendedOptions options;
  options.silent = command_line.HasSwitch(kSilentSwitch) ||
                   command_line.HasSwitch(kSilentShortSwitch);

  // A relative path is made absolute. An empty value, or one that cannot be made absolute, is
  // reported and leaves result_path empty.
  if (command_line.HasSwitch(kResultSwitch)) {
    base::FilePath path(command_line.GetSwitchValueNative(kResultSwitch));
    if (!path.empty() && base::AbsolutePath(&path)) {
      options.result_path = path;
    } else {
      AddProblem(problems, "the result path \"" +
                 base::WideToUTF8(
                     command_line.GetSwitchValueNative(kResultSwitch)) +
                 "\" cannot be used; no result file is written");
    }
  }

  // has_wait_client stays true even for a bad value such as "x" or "-5", which leaves the seconds
  // at 0, so AppendUnattendedSwitches passes "0" on.
  if (command_line.HasSwitch(kWaitClientSwitch)) {
    options.has_wait_client = true;
    const std::string value =
        command_line.GetSwitchValueASCII(kWaitClientSwitch);
    int seconds = 0;
    if (base::StringToInt(value, &seconds) && seconds >= 0) {
      options.wait_client_seconds = seconds;
    } else {
      AddProblem(problems, "wait-client \"" +
                 base::WideToUTF8(
                     command_line.GetSwitchValueNative(kWaitClientSwitch)) +
                 "\" is not a number of seconds; the client is not waited for");
    }
  }
  return options;
}

void AppendUnattendedSwitches(const UnattendedOptions& options,
                              base::CommandLine* command_line) {
  if (options.silent) command_line->AppendSwitch(kSilentSwitch);
  if (!options.result_path.empty())
    command_line->AppendSwitchNative(kResultSwitch,
                                     options.result_path.value());
  if (options.has_wait_client) {
    command_line->AppendSwitchASCII(
        kWaitClientSwitch, base::IntToString(options.wait_client_seconds));
  }
}

// The result path is not published; only the command line carries it.
void PublishUnattendedOptions(const UnattendedOptions& options) {
  SetupContext* context = SetupContext::GetInstance();
  context->SetInt(kSilentRunKey, options.silent ? 1 : 0);
  context->SetInt(kWaitClientSecondsKey, options.wait_client_seconds);
}

// Any nonzero stored value counts as a silent run.
bool IsSilentRun() {
  int32_t silent = 0;
  SetupContext::GetInstance()->GetInt(kSilentRunKey, &silent);
  return silent != 0;
}

int WaitClientSeconds() {
  int32_t seconds = 0;
  SetupContext::GetInstance()->GetInt(kWaitClientSecondsKey, &seconds);
  return seconds;
}

// Each check below returns without adding anything to the uninstall record.
void MoveStartedInstanceOutOf(const base::FilePath& install_dir) {
  if (!IsSilentRun()) return;
  base::FilePath image;
  if (!FindStartingInstance(&image) || !base::ContainsPath(install_dir, image))
    return;
  base::FilePath exe;
  if (!base::PathService::Get(base::FILE_EXE, &exe)) return;
  const base::FilePath copy_dir = exe.DirName();
  // The move is done only when this program runs from an uninstall temp directory, the place the
  // image is moved into.
  if (!IsUninstallTempDir(copy_dir)) return;

  UninstallRecord::Item item;
  item.type = UninstallRecord::ITEM_FILE;
  item.path = image.value();
  item.own = true;
  base::FilePath target;
  bool is_dir = false;
  // A failed target or a directory target leaves the image where it is, recorded as failed.
  if (!MakeRemoveTarget(image, copy_dir, &target, &is_dir) || is_dir) {
    item.action = UninstallRecord::ACTION_LEFT;
    item.reason = UninstallRecord::REASON_FAILED;
  } else if (target.DirName().value() != copy_dir.value()) {
    // Another volume: a running image cannot be copied away.
    item.action = UninstallRecord::ACTION_LEFT;
    item.reason = UninstallRecord::REASON_IN_USE;
    item.error = ERROR_NOT_SAME_DEVICE;
  } else if (!::MoveFileW(image.value().c_str(), target.value().c_str())) {
    // Read at once after MoveFileW, before any other call can change the thread's last error.
    item.error = ::GetLastError();
    item.action = UninstallRecord::ACTION_LEFT;
    item.reason = ReasonForError(item.error);
  } else {
    item.action = UninstallRecord::ACTION_MOVED;
    item.reason = UninstallRecord::REASON_IN_USE;
    item.moved_to = target.value();
    // Set only on success, so ScheduleMovedStartedInstance finds nothing to schedule after a
    // failed or skipped move.
    SetContextWString(kStartedInstanceMovedToKey, target.value());
  }
  if (item.action == UninstallRecord::ACTION_MOVED) {
    LOG(INFO) << "silent run: the waiting uninstaller " << image.value()
              << " is moved out of the install directory to "
              << target.value();
  } else {
    LOG(WARNING) << "silent run: the waiting uninstaller " << image.value()
                 << " cannot be moved out of the install directory: error "
                 << item.error;
  }
  // Every attempt that passed the checks is recorded, moved or left, with the reason and error
  // from above.
  UninstallRecord::GetInstance()->Add(item);
}

void ScheduleMovedStartedInstance() {
  std::wstring moved;
  if (!GetContextWString(kStartedInstanceMovedToKey, &moved) || moved.empty())
    return;
  const base::FilePath path(moved);
  // The record's moved item is settled only when the delete could be scheduled; otherwise it stays
  // as it is.
  if (base::DeleteAfterReboot(path))
    UninstallRecord::GetInstance()->SettleMoved(path, true);
}

}  // namespace setup

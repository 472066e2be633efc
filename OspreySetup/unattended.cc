#include "OspreySetup/unattended.h"

#include <stdint.h>

#include "OspreySetup/setup_context.h"
#include "base/command_line.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace setup {

const char kSilentSwitch[] = "silent";
const char kSilentShortSwitch[] = "s";
const char kResultSwitch[] = "result";
const char kWaitClientSwitch[] = "wait-client";

namespace {

const char kSilentRunKey[] = "SilentRun";
const char kWaitClientSecondsKey[] = "WaitClientSeconds";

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

void PublishUnattendedOptions(const UnattendedOptions& options) {
  SetupContext* context = SetupContext::GetInstance();
  context->SetInt(kSilentRunKey, options.silent ? 1 : 0);
  context->SetInt(kWaitClientSecondsKey, options.wait_client_seconds);
}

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

}  // namespace setup

#include "UninstallCustomAction/task/uninstall_glimmer.h"

#include <windows.h>

#include <string>

#include "OspreySetup/task_factory.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/win/registry.h"

namespace uninstall {

namespace {

const wchar_t kGlimmerAppPathsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Glimmer.exe";
const wchar_t kGlimmerPathValue[] = L"GlimmerPath";
const wchar_t kGlimmerUninstaller[] = L"uninst.exe";
const char kSilentSwitch[] = "/S";

}  // namespace

void UninstallGlimmer::Run(task_object::RuntimeObject* runtime_object) {
  base::win::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kGlimmerAppPathsKey, KEY_READ) !=
      ERROR_SUCCESS) {
    return;
  }
  std::wstring directory;
  if (key.ReadValue(kGlimmerPathValue, &directory) != ERROR_SUCCESS) return;

  // Only below an absolute directory: a relative one would be looked for in
  // the current directory here but searched for elsewhere when started.
  const base::FilePath uninstaller =
      base::FilePath(directory).Append(kGlimmerUninstaller);
  const DWORD attributes = ::GetFileAttributesW(uninstaller.value().c_str());
  if (!base::FilePath(directory).IsAbsolute() ||
      uninstaller.value().size() >= MAX_PATH ||
      attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    LOG(WARNING) << "uninst.exe not exist.";
    return;
  }

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(uninstaller.value());
  command_line.AppendArg(kSilentSwitch);
  // Not waited for; a start that fails is not reported.
  base::LaunchProcess(command_line, base::LaunchOptions(), NULL);
}

REGISTER_TASK_CLASS(UninstallGlimmer)

}  // namespace uninstall

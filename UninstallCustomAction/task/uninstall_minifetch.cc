#include "UninstallCustomAction/task/uninstall_minifetch.h"

#include <objbase.h>
#include <windows.h>

#include <string>

#include "OspreySetup/task_factory.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/win/registry.h"
#include "base/win/scoped_com_initializer.h"

namespace uninstall {

namespace {

const wchar_t kMiniFetchProgId[] = L"LumoMiniFetch.Downloader.1";
const char kPrepareUninstallSwitch[] = "/PrepareUninstall";

// The default value of the mini-downloader's LocalServer32 key; empty when
// it is not registered.
std::wstring LocalServerValue() {
  // A task may run on a thread of its own, on which nothing has initialised
  // COM.
  base::win::ScopedComInitializer com;
  CLSID clsid;
  wchar_t* clsid_text = NULL;
  if (FAILED(::CLSIDFromProgID(kMiniFetchProgId, &clsid)) ||
      FAILED(::StringFromCLSID(clsid, &clsid_text)) || !clsid_text) {
    return std::wstring();
  }
  const std::wstring key_name =
      std::wstring(L"CLSID\\") + clsid_text + L"\\LocalServer32";
  ::CoTaskMemFree(clsid_text);
  if (key_name.size() >= MAX_PATH) return std::wstring();

  // The machine's class registrations only. This process runs elevated, and
  // the classes root of a user's process also shows the user's own classes,
  // which any program of that user may write: a server registered there
  // would be started here with administrator rights.
  base::win::RegKey key;
  std::wstring value;
  if (key.Open(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key_name).c_str(),
               KEY_QUERY_VALUE) !=
          ERROR_SUCCESS ||
      key.ReadValue(NULL, &value) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return value;
}

}  // namespace

void UninstallMiniFetch::Run(task_object::RuntimeObject* runtime_object) {
  std::wstring server = LocalServerValue();
  // Quotes around the path go; anything after the path (arguments) stays,
  // and then the text names no file.
  const size_t first = server.find_first_not_of(L'"');
  const size_t last = server.find_last_not_of(L'"');
  server = first == std::wstring::npos ? std::wstring()
                                       : server.substr(first, last - first + 1);

  // Only an absolute path: a relative one would be looked for in the
  // current directory here but searched for elsewhere when started.
  const base::FilePath server_path(server);
  if (!server_path.IsAbsolute() || server.size() >= MAX_PATH ||
      ::GetFileAttributesW(server.c_str()) == INVALID_FILE_ATTRIBUTES) {
    LOG(WARNING) << "minifetch.exe not exist.";
    return;
  }

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(server);
  command_line.AppendArg(kPrepareUninstallSwitch);
  // Not waited for; a start that fails is not reported.
  base::LaunchProcess(command_line, base::LaunchOptions(), NULL);
}

REGISTER_TASK_CLASS(UninstallMiniFetch)

}  // namespace uninstall

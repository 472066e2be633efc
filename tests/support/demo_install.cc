#include "tests/support/demo_install.h"

#include <algorithm>
#include <set>

#include "base/file_util.h"
#include "base/strings/utf_string_conversions.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace test_support {

const char kForeignCompanyName[] = "Northwind Traders";

namespace {

// Build-tree paths (host paths; Wine shows the host's root as Z:).
std::wstring HostToWindowsPath(const char* host_path) {
  std::wstring path = base::UTF8ToWide(host_path);
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

bool SetError(std::string* error, const std::string& what,
              const base::FilePath& path) {
  if (error) {
    *error = what + " " + base::WideToUTF8(path.value()) + " (error " +
             std::to_string(::GetLastError()) + ")";
  }
  return false;
}

std::string XmlEscaped(const std::wstring& text) {
  std::string escaped;
  for (char c : base::WideToUTF8(text)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

bool EndsWithExe(const std::wstring& name) {
  return name.size() >= 4 &&
         ::lstrcmpiW(name.c_str() + name.size() - 4, L".exe") == 0;
}

}  // namespace

std::wstring DemoProgramPath(DemoProgram program) {
  switch (program) {
    case DemoProgram::kIdle:
      return HostToWindowsPath(LUMO_IDLE_PROCESS_EXE);
    case DemoProgram::kKestrelClient:
      return HostToWindowsPath(LUMO_KESTREL_CLIENT_EXE);
    case DemoProgram::kForeignClient:
      return HostToWindowsPath(LUMO_FOREIGN_CLIENT_EXE);
  }
  return std::wstring();
}

DemoProcess::DemoProcess() : process_id_(0) {}

DemoProcess::~DemoProcess() { Terminate(); }

bool DemoProcess::Start(DemoProgram program, const base::FilePath& path) {
  Terminate();
  path_ = path;
  if (!base::CreateDirectoryTree(path.DirName())) return false;
  if (!::CopyFileW(DemoProgramPath(program).c_str(), path.value().c_str(),
                   FALSE)) {
    return false;
  }
  std::wstring command = L"\"" + path.value() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(path.value().c_str(), &command[0], NULL, NULL, FALSE,
                        0, NULL, NULL, &startup, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  process_.Set(info.hProcess);
  process_id_ = info.dwProcessId;
  return true;
}

bool DemoProcess::IsRunning() const {
  return process_.IsValid() &&
         ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

bool DemoProcess::WaitForExit(DWORD timeout_ms) {
  return !process_.IsValid() ||
         ::WaitForSingleObject(process_.Get(), timeout_ms) == WAIT_OBJECT_0;
}

void DemoProcess::Terminate() {
  if (!process_.IsValid()) return;
  if (IsRunning()) {
    ::TerminateProcess(process_.Get(), 1);
    ::WaitForSingleObject(process_.Get(), 10000);
  }
  process_.Close();
}

void DemoProcess::Detach() { process_.Close(); }

DemoInstall::DemoInstall(const base::FilePath& dir)
    : install_dir(dir),
      version(L"3.2.0.1024"),
      write_report_version(true),
      report_version(L"3.2.0.1024"),
      write_registry(true),
      write_manifest(true),
      files({L"Lumo.exe", L"LumoCore.dll", L"KsBugReport.exe",
             L"hopper.exe", L"resources\\zh-CN.pak",
             L"resources\\skin\\default.skin"}) {}

bool DemoInstall::Create(std::string* error) const {
  if (!base::CreateDirectoryTree(install_dir))
    return SetError(error, "cannot create", install_dir);

  for (const std::wstring& file : files) {
    const base::FilePath path = install_dir.Append(file);
    if (!base::CreateDirectoryTree(path.DirName()))
      return SetError(error, "cannot create", path.DirName());
    if (file == L"Lumo.exe" || EndsWithExe(file)) {
      const DemoProgram program = file == L"Lumo.exe"
                                      ? DemoProgram::kKestrelClient
                                      : DemoProgram::kIdle;
      if (!::CopyFileW(DemoProgramPath(program).c_str(), path.value().c_str(),
                       FALSE)) {
        return SetError(error, "cannot copy a program to", path);
      }
    } else if (!WriteStringToFile(path, "Lumo demo file " +
                                            base::WideToUTF8(file) + "\n")) {
      return SetError(error, "cannot write", path);
    }
  }

  if (write_manifest && !WriteStringToFile(ManifestPath(), ManifestText()))
    return SetError(error, "cannot write", ManifestPath());

  if (write_registry) {
    const bool written =
        WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"Install",
                       install_dir.value()) &&
        WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"version",
                       version) &&
        (!write_report_version ||
         WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"rversion",
                        report_version));
    if (!written) {
      return SetError(error, "cannot write the registry values of",
                      base::FilePath(std::wstring(L"HKLM\\") +
                                     kLumoRegistryKey));
    }
  }
  return true;
}

void DemoInstall::Remove() const {
  if (write_registry) DeleteRegKey(HKEY_LOCAL_MACHINE, kLumoRegistryKey);
  DeleteTree(install_dir);
}

std::string DemoInstall::ManifestText() const {
  // Directories below the install directory, deepest first.
  std::set<std::wstring> dirs;
  for (const std::wstring& file : files) {
    for (base::FilePath dir = base::FilePath(file).DirName();
         !dir.empty() && dir.value() != L"."; dir = dir.DirName()) {
      dirs.insert(dir.value());
    }
  }
  std::vector<std::wstring> ordered(dirs.begin(), dirs.end());
  std::sort(ordered.begin(), ordered.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return a.size() > b.size();
            });

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Uninstall>\n"
      "  <Version versionnum=\"1.0\"/>\n"
      "  <Regsvr/>\n"
      "  <Registry>\n"
      "    <Key rootkey=\"HKLM\" subkey=\"Software\\Kestrel\\LumoNX\">\n"
      "      <Value name=\"Install\"/>\n"
      "      <Value name=\"version\"/>\n"
      "      <Value name=\"rversion\"/>\n"
      "    </Key>\n"
      "  </Registry>\n"
      "  <Files>\n";
  for (const std::wstring& file : files) {
    xml += "    <File path=\"" + XmlEscaped(install_dir.Append(file).value()) +
           "\"/>\n";
  }
  xml += "    <File path=\"" + XmlEscaped(ManifestPath().value()) + "\"/>\n";
  for (const std::wstring& dir : ordered) {
    xml += "    <Dir path=\"" + XmlEscaped(install_dir.Append(dir).value()) +
           "\"/>\n";
  }
  xml += "    <Dir path=\"" + XmlEscaped(install_dir.value()) + "\"/>\n";
  xml += "  </Files>\n</Uninstall>\n";
  return xml;
}

}  // namespace test_support

// The elevated copy of the uninstaller runs from a directory below the
// user's temporary folder, where any program of the same user can drop
// files. Windows looks for a program's DLLs in the program's own directory
// first, except for the system's known DLLs. These tests plant a marker DLL
// under the name of every other system library the program uses next to a
// copy of it, run the copy, and show that none of them is ever loaded.
//
// Wine loads its own builtin version of a system library even when a DLL of
// that name lies in the program's directory, unlike Windows. Under Wine the
// tests therefore ask for the Windows order (the program's directory first)
// for those names and these programs, through Wine's per-program DLL
// overrides; a positive control shows that a planted DLL is then loaded,
// both when a program imports it and when it loads it by its bare name.
//
// Windows takes the libraries that known DLLs import from the system
// directory too; Wine does not: its own user32 imports version.dll, and
// with the override it takes the planted one while the program starts. Such
// loads at process start are the import tables' doing, not the program's:
// the program's own table is checked by ProgramImageTest (task_graph), and
// under Wine only the loads after the start count here.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_path.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/tools/answer_dialog_runner.h"

namespace {

using base::FilePath;
using test_support::PathExists;
using test_support::ScratchDir;

// The system libraries the program uses that are not known DLLs: it must
// load each of them from the system directory only.
const wchar_t* const kPlantedNames[] = {L"version.dll", L"userenv.dll",
                                        L"winmm.dll", L"msi.dll"};

// The title of the uninstaller's confirmation box ("提示", "notice").
const wchar_t kConfirmationTitle[] = L"\u63D0\u793A";

bool RunningUnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"),
                          "wine_get_version") != NULL;
}

// Under Wine, makes the program |exe_name| look for |dll_names| in its own
// directory first, as Windows does for DLLs that are not known DLLs; undone
// when the object goes. Nothing happens elsewhere.
class ScopedProgramDirectoryFirst {
 public:
  ScopedProgramDirectoryFirst(const std::wstring& exe_name,
                              const std::vector<std::wstring>& dll_names)
      : program_key_(L"Software\\Wine\\AppDefaults\\" + exe_name),
        dll_names_(dll_names) {
    if (!RunningUnderWine()) return;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, program_key_.c_str(), 0, NULL, 0,
                          KEY_ALL_ACCESS, NULL, &program_, &disposition) !=
        ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot open the DLL overrides of " << exe_name;
      return;
    }
    created_program_key_ = disposition == REG_CREATED_NEW_KEY;
    if (::RegCreateKeyExW(program_, L"DllOverrides", 0, NULL, 0,
                          KEY_ALL_ACCESS, NULL, &overrides_, &disposition) !=
        ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot open the DLL overrides of " << exe_name;
      return;
    }
    created_overrides_key_ = disposition == REG_CREATED_NEW_KEY;
    const wchar_t kOrder[] = L"native,builtin";
    for (const std::wstring& dll : dll_names_) {
      const std::wstring name = dll.substr(0, dll.rfind(L'.'));
      ::RegSetValueExW(overrides_, name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(kOrder), sizeof(kOrder));
    }
  }

  ~ScopedProgramDirectoryFirst() {
    if (overrides_) {
      for (const std::wstring& dll : dll_names_) {
        const std::wstring name = dll.substr(0, dll.rfind(L'.'));
        ::RegDeleteValueW(overrides_, name.c_str());
      }
      ::RegCloseKey(overrides_);
      if (created_overrides_key_) ::RegDeleteKeyW(program_, L"DllOverrides");
    }
    if (program_) {
      ::RegCloseKey(program_);
      if (created_program_key_)
        ::RegDeleteKeyW(HKEY_CURRENT_USER, program_key_.c_str());
    }
  }

 private:
  std::wstring program_key_;
  std::vector<std::wstring> dll_names_;
  HKEY program_ = NULL;
  HKEY overrides_ = NULL;
  bool created_program_key_ = false;
  bool created_overrides_key_ = false;
};

// A directory holding a copy of a program and the marker DLL under the
// given names.
class PlantedDirectory {
 public:
  PlantedDirectory(const std::wstring& program,
                   const std::vector<std::wstring>& dll_names)
      : dll_names_(dll_names) {
    program_ = scratch_.path().Append(FilePath(program).BaseName());
    EXPECT_TRUE(::CopyFileW(program.c_str(), program_.value().c_str(), FALSE))
        << program << ": " << ::GetLastError();
    const std::wstring marker =
        test_support::ExeDir() + L"\\planted_marker.dll";
    for (const std::wstring& dll : dll_names_) {
      EXPECT_TRUE(::CopyFileW(marker.c_str(),
                              scratch_.path().Append(dll).value().c_str(),
                              FALSE))
          << dll << ": " << ::GetLastError();
    }
  }

  const FilePath& program() const { return program_; }
  const FilePath& directory() const { return scratch_.path(); }

  // The planted DLLs some process has loaded, each with "static" (while
  // import tables were resolved at process start) or "dynamic".
  std::vector<std::wstring> Loaded() const {
    std::vector<std::wstring> loaded;
    for (const std::wstring& dll : dll_names_) {
      std::string how;
      if (test_support::ReadFileToString(
              scratch_.path().Append(dll + L".loaded"), &how)) {
        loaded.push_back(dll + L" " + std::wstring(how.begin(), how.end()));
      }
    }
    return loaded;
  }

  // Loaded() less what Wine itself loads at the start: under Wine the
  // planted version.dll is loaded then for Wine's own user32.
  std::vector<std::wstring> LoadedByTheProgram() const {
    std::vector<std::wstring> loaded;
    for (const std::wstring& entry : Loaded()) {
      const bool at_start = entry.find(L" static") != std::wstring::npos;
      if (!at_start || !RunningUnderWine()) loaded.push_back(entry);
    }
    return loaded;
  }

 private:
  ScratchDir scratch_;
  FilePath program_;
  std::vector<std::wstring> dll_names_;
};

TEST(DllPlantingTest, APlantedDllIsSeenUnlessTheSearchIsRestricted) {
  const struct {
    const char* argument;
    std::vector<std::wstring> loaded;
  } kCases[] = {
      // Without this the test below could not see a load at all.
      {"", {L"version.dll static", L"winmm.dll dynamic"}},
      // What the uninstaller does first thing: later loads by name no
      // longer look into the program's directory.
      {"restricted", {L"version.dll static"}},
  };
  for (const auto& c : kCases) {
    const std::vector<std::wstring> dlls = {L"version.dll", L"winmm.dll"};
    PlantedDirectory planted(
        test_support::ExeDir() + L"\\planted_control.exe", dlls);
    ScopedProgramDirectoryFirst order(L"planted_control.exe", dlls);

    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.SetProgram(planted.program().value());
    if (*c.argument) command_line.AppendArg(c.argument);
    EXPECT_EQ(0, test_support::RunProcess(command_line,
                                          planted.directory().value()))
        << c.argument;
    EXPECT_EQ(c.loaded, planted.Loaded()) << c.argument;
  }
}

TEST(DllPlantingTest, TheProgramLoadsNoneOfThePlantedLibraries) {
  const std::vector<std::wstring> dlls(std::begin(kPlantedNames),
                                       std::end(kPlantedNames));
  PlantedDirectory planted(test_support::UninstallExePath(), dlls);
  ScopedProgramDirectoryFirst order(planted.program().BaseName().value(), dlls);

  {
    // Run as the relaunched copy runs, from its own directory. If it asks
    // for confirmation, the answer is No: nothing is uninstalled.
    test_tools::AnswerDialog answer;
    ASSERT_TRUE(answer.Start(std::wstring(L"--title=") + kConfirmationTitle +
                             L" --timeout-ms=30000 --press-id=7"));
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.SetProgram(planted.program().value());
    command_line.AppendArg("--temp");
    EXPECT_EQ(0, test_support::RunProcess(command_line,
                                          planted.directory().value(), 60000));
  }  // a helper still waiting for a box that never came is ended

  const std::vector<std::wstring> loaded = planted.LoadedByTheProgram();
  EXPECT_TRUE(loaded.empty()) << "loaded from the program's directory: "
                              << testing::PrintToString(loaded);
}

// The run above never comes to the code that loads these libraries (the
// confirmation is answered No). A helper does, after restricting the search
// as the program does first thing, each of those loads: the version-string
// reader (version.dll), the report task (msi.dll), a start as a user
// (userenv.dll) and the tick clock (winmm.dll). Each library is then loaded
// from the system directory, and no planted one at run time. (Under Wine
// the planted version.dll is already loaded at the start, for Wine's own
// user32; the system's copy is loaded beside it and answers the reader.)
TEST(DllPlantingTest, RunTimeLoadsTakeNoneOfThePlantedLibraries) {
  const std::vector<std::wstring> dlls(std::begin(kPlantedNames),
                                       std::end(kPlantedNames));
  PlantedDirectory planted(test_support::ExeDir() + L"\\loader_paths.exe",
                           dlls);
  ScopedProgramDirectoryFirst order(L"loader_paths.exe", dlls);
  const FilePath report = planted.directory().Append(L"modules.txt");

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(planted.program().value());
  command_line.AppendArgNative(report.value());
  ASSERT_EQ(0, test_support::RunProcess(command_line,
                                        planted.directory().value(), 60000));

  // "<name> <path>" per module of each name, "CompanyName <value>" last.
  std::string text;
  ASSERT_TRUE(test_support::ReadFileToString(report, &text));
  const std::string planted_directory =
      base::WideToUTF8(planted.directory().value()) + "\\";
  std::set<std::string> from_elsewhere;
  for (const std::string& line : test_support::SplitLines(text)) {
    const size_t space = line.find(' ');
    ASSERT_NE(std::string::npos, space) << line;
    const std::string name = line.substr(0, space);
    const std::string path = line.substr(space + 1);
    if (name == "CompanyName") {
      // The system's version.dll answered, not the planted one.
      EXPECT_FALSE(path.empty()) << "the version string was not read";
    } else if (path != "-" &&
               _strnicmp(path.c_str(), planted_directory.c_str(),
                         planted_directory.size()) != 0) {
      from_elsewhere.insert(name);
    }
  }
  const std::set<std::string> kAll = {"msi.dll", "userenv.dll", "version.dll",
                                      "winmm.dll"};
  EXPECT_EQ(kAll, from_elsewhere) << text;

  const std::vector<std::wstring> loaded = planted.LoadedByTheProgram();
  EXPECT_TRUE(loaded.empty()) << "loaded from the program's directory: "
                              << testing::PrintToString(loaded);
}

}  // namespace

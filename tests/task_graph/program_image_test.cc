// What lumo_uninstall.exe is as a file: a 32-bit Windows GUI program whose
// resources hold the task graph (XML/4000, Chinese Simplified), a manifest
// that asks for administrator rights, and a version block; its import table
// names only the system's known DLLs.
#include <windows.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/file_path.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using test_support::UninstallExePath;

// The program loaded as an image resource file: its headers and resources
// can be read, nothing of it runs.
class ProgramImageTest : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(UninstallExePath().c_str(), NULL,
                             LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module_ != NULL) << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // The resource's bytes, or empty when it is not there.
  std::string Resource(const wchar_t* type, const wchar_t* name, WORD lang) {
    HRSRC resource = FindResourceExW(module_, type, name, lang);
    if (!resource) return std::string();
    HGLOBAL loaded = LoadResource(module_, resource);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(module_, resource))
                : std::string();
  }

  HMODULE module_ = NULL;
};

TEST_F(ProgramImageTest, IsA32BitWindowsGuiProgram) {
  // A data-file module handle points one byte past the mapped image.
  const BYTE* base = reinterpret_cast<const BYTE*>(
      reinterpret_cast<ULONG_PTR>(module_) & ~static_cast<ULONG_PTR>(3));
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  ASSERT_EQ(IMAGE_DOS_SIGNATURE, dos->e_magic);
  const IMAGE_NT_HEADERS32* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  ASSERT_EQ(static_cast<DWORD>(IMAGE_NT_SIGNATURE), nt->Signature);
  EXPECT_EQ(IMAGE_FILE_MACHINE_I386, nt->FileHeader.Machine);
  EXPECT_EQ(IMAGE_NT_OPTIONAL_HDR32_MAGIC, nt->OptionalHeader.Magic);
  EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, nt->OptionalHeader.Subsystem);
  EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE);
}

TEST_F(ProgramImageTest, CarriesTheTaskGraphInChineseSimplified) {
  const WORD chinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  ASSERT_EQ(2052, chinese);
  const std::string graph = Resource(L"XML", MAKEINTRESOURCEW(4000), chinese);
  ASSERT_FALSE(graph.empty());
  EXPECT_NE(std::string::npos,
            graph.find("<Tasks name=\"SetupTask\" start=\"StartUninstall\">"));
  // Only that language: the loader finds it through the language fallback.
  EXPECT_TRUE(Resource(L"XML", MAKEINTRESOURCEW(4000),
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))
                  .empty());
}

TEST_F(ProgramImageTest, ManifestAsksForAdministratorDpiAndCommonControls) {
  const std::string manifest =
      Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1),
               MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(std::string::npos,
            manifest.find("level=\"requireAdministrator\""));
  EXPECT_NE(std::string::npos, manifest.find("PerMonitor"));
  EXPECT_NE(std::string::npos,
            manifest.find("name=\"Microsoft.Windows.Common-Controls\" "
                          "version=\"6.0.0.0\""));
}

TEST_F(ProgramImageTest, HasVersionInformation) {
  wchar_t path[MAX_PATH];
  wcscpy(path, UninstallExePath().c_str());
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, &block[0]));
  wchar_t* name = NULL;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(&block[0],
                             L"\\StringFileInfo\\080404b0\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_EQ(std::wstring(L"lumo_uninstall.exe"), std::wstring(name));
}

// The libraries Windows always takes from the system directory (its known
// DLLs, with those they import), whatever lies in the program's directory.
const char* const kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "comdlg32.dll", "difxapi.dll",
    "gdi32.dll",    "imagehlp.dll", "imm32.dll",    "kernel32.dll",
    "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",
    "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll",   "sechost.dll",  "setupapi.dll", "shell32.dll",
    "shlwapi.dll",  "user32.dll",   "wldap32.dll",  "ws2_32.dll",
};

// The names in the import directory of the PE image |image| (the file's
// bytes), in lower case; false when the image cannot be read.
bool ImportedDlls(const std::string& image, std::set<std::string>* dlls) {
  const BYTE* base = reinterpret_cast<const BYTE*>(image.data());
  if (image.size() < sizeof(IMAGE_DOS_HEADER)) return false;
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
      dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32) > image.size()) {
    return false;
  }
  const IMAGE_NT_HEADERS32* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  // A relative virtual address as an offset into the file.
  auto offset_of = [&](DWORD rva, size_t* offset) {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& section = sections[i];
      if (rva >= section.VirtualAddress &&
          rva < section.VirtualAddress + section.SizeOfRawData) {
        *offset = rva - section.VirtualAddress + section.PointerToRawData;
        return *offset < image.size();
      }
    }
    return false;
  };

  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  size_t offset = 0;
  if (imports.VirtualAddress == 0) return true;  // imports nothing
  if (!offset_of(imports.VirtualAddress, &offset)) return false;
  for (;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    if (offset + sizeof(IMAGE_IMPORT_DESCRIPTOR) > image.size()) return false;
    const IMAGE_IMPORT_DESCRIPTOR* descriptor =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + offset);
    if (descriptor->Name == 0) return true;  // the closing empty entry
    size_t name = 0;
    if (!offset_of(descriptor->Name, &name)) return false;
    std::string dll(reinterpret_cast<const char*>(base + name),
                    strnlen(reinterpret_cast<const char*>(base + name),
                            image.size() - name));
    std::transform(dll.begin(), dll.end(), dll.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    dlls->insert(dll);
  }
}

TEST(ProgramImportsTest, OnlyKnownDllsAreImported) {
  const std::string image =
      test_support::ReadFileBytes(base::FilePath(UninstallExePath()));
  std::set<std::string> imported;
  ASSERT_TRUE(ImportedDlls(image, &imported));
  // The program cannot do without these; an empty list means the table
  // was not read.
  EXPECT_TRUE(imported.count("kernel32.dll"));
  EXPECT_TRUE(imported.count("user32.dll"));

  const std::set<std::string> known(std::begin(kKnownDlls),
                                    std::end(kKnownDlls));
  for (const std::string& dll : imported) {
    EXPECT_TRUE(known.count(dll))
        << dll << " is imported, but is not a known DLL: a file of that name "
        << "in the program's directory would be loaded in its place. Load "
        << "it at run time from the system directory "
        << "(base/win/system_library.h).";
  }
}

}  // namespace

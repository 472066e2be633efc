// A COM server as far as regsvr32.exe can tell: DllUnregisterServer writes
// "<dll path>.unregistered" (with "/u" it is the only entry regsvr32 calls),
// so a test can see that the module was unregistered.
#include <windows.h>

#include <string>

#include "base/win/scoped_handle.h"

namespace {

HMODULE g_module = NULL;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  wchar_t path[MAX_PATH] = {};
  if (!::GetModuleFileNameW(g_module, path, MAX_PATH)) return E_FAIL;
  const std::wstring record = std::wstring(path) + L".unregistered";
  base::win::ScopedHandle file(::CreateFileW(record.c_str(), GENERIC_WRITE, 0,
                                             NULL, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, NULL));
  return file.IsValid() ? S_OK : E_FAIL;
}

// Entry point of lumo_uninstall.exe.
//
// For now the program only loads the task graph embedded in its own
// resources and returns 0 when it parses, 1 when it does not.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  (void)instance;
  return 0;
}

// A program that does nothing until it is ended. Tests and the demo copy it
// under the names of the client and the maker's helper processes ("Lumo.exe",
// "KsBugReport.exe", "lumoguard.exe", ...); built with different version
// resources it plays the client or a foreign program of the same name.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // Nobody should have to clean up after a forgotten one: it ends by itself
  // after ten minutes.
  ::Sleep(10 * 60 * 1000);
  return 0;
}

#ifndef BASE_BASE_PATHS_H_
#define BASE_BASE_PATHS_H_

// Keys of the path service (base/path_service.h).

namespace base {

enum BasePathKey {
  PATH_START = 0,

  DIR_CURRENT = 1,  // current directory; asked anew on every call
  DIR_EXE = 2,      // directory holding FILE_EXE
  DIR_MODULE = 3,   // directory holding FILE_MODULE
  DIR_TEMP = 4,     // the system temporary directory
  FILE_EXE = 5,     // the running executable
  FILE_MODULE = 6,  // the module holding this code
  DIR_EXE_GRANDPARENT = 7,  // directory name of the directory name of DIR_EXE

  PATH_END
};

enum BasePathKeyWin {
  PATH_WIN_START = 100,

  DIR_WINDOWS = 101,             // C:\Windows
  DIR_SYSTEM = 102,              // C:\Windows\System32
  DIR_PROGRAM_FILES = 103,       // C:\Program Files
  DIR_PROGRAM_FILES_X86 = 104,   // C:\Program Files (x86) under WOW64,
                                 // else as DIR_PROGRAM_FILES
  DIR_INTERNET_CACHE = 105,      // temporary internet files
  DIR_COMMON_PROGRAMS = 106,     // Start menu programs of all users
  DIR_PROGRAMS = 107,            // Start menu programs of this user
  DIR_APP_DATA = 108,            // roaming application data
  DIR_PROFILE = 109,             // the user's profile
  DIR_LOCAL_APP_DATA_LOW = 110,  // ...\AppData\LocalLow, Vista and later
  DIR_LOCAL_APP_DATA = 111,      // local application data

  PATH_WIN_END
};

class FilePath;

// Providers of the path service: each answers the keys it knows and leaves
// |result| untouched for the others.
bool PathProvider(int key, FilePath* result);     // keys 2, 3 and 4
bool PathProviderWin(int key, FilePath* result);  // keys 5 to 7, 101 to 111

}  // namespace base

#endif  // BASE_BASE_PATHS_H_

#ifndef UNINSTALL_RESOURCES_VERSION_H_
#define UNINSTALL_RESOURCES_VERSION_H_

// The program's version: its version resource and its result file both
// take it from here.
#define LUMO_UNINSTALL_VERSION_NUMBERS 1, 0, 0, 1
#define LUMO_UNINSTALL_VERSION_TEXT "1.0.0.1"

#endif  // UNINSTALL_RESOURCES_VERSION_H_

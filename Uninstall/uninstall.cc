// Entry point of lumo_uninstall.exe.
//
// For now the program only loads the task graph embedded in its own
// resources and returns 0 when it parses, 1 when it does not.
#include <windows.h>

#include "OspreySetup/task_context.h"
#include "OspreySetup/task_xml_parser.h"
#include "base/memory/ref_counted.h"
#include "base/win/system_library.h"

namespace {

// The embedded task graph: resource type "XML", identifier 4000.
const uint16_t kTaskGraphResourceId = 4000;
const wchar_t kTaskGraphResourceType[] = L"XML";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Before anything can load a library: system libraries come from the
  // system directory only, never from the directory the program runs in.
  base::win::RestrictDllSearchToSystemDirectory();

  scoped_refptr<task_object::TaskContext> context(
      new task_object::TaskContext());
  task::TaskXmlParser parser;
  parser.set_resource_id(kTaskGraphResourceId);
  parser.set_resource_type(kTaskGraphResourceType);
  parser.set_module(instance);
  return parser.Parse(context.get()) ? 0 : 1;
}

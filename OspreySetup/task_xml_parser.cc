#include "OspreySetup/task_xml_parser.h"

#include <string.h>

#include <vector>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/task_context.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "tinyxml2.h"

namespace task {

namespace {

// ": 资源获取失败" ("failed to get the resource"), code page 936 bytes.
const char kResourceFailureText[] =
    ": \xD7\xCA\xD4\xB4\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC";

// Reads the graph resource of |module| into |document|. The resource is
// looked up by type and integer identifier in the module's default language
// order (the program's own graph is Chinese Simplified, 2052). Returns
// false (and logs) when the resource cannot be had or does not hold a
// well-formed document; a failed load ends the program before any task runs.
bool LoadDocument(HMODULE module, uint16_t resource_id,
                  const std::wstring& resource_type,
                  tinyxml2::XMLDocument* document) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(resource_id),
                                 resource_type.c_str());
  HGLOBAL loaded = resource ? LoadResource(module, resource) : NULL;
  const void* data = loaded ? LockResource(loaded) : NULL;
  const DWORD size = resource ? SizeofResource(module, resource) : 0;
  if (!resource || !loaded || (!data && size != 0)) {
    if (loaded) FreeResource(loaded);
    LOG(ERROR) << resource_id << kResourceFailureText;
    return false;
  }

  // Exactly |size| bytes: the resource need not end in a NUL. tinyxml2
  // copies the text, so the resource can be released before the checks.
  document->Parse(static_cast<const char*>(data), size);
  FreeResource(loaded);

  // The parser's error number tells what is wrong with the text: 13 for an
  // empty or all-white-space document, 6 to 12 for an element, attribute,
  // text, CDATA, comment, declaration or unknown node that cannot be read,
  // 14 for a mismatched end tag, 15 for anything else, 18 for elements
  // nested too deeply.
  if (document->Error()) {
    LOG(ERROR) << "ErrorID = " << static_cast<int>(document->ErrorID());
    return false;
  }
  return true;
}

// The pieces of a list attribute (object, condition, param): cut at ';',
// each piece trimmed; no pieces for an absent, empty or blank value.
std::vector<std::string> SplitList(const char* value) {
  std::vector<std::string> pieces;
  if (value) base::SplitString(value, ';', &pieces);
  return pieces;
}

// The setup thread a thread attribute names, compared exactly.
int ThreadIdFromName(const char* thread_name) {
  if (!thread_name) return task_object::RuntimeObject::kOwnThreadId;
  static const struct {
    const char* name;
    int id;
  } kThreads[] = {
      {"UI", task_object::RuntimeObject::kUIThreadId},
      {"File", task_object::RuntimeObject::kFileThreadId},
      {"Dispatch", task_object::RuntimeObject::kDispatchThreadId},
  };
  for (size_t i = 0; i < sizeof(kThreads) / sizeof(kThreads[0]); ++i) {
    if (strcmp(thread_name, kThreads[i].name) == 0) return kThreads[i].id;
  }
  NOTREACHED();
  LOG(WARNING) << "unknown thread \"" << thread_name
               << "\" in the task graph: the node runs on a thread of its own";
  return task_object::RuntimeObject::kOwnThreadId;
}

// The node registered under |name|, made and registered when it is new.
task_object::RuntimeObject* FindOrCreateRuntimeObject(
    task_object::TaskContext* context, const std::string& name) {
  task_object::RuntimeObject* runtime_object = context->FindRuntimeObject(name);
  if (!runtime_object) {
    runtime_object = new task_object::RuntimeObject(name);
    context->AddRuntimeObject(runtime_object);
  }
  return runtime_object;
}

// Reads the In element (join set, conditions, entry parameters).
void ReadIn(const tinyxml2::XMLElement* in,
            task_object::TaskContext* context,
            task_object::RuntimeObject* runtime_object) {
  std::vector<std::string> pieces = SplitList(in->Attribute("object"));
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    runtime_object->AddJoin(FindOrCreateRuntimeObject(context, pieces[i]));
  }

  // "Key=Value": split at the first '='. A piece without '=' or ending in
  // its first '=' is no test and is skipped.
  pieces = SplitList(in->Attribute("condition"));
  for (size_t i = 0; i < pieces.size(); ++i) {
    const size_t equals = pieces[i].find('=');
    if (equals == std::string::npos || equals + 1 == pieces[i].size())
      continue;
    runtime_object->AddCondition(pieces[i].substr(0, equals),
                                 pieces[i].substr(equals + 1));
  }

  pieces = SplitList(in->Attribute("param"));
  for (size_t i = 0; i < pieces.size(); ++i)
    runtime_object->AddEntryParam(pieces[i]);
}

// Reads the Out element (successors in order, exit parameters).
void ReadOut(const tinyxml2::XMLElement* out,
             task_object::TaskContext* context,
             task_object::RuntimeObject* runtime_object) {
  std::vector<std::string> pieces = SplitList(out->Attribute("object"));
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    runtime_object->AddNextObject(
        FindOrCreateRuntimeObject(context, pieces[i]));
  }

  pieces = SplitList(out->Attribute("param"));
  for (size_t i = 0; i < pieces.size(); ++i)
    runtime_object->AddExitParam(pieces[i]);
}

// Reads one RuntimeObject element of the prototype |task_proto|.
bool ReadRuntimeObject(const tinyxml2::XMLElement* element,
                       task_object::TaskProto* task_proto,
                       task_object::TaskContext* context) {
  const char* runtime_object_name = element->Attribute("name");
  DCHECK(runtime_object_name);
  if (!runtime_object_name) {
    LOG(ERROR) << "task graph: a node of task \"" << task_proto->name()
               << "\" has no name";
    return false;
  }

  const int thread_id = ThreadIdFromName(element->Attribute("thread"));
  task_object::RuntimeObject* runtime_object =
      FindOrCreateRuntimeObject(context, runtime_object_name);
  DCHECK(!runtime_object->defined());
  if (runtime_object->defined()) {
    LOG(ERROR) << "task graph: node \"" << runtime_object_name
               << "\" is defined twice";
    return false;
  }
  runtime_object->set_thread_id(thread_id);

  const tinyxml2::XMLElement* in = element->FirstChildElement("In");
  if (in) ReadIn(in, context, runtime_object);
  const tinyxml2::XMLElement* out = element->FirstChildElement("Out");
  if (out) ReadOut(out, context, runtime_object);

  runtime_object->set_task_proto(task_proto);
  runtime_object->set_defined();
  return true;
}

// Reads one Task element and its nodes.
bool ReadTask(const tinyxml2::XMLElement* element,
              task_object::TaskContext* context) {
  const char* task_proto_name = element->Attribute("name");
  DCHECK(task_proto_name);
  if (!task_proto_name) {
    LOG(ERROR) << "task graph: a <" << element->Name()
               << "> element has no name";
    return false;
  }
  DCHECK(!context->FindTaskProto(task_proto_name));
  if (context->FindTaskProto(task_proto_name)) {
    LOG(ERROR) << "task graph: task \"" << task_proto_name
               << "\" is declared twice";
    return false;
  }
  const char* class_name = element->Attribute("class");
  DCHECK(class_name);
  if (!class_name) {
    LOG(ERROR) << "task graph: task \"" << task_proto_name
               << "\" has no class";
    return false;
  }

  scoped_refptr<task_object::TaskProto> task_proto(
      new task_object::TaskProto(task_proto_name));
  task_proto->set_class_name(class_name);
  context->AddTaskProto(task_proto.get());

  // The first RuntimeObject element, then every following sibling element.
  for (const tinyxml2::XMLElement* child =
           element->FirstChildElement("RuntimeObject");
       child; child = child->NextSiblingElement()) {
    if (!ReadRuntimeObject(child, task_proto.get(), context)) return false;
  }
  return true;
}

}  // namespace

TaskXmlParser::TaskXmlParser() : resource_id_(0), module_(NULL) {}

TaskXmlParser::~TaskXmlParser() {}

bool TaskXmlParser::Parse(task_object::TaskContext* context) {
  DCHECK(context);
  if (!context) return false;

  tinyxml2::XMLDocument document;
  if (!LoadDocument(module_, resource_id_, resource_type_, &document))
    return false;

  const tinyxml2::XMLElement* root = document.FirstChildElement("Tasks");
  DCHECK(root);
  if (!root) {
    LOG(ERROR) << "task graph: no <Tasks> element";
    return false;
  }

  const char* start_runtime_object_name = root->Attribute("start");
  DCHECK(start_runtime_object_name);
  if (!start_runtime_object_name) {
    LOG(ERROR) << "task graph: <Tasks> has no start attribute";
    return false;
  }
  task_object::RuntimeObject* start_runtime_object =
      FindOrCreateRuntimeObject(context, start_runtime_object_name);
  context->SetStartRuntimeObject(start_runtime_object);

  // The first Task element, then every following sibling element.
  for (const tinyxml2::XMLElement* element = root->FirstChildElement("Task");
       element; element = element->NextSiblingElement()) {
    if (!ReadTask(element, context)) return false;
  }

  const task_object::RuntimeObject* undefined =
      context->FirstUndefinedRuntimeObject();
  if (undefined) {
    LOG(ERROR) << "task graph: node \"" << undefined->name()
               << "\" is named but never defined";
  }
  const bool all_defined = context->AllDefined();
  DCHECK(all_defined);
  return all_defined;
}

}  // namespace task

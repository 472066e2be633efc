#ifndef OSPREYSETUP_TASK_XML_PARSER_H_
#define OSPREYSETUP_TASK_XML_PARSER_H_

#include <windows.h>

#include <stdint.h>

#include <string>

namespace task_object {
class TaskContext;
}  // namespace task_object

namespace task {

// Reads the task graph from an XML resource of a module into a task
// context.
//
//   <Tasks start="A">
//     <Task name="ProtoName" class="FactoryClassName">
//       <RuntimeObject name="A" thread="UI|File|Dispatch">
//         <In object="P1;P2" condition="Key=Value;..." param="x;y"/>
//         <Out object="B;C" param="..."/>
//       </RuntimeObject>
//     </Task>
//   </Tasks>
//
// A node without a thread attribute runs on a thread of its own. List values
// are cut at ';' and trimmed; see Parse for the details.
class TaskXmlParser {
 public:
  TaskXmlParser();
  ~TaskXmlParser();

  void set_resource_id(uint16_t resource_id) { resource_id_ = resource_id; }
  uint16_t resource_id() const { return resource_id_; }

  void set_resource_type(const std::wstring& resource_type) {
    resource_type_ = resource_type;
  }
  const std::wstring& resource_type() const { return resource_type_; }

  void set_module(HMODULE module) { module_ = module; }
  HMODULE module() const { return module_; }

  // Loads the resource and fills |context| with its graph. Returns true when
  // the graph was read and every node named anywhere is also defined.
  // Returns false, with an ERROR log line, when the resource is missing, the
  // XML is not well formed or empty, the Tasks element, its start attribute,
  // a name or a class attribute is missing, a Task name is used twice, a
  // node is defined twice, or a named node is never defined. The context
  // keeps whatever was read before a failure.
  bool Parse(task_object::TaskContext* context);

 private:
  uint16_t resource_id_;
  std::wstring resource_type_;
  HMODULE module_;

  TaskXmlParser(const TaskXmlParser&) = delete;
  TaskXmlParser& operator=(const TaskXmlParser&) = delete;
};

}  // namespace task

#endif  // OSPREYSETUP_TASK_XML_PARSER_H_

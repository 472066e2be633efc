# The task engine's graph: parser, task context, graph nodes, task factory;
# and the setup context.
list(APPEND LUMO_CORE_SOURCES
  OspreySetup/runtime_object.cc
  OspreySetup/setup_context.cc
  OspreySetup/task_context.cc
  OspreySetup/task_factory.cc
  OspreySetup/task_xml_parser.cc
)

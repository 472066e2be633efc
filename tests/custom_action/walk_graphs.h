#ifndef TESTS_CUSTOM_ACTION_WALK_GRAPHS_H_
#define TESTS_CUSTOM_ACTION_WALK_GRAPHS_H_

// Task graphs of the walk test: resources of type "XML" in the test binary
// (walk_graphs.rc).
#define CUSTOM_ACTION_GRAPH_SIDE_TASKS 4301

#endif  // TESTS_CUSTOM_ACTION_WALK_GRAPHS_H_

#ifndef BENCH_BENCH_UTIL_H_
#define BENCH_BENCH_UTIL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "base/file_path.h"

namespace base {
class CommandLine;
}  // namespace base

// What the removal benchmarks share: a clock, medians, JSON number lists,
// the reading of their common switches and their working directory.
namespace bench {

// The performance counter's reading, and milliseconds since |start|.
int64_t Now();
double ElapsedMs(int64_t start);
// The performance counter's ticks in one millisecond.
double TicksPerMs();

// The median of |values| (0 for none).
double Median(std::vector<double> values);

// "[1.00, 2.50]": the values with two decimals, as a JSON list.
std::string JsonList(const std::vector<double>& values);

// The switches every removal benchmark takes: --files=<n>,<n>,... (file
// counts to measure, each above 0; |default_sizes| when not given) and
// --runs=<n> (above 0; |default_runs| when not given). False when either
// is malformed.
bool ReadRunSwitches(const base::CommandLine& command_line,
                     const char* default_sizes, int default_runs,
                     std::vector<int>* sizes, int* runs);

// Makes "<name>_<process id>" in the system temporary directory, where a
// benchmark builds its trees, and returns it in |dir|.
bool CreateWorkDir(const wchar_t* name, base::FilePath* dir);

}  // namespace bench

#endif  // BENCH_BENCH_UTIL_H_

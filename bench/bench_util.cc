/*
 * Gives the benchmarks a performance-counter clock, a median, a two-decimal JSON list printer,
 * parsing of the --files and --runs switches, and a per-process work directory under the temporary
 * folder.
 */
#include "bench/bench_util.h"

#include <windows.h>
#include <stdio.h>

#include <algorithm>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"

namespace bench {

int64_t Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double TicksPerMs() {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart / 1e3;
}

// With a 10,000,000 Hz counter, TicksPerMs is 10000, so 25000 ticks since |start| give 2.5 ms.
double ElapsedMs(int64_t start) { return (Now() - start) / TicksPerMs(); }

// Taken by value so that sorting leaves the caller's order alone. For example, {4, 1, 3, 2} sorts
// to 1 2 3 4 and gives (2 + 3) / 2 = 2.5, while three values give the middle one.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

std::string JsonList(const std::vector<double>& values) {
  std::string text = "[";
  char number[32];
  for (size_t i = 0; i < values.size(); ++i) {
    snprintf(number, sizeof(number), "%s%.2f", i ? ", " : "", values[i]);
    text += number;
  }
  return text + "]";
}

bool ReadRunSwitches(const base::CommandLine& command_line,
                     const char* default_sizes, int default_runs,
                     std::vector<int>* sizes, int* runs) {
  std::string text = default_sizes;
  if (command_line.HasSwitch("files"))
    text = command_line.GetSwitchValueASCII("files");
  std::vector<std::string> pieces;
  base::SplitString(text, ',', &pieces);
  for (const std::string& piece : pieces) {
    int size = 0;
    // One malformed or non-positive count rejects the whole list. Counts read before it stay
    // appended to |sizes|, which is never cleared here.
    if (!base::StringToInt(piece, &size) || size <= 0) return false;
    sizes->push_back(size);
  }
  *runs = default_runs;
  if (command_line.HasSwitch("runs") &&
      (!base::StringToInt(command_line.GetSwitchValueASCII("runs"), runs) ||
       *runs <= 0)) {
    return false;
  }
  return !sizes->empty();
}

bool CreateWorkDir(const wchar_t* name, base::FilePath* dir) {
  base::FilePath temp_dir;
  if (!base::GetTempDir(&temp_dir)) return false;
  *dir = temp_dir.Append(std::wstring(name) + L"_" +
                         base::IntToWString(::GetCurrentProcessId()));
  return base::CreateDirectoryTree(*dir);
}

}  // namespace bench

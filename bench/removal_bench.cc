// removal_bench: what the DeleteFiles task costs on a large install, next
// to deleting the same files with nothing but a bare loop.
//
// For each size N it makes N files of 1 KiB in 100 directories with an
// "Uninstall.xml" that lists every file ("File") and every directory
// ("Dir"), and times the DeleteFiles task on it, from reading the manifest
// to the last directory; in the same run it makes an identical tree and
// times a bare DeleteFileW / RemoveDirectoryW loop over it. Each size is
// run --runs times, the two alternating which goes first; the medians and
// their ratio are printed. With --reference the task is also timed parking
// every file and probing the disk for parking names (very slow: about a
// minute per 10000 files under Wine).
//
// Making the trees is not timed. One untimed round of each on a small tree
// comes first, so that what a process does once (loading the shell's
// folder code, filling the path service) counts for neither side. The task
// runs as the uninstaller runs it, on the setup context a real run would
// give it; its registry, shortcut and data-directory steps find nothing of
// the client here.
//
//   removal_bench.exe [--files=1000,10000] [--runs=5] [--reference] [--json]
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/uninstall/delete_files.h"
#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "bench/bench_util.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"

namespace {

const int kDefaultRuns = 5;
const int kWarmUpFiles = 100;
const char kDefaultSizes[] = "1000,10000";

// One tree: <root>\dNN\fNNNNN.dat.
struct Tree {
  base::FilePath root;
  std::vector<base::FilePath> dirs;
  std::vector<base::FilePath> files;
};

bool MakeTree(const base::FilePath& root, int files, Tree* tree) {
  tree->root = root;
  return test_support::WriteGeneratedFiles(root, files, &tree->files,
                                           &tree->dirs);
}

bool WriteManifest(const Tree& tree) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Uninstall>\n"
      "<Version versionnum=\"1.0\"/>\n<Files>\n";
  for (const base::FilePath& file : tree.files)
    text += "<File path=\"" + base::WideToUTF8(file.value()) + "\"/>\n";
  for (const base::FilePath& dir : tree.dirs)
    text += "<Dir path=\"" + base::WideToUTF8(dir.value()) + "\"/>\n";
  text += "</Files>\n</Uninstall>\n";
  return test_support::WriteStringToFile(tree.root.Append(L"Uninstall.xml"),
                                         text);
}

// Whether the files and directories of |tree| are all gone; the root is
// then removed too.
bool RemovedAndCleared(const Tree& tree) {
  bool all_gone = true;
  for (const base::FilePath& file : tree.files) {
    if (::GetFileAttributesW(file.value().c_str()) != INVALID_FILE_ATTRIBUTES)
      all_gone = false;
  }
  for (const base::FilePath& dir : tree.dirs) {
    if (::GetFileAttributesW(dir.value().c_str()) != INVALID_FILE_ATTRIBUTES)
      all_gone = false;
  }
  if (all_gone) {
    ::DeleteFileW(tree.root.Append(L"Uninstall.xml").value().c_str());
    ::RemoveDirectoryW(tree.root.value().c_str());
  } else {
    base::DeletePath(tree.root, true);
  }
  return all_gone;
}

double RunTask(const Tree& tree, uninstall::DeleteFiles::RemovalMode mode) {
  setup::SetContextWString("PreviousInstallPath", tree.root.value());
  const int64_t start = bench::Now();
  {
    uninstall::DeleteFiles task(mode);
    task.Run(NULL);
  }
  const double elapsed = bench::ElapsedMs(start);
  // The task's parking directory: empty, as nothing here is in use.
  std::wstring parking;
  setup::GetContextWString("DeleteFileTempPath", &parking);
  if (!parking.empty()) ::RemoveDirectoryW(parking.c_str());
  return elapsed;
}

double RunBareLoop(const Tree& tree) {
  const int64_t start = bench::Now();
  for (const base::FilePath& file : tree.files)
    ::DeleteFileW(file.value().c_str());
  for (const base::FilePath& dir : tree.dirs)
    ::RemoveDirectoryW(dir.value().c_str());
  return bench::ElapsedMs(start);
}

struct Result {
  int files;
  std::vector<double> task_ms;
  std::vector<double> bare_ms;
  std::vector<double> reference_ms;
  bool ok;
};

// The runs of one size. Trees are made before each timing, never during.
Result Measure(const base::FilePath& work_dir, int files, int runs,
               bool reference) {
  Result result = {files, {}, {}, {}, true};
  const base::FilePath task_root = work_dir.Append(L"task");
  const base::FilePath bare_root = work_dir.Append(L"bare");
  for (int run = 0; run < runs && result.ok; ++run) {
    Tree tree;
    for (int order = 0; order < 2 && result.ok; ++order) {
      // Odd runs time the bare loop first.
      const bool task_turn = (order == 0) == (run % 2 == 0);
      if (task_turn) {
        result.ok = MakeTree(task_root, files, &tree) && WriteManifest(tree);
        if (result.ok) {
          result.task_ms.push_back(
              RunTask(tree, uninstall::DeleteFiles::DELETE_IN_PLACE_WHEN_FREE));
          result.ok = RemovedAndCleared(tree);
        }
      } else {
        result.ok = MakeTree(bare_root, files, &tree);
        if (result.ok) {
          result.bare_ms.push_back(RunBareLoop(tree));
          result.ok = RemovedAndCleared(tree);
        }
      }
    }
    if (reference && result.ok) {
      result.ok = MakeTree(task_root, files, &tree) && WriteManifest(tree);
      if (result.ok) {
        result.reference_ms.push_back(
            RunTask(tree, uninstall::DeleteFiles::ALWAYS_PARK));
        result.ok = RemovedAndCleared(tree);
      }
    }
  }
  return result;
}

void PrintTable(const std::vector<Result>& results, int runs,
                bool reference) {
  printf("removal_bench: DeleteFiles against a bare DeleteFileW/"
         "RemoveDirectoryW loop,\n%d directories, files of %lu bytes, "
         "median of %d runs\n\n",
         test_support::kGeneratedDirectories,
         static_cast<unsigned long>(test_support::kGeneratedFileSize), runs);
  printf("%8s %11s %11s %7s", "files", "task ms", "bare ms", "ratio");
  if (reference) printf(" %14s %9s", "all parked ms", "ratio");
  printf("\n");
  for (const Result& r : results) {
    if (!r.ok) {
      printf("%8d %11s\n", r.files, "failed");
      continue;
    }
    const double bare = bench::Median(r.bare_ms);
    const double task = bench::Median(r.task_ms);
    printf("%8d %11.1f %11.1f %7.3f", r.files, task, bare, task / bare);
    if (reference) {
      const double parked = bench::Median(r.reference_ms);
      printf(" %14.1f %9.3f", parked, parked / bare);
    }
    printf("\n");
  }
}

void PrintJson(const std::vector<Result>& results, int runs, bool reference) {
  printf("{\n  \"directories\": %d,\n  \"file_bytes\": %lu,\n  \"runs\": %d,\n"
         "  \"results\": [\n",
         test_support::kGeneratedDirectories,
         static_cast<unsigned long>(test_support::kGeneratedFileSize), runs);
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    const double bare = bench::Median(r.bare_ms);
    const double task = bench::Median(r.task_ms);
    printf("    {\"files\": %d, \"ok\": %s, \"task_ms\": %.2f, "
           "\"bare_ms\": %.2f, \"ratio\": %.4f,\n     \"task_runs_ms\": %s, "
           "\"bare_runs_ms\": %s",
           r.files, r.ok ? "true" : "false", task, bare,
           bare > 0 ? task / bare : 0, bench::JsonList(r.task_ms).c_str(),
           bench::JsonList(r.bare_ms).c_str());
    if (reference) {
      const double parked = bench::Median(r.reference_ms);
      printf(",\n     \"all_parked_ms\": %.2f, \"all_parked_ratio\": %.4f, "
             "\"all_parked_runs_ms\": %s",
             parked, bare > 0 ? parked / bare : 0,
             bench::JsonList(r.reference_ms).c_str());
    }
    printf("}%s\n", i + 1 < results.size() ? "," : "");
  }
  printf("  ]\n}\n");
}

}  // namespace

int main() {
  base::AtExitManager at_exit;
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  std::vector<int> sizes;
  int runs = 0;
  if (!bench::ReadRunSwitches(command_line, kDefaultSizes, kDefaultRuns,
                              &sizes, &runs)) {
    fprintf(stderr,
            "usage: removal_bench [--files=1000,10000] [--runs=5] "
            "[--reference] [--json]\n");
    return 2;
  }
  const bool reference = command_line.HasSwitch("reference");

  base::FilePath work_dir;
  if (!bench::CreateWorkDir(L"lumo_removal_bench", &work_dir)) return 1;
  // The task's few log lines (its data directories are not found here)
  // would go to standard error among the figures.
  logging::SetMinLogLevel(logging::LOG_FATAL);
  setup::SetContextString("PreviousInstallType", "NewSetup");
  setup::SetContextWString("SetupTempPath", work_dir.value());

  Measure(work_dir, kWarmUpFiles, 1, false);
  std::vector<Result> results;
  for (int size : sizes)
    results.push_back(Measure(work_dir, size, runs, reference));

  if (command_line.HasSwitch("json")) {
    PrintJson(results, runs, reference);
  } else {
    PrintTable(results, runs, reference);
  }
  base::DeletePath(work_dir, true);
  for (const Result& r : results)
    if (!r.ok) return 1;
  return 0;
}

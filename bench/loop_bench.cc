// loop_bench: what a cross-thread post costs in the framework's message
// loops, next to the same work done with bare Win32 means.
//
// For each path one thread posts and another runs what was posted:
// - throughput: --count posts in a row; from the first post until the last
//   one has run (and, apart, the producer's mean time per post call);
// - one-way latency: --samples single posts, each waited for before the
//   next, measured from just before the post until the task starts. A post
//   carries the index of its sample; the send time waits in the sink.
// Paths: a TYPE_DEFAULT and a TYPE_UI MessageLoop on a base::Thread, a
// queue under a CRITICAL_SECTION with an auto-reset event, and
// PostThreadMessage to a thread in a GetMessage loop. The loops are
// compared with the baseline that waits the same way (event, message
// queue).
//
//   loop_bench.exe [--count=50000] [--samples=2000] [--json]
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/message_loop.h"
#include "base/strings/string_util.h"
#include "base/threading/thread.h"
#include "base/win/scoped_handle.h"

namespace {

const int kDefaultCount = 50000;
const int kDefaultSamples = 2000;
// Posts made before measuring, so that threads, queues and heaps are warm.
const int kWarmUp = 1000;

// ---------------------------------------------------------------------------
// Clock.

double g_ticks_per_us = 0;

int64_t Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double ToMicroseconds(int64_t ticks) { return ticks / g_ticks_per_us; }

// ---------------------------------------------------------------------------
// What the consuming side of every path does.

// Lives on the heap: when a wait for the consumer times out, items that
// point at the sink may still be queued, so the sink is then left alive
// (leaked) instead of being freed under them.
struct Sink {
  Sink() : done(CreateEventW(NULL, FALSE, FALSE, NULL)), remaining(0) {}

  base::win::ScopedHandle done;  // auto-reset; set when |remaining| hits 0
  volatile LONG remaining;
  // Latency: the producer's clock just before the post of each sample,
  // written before that post.
  std::vector<int64_t> sent;
  std::vector<int64_t> latencies;  // ticks; written by the consumer only
};

// One unit of throughput work: the last one wakes the producer.
void Consume(Sink* sink) {
  if (InterlockedDecrement(&sink->remaining) == 0) SetEvent(sink->done.Get());
}

// One latency sample, the |index|th.
void Arrive(Sink* sink, int index) {
  sink->latencies.push_back(Now() - sink->sent[index]);
  SetEvent(sink->done.Get());
}

// ---------------------------------------------------------------------------
// The paths. Each posts one item to its consumer thread.

class Path {
 public:
  virtual ~Path() {}
  virtual const char* name() const = 0;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual void PostConsume(Sink* sink) = 0;
  virtual void PostArrive(Sink* sink, int index) = 0;
};

class LoopPath : public Path {
 public:
  LoopPath(const char* name, base::MessageLoop::Type type)
      : name_(name), type_(type), thread_(name) {}

  const char* name() const override { return name_; }
  bool Start() override {
    return thread_.StartWith(base::Thread::Options(type_, 0));
  }
  void Stop() override { thread_.Stop(); }
  void PostConsume(Sink* sink) override {
    thread_.message_loop()->PostTask(FROM_HERE, base::Bind(&Consume, sink));
  }
  void PostArrive(Sink* sink, int index) override {
    thread_.message_loop()->PostTask(FROM_HERE,
                                     base::Bind(&Arrive, sink, index));
  }

 private:
  const char* name_;
  base::MessageLoop::Type type_;
  base::Thread thread_;
};

// A FIFO under a critical section; the consumer sleeps on an auto-reset
// event that a post sets when it finds the queue empty.
class CriticalSectionPath : public Path {
 public:
  CriticalSectionPath()
      : wake_(CreateEventW(NULL, FALSE, FALSE, NULL)) {
    InitializeCriticalSectionAndSpinCount(&lock_, 2000);
  }
  ~CriticalSectionPath() override { DeleteCriticalSection(&lock_); }

  const char* name() const override { return "CRITICAL_SECTION + event"; }
  bool Start() override {
    thread_.Set(CreateThread(NULL, 0, &ThreadMain, this, 0, NULL));
    return thread_.IsValid();
  }
  void Stop() override {
    Push(Item{ITEM_QUIT, NULL, 0});
    WaitForSingleObject(thread_.Get(), INFINITE);
  }
  void PostConsume(Sink* sink) override {
    Push(Item{ITEM_CONSUME, sink, 0});
  }
  void PostArrive(Sink* sink, int index) override {
    Push(Item{ITEM_ARRIVE, sink, index});
  }

 private:
  enum ItemKind { ITEM_CONSUME, ITEM_ARRIVE, ITEM_QUIT };
  struct Item {
    ItemKind kind;
    Sink* sink;
    int index;
  };

  void Push(const Item& item) {
    EnterCriticalSection(&lock_);
    const bool was_empty = queue_.empty();
    queue_.push_back(item);
    LeaveCriticalSection(&lock_);
    if (was_empty) SetEvent(wake_.Get());
  }

  static DWORD WINAPI ThreadMain(void* param) {
    static_cast<CriticalSectionPath*>(param)->Loop();
    return 0;
  }

  void Loop() {
    std::deque<Item> batch;
    for (;;) {
      EnterCriticalSection(&lock_);
      batch.swap(queue_);
      LeaveCriticalSection(&lock_);
      if (batch.empty()) {
        WaitForSingleObject(wake_.Get(), INFINITE);
        continue;
      }
      for (const Item& item : batch) {
        switch (item.kind) {
          case ITEM_CONSUME:
            Consume(item.sink);
            break;
          case ITEM_ARRIVE:
            Arrive(item.sink, item.index);
            break;
          case ITEM_QUIT:
            return;
        }
      }
      batch.clear();
    }
  }

  CRITICAL_SECTION lock_;
  std::deque<Item> queue_;
  base::win::ScopedHandle wake_;
  base::win::ScopedHandle thread_;
};

// PostThreadMessage to a thread in a GetMessage loop. A thread's message
// queue holds a limited number of posts; a full queue is retried.
class ThreadMessagePath : public Path {
 public:
  enum { kMsgConsume = WM_APP + 1, kMsgArrive };

  ThreadMessagePath()
      : ready_(CreateEventW(NULL, TRUE, FALSE, NULL)), thread_id_(0) {}

  const char* name() const override { return "PostThreadMessage"; }
  bool Start() override {
    thread_.Set(CreateThread(NULL, 0, &ThreadMain, this, 0, &thread_id_));
    if (!thread_.IsValid()) return false;
    WaitForSingleObject(ready_.Get(), INFINITE);
    return true;
  }
  void Stop() override {
    Post(WM_QUIT, 0, 0);
    WaitForSingleObject(thread_.Get(), INFINITE);
  }
  void PostConsume(Sink* sink) override {
    Post(kMsgConsume, reinterpret_cast<WPARAM>(sink), 0);
  }
  void PostArrive(Sink* sink, int index) override {
    Post(kMsgArrive, reinterpret_cast<WPARAM>(sink),
         static_cast<LPARAM>(index));
  }

 private:
  void Post(UINT message, WPARAM wparam, LPARAM lparam) {
    while (!PostThreadMessageW(thread_id_, message, wparam, lparam))
      SwitchToThread();
  }

  static DWORD WINAPI ThreadMain(void* param) {
    ThreadMessagePath* self = static_cast<ThreadMessagePath*>(param);
    MSG msg;
    // Makes the thread's message queue.
    PeekMessageW(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(self->ready_.Get());
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
      Sink* sink = reinterpret_cast<Sink*>(msg.wParam);
      if (msg.message == kMsgConsume)
        Consume(sink);
      else if (msg.message == kMsgArrive)
        Arrive(sink, static_cast<int>(msg.lParam));
    }
    return 0;
  }

  base::win::ScopedHandle ready_;
  base::win::ScopedHandle thread_;
  DWORD thread_id_;
};

// ---------------------------------------------------------------------------
// Measuring.

struct Result {
  std::string name;
  bool ok = false;
  double posts_per_second = 0;
  double post_us = 0;  // producer side: mean time of one post call
  double latency_median_us = 0;
  double latency_p90_us = 0;
  double latency_p99_us = 0;
};

// Waits for the consumer to set |sink|'s event. On a timeout the sink is
// released from |owner| and leaked: the consumer may still get to items
// that point at it.
bool WaitForSink(std::unique_ptr<Sink>* owner, DWORD timeout_ms) {
  if (WaitForSingleObject((*owner)->done.Get(), timeout_ms) == WAIT_OBJECT_0)
    return true;
  owner->release();
  return false;
}

bool Throughput(Path* path, int count, Result* result) {
  std::unique_ptr<Sink> sink(new Sink);
  sink->remaining = count;
  const int64_t start = Now();
  for (int i = 0; i < count; ++i) path->PostConsume(sink.get());
  const int64_t posted = Now();
  if (!WaitForSink(&sink, 600000)) return false;
  const double seconds = ToMicroseconds(Now() - start) / 1e6;
  result->posts_per_second = seconds > 0 ? count / seconds : 0;
  result->post_us = ToMicroseconds(posted - start) / count;
  return true;
}

bool Latency(Path* path, int samples, Result* result) {
  std::unique_ptr<Sink> sink(new Sink);
  sink->sent.resize(samples);
  sink->latencies.reserve(samples);
  for (int i = 0; i < samples; ++i) {
    sink->sent[i] = Now();
    path->PostArrive(sink.get(), i);
    if (!WaitForSink(&sink, 60000)) return false;
  }
  std::vector<int64_t> sorted = sink->latencies;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) return false;
  const auto at = [&sorted](double fraction) {
    size_t index = static_cast<size_t>(fraction * (sorted.size() - 1));
    return ToMicroseconds(sorted[index]);
  };
  result->latency_median_us = at(0.5);
  result->latency_p90_us = at(0.9);
  result->latency_p99_us = at(0.99);
  return true;
}

Result Measure(Path* path, int count, int samples) {
  Result result;
  result.name = path->name();
  if (!path->Start()) return result;
  Result warm_up;
  result.ok = Throughput(path, kWarmUp, &warm_up) &&
              Throughput(path, count, &result) &&
              Latency(path, samples, &result);
  path->Stop();
  return result;
}

std::string Ratio(double a, double b) {
  if (b <= 0) return "n/a";
  char text[32];
  snprintf(text, sizeof(text), "%.3gx", a / b);
  return text;
}

void PrintTable(const std::vector<Result>& results, int count, int samples) {
  printf("loop_bench: %d posts per throughput run, %d latency samples\n\n",
         count, samples);
  printf("%-26s %12s %9s %11s %9s %9s\n", "path", "posts/s", "post us",
         "median us", "p90 us", "p99 us");
  for (const Result& r : results) {
    if (!r.ok) {
      printf("%-26s %12s\n", r.name.c_str(), "failed");
      continue;
    }
    printf("%-26s %12.0f %9.2f %11.1f %9.1f %9.1f\n", r.name.c_str(),
           r.posts_per_second, r.post_us, r.latency_median_us,
           r.latency_p90_us, r.latency_p99_us);
  }
}

// |pairs|: indexes of (loop, baseline) in |results|.
void PrintRatios(const std::vector<Result>& results,
                 const std::vector<std::pair<int, int> >& pairs) {
  printf("\nloop / baseline    throughput  median latency\n");
  for (const auto& pair : pairs) {
    const Result& loop = results[pair.first];
    const Result& base = results[pair.second];
    printf("%s vs %s: %s  %s\n", loop.name.c_str(), base.name.c_str(),
           Ratio(loop.posts_per_second, base.posts_per_second).c_str(),
           Ratio(loop.latency_median_us, base.latency_median_us).c_str());
  }
}

void PrintJson(const std::vector<Result>& results,
               const std::vector<std::pair<int, int> >& pairs, int count,
               int samples) {
  printf("{\n  \"count\": %d,\n  \"samples\": %d,\n  \"paths\": [\n", count,
         samples);
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    printf("    {\"name\": \"%s\", \"ok\": %s, \"posts_per_second\": %.0f, "
           "\"post_us\": %.3f, \"latency_median_us\": %.2f, \"latency_p90_us\": %.2f, "
           "\"latency_p99_us\": %.2f}%s\n",
           r.name.c_str(), r.ok ? "true" : "false", r.posts_per_second,
           r.post_us, r.latency_median_us, r.latency_p90_us, r.latency_p99_us,
           i + 1 < results.size() ? "," : "");
  }
  printf("  ],\n  \"ratios\": [\n");
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Result& loop = results[pairs[i].first];
    const Result& base = results[pairs[i].second];
    printf("    {\"loop\": \"%s\", \"baseline\": \"%s\", "
           "\"throughput\": %.4g, \"median_latency\": %.4g}%s\n",
           loop.name.c_str(), base.name.c_str(),
           base.posts_per_second > 0
               ? loop.posts_per_second / base.posts_per_second
               : 0.0,
           base.latency_median_us > 0
               ? loop.latency_median_us / base.latency_median_us
               : 0.0,
           i + 1 < pairs.size() ? "," : "");
  }
  printf("  ]\n}\n");
}

int ReadPositive(const base::CommandLine& command_line, const char* name,
                 int fallback) {
  int value = 0;
  if (!command_line.HasSwitch(name)) return fallback;
  if (!base::StringToInt(command_line.GetSwitchValueASCII(name), &value) ||
      value <= 0) {
    fprintf(stderr, "loop_bench: --%s wants a positive number\n", name);
    return -1;
  }
  return value;
}

}  // namespace

int main() {
  base::AtExitManager at_exit;
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  const int count = ReadPositive(command_line, "count", kDefaultCount);
  const int samples = ReadPositive(command_line, "samples", kDefaultSamples);
  if (count < 0 || samples < 0) return 2;

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  g_ticks_per_us = frequency.QuadPart / 1e6;

  LoopPath default_loop("MessageLoop TYPE_DEFAULT",
                        base::MessageLoop::TYPE_DEFAULT);
  CriticalSectionPath critical_section;
  LoopPath ui_loop("MessageLoop TYPE_UI", base::MessageLoop::TYPE_UI);
  ThreadMessagePath thread_message;
  Path* paths[] = {&default_loop, &critical_section, &ui_loop,
                   &thread_message};

  std::vector<Result> results;
  for (Path* path : paths) results.push_back(Measure(path, count, samples));
  // Each loop against the baseline that sleeps the same way.
  const std::vector<std::pair<int, int> > pairs = {{0, 1}, {2, 3}, {2, 1}};

  if (command_line.HasSwitch("json")) {
    PrintJson(results, pairs, count, samples);
  } else {
    PrintTable(results, count, samples);
    PrintRatios(results, pairs);
  }
  for (const Result& r : results)
    if (!r.ok) return 1;
  return 0;
}

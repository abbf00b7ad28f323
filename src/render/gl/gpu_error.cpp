/*
 * Counts every reported GPU error and hands the first occurrence of each distinct message, with a
 * backtrace, to a replaceable writer. Counter and writer pointer are atomics and the set of seen
 * messages has a mutex, so several threads may report at once.
 */
#include "render/gl/gpu_error.h"

#include <execinfo.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace kv {
namespace {

void write_to_stderr(std::string_view kind, std::string_view message) {
  const std::string record = fmt::format("=== {} ===\n{}\n\n", kind, message);
  std::fwrite(record.data(), 1, record.size(), stderr);
}

std::atomic<CrashRecordWriter> g_writer{&write_to_stderr};
std::atomic<std::uint64_t> g_errors{0};

std::string current_backtrace() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += fmt::format("{:>3}: {}\n", i, names ? names[i] : "?");
  }
  std::free(names);
  return out;
}

}  // namespace

void set_gpu_crash_writer(CrashRecordWriter writer) {
  // Null restores the standard-error writer, so the stored pointer is never null.
  g_writer.store(writer ? writer : &write_to_stderr);
}

std::uint64_t gpu_error_count() { return g_errors.load(); }

void on_gpu_error(std::string_view message) {
  g_errors.fetch_add(1);
  static std::mutex mutex;
  static std::set<std::string, std::less<>> seen;
  {
    // The lock covers only the lookup and insertion; the backtrace and the writer run after its
    // release.
    std::lock_guard lock(mutex);
    if (seen.contains(message)) return;
    seen.emplace(message);
  }
  const std::string record = fmt::format("{}\n\nBacktrace:\n{}", message, current_backtrace());
  g_writer.load()(kGpuErrorKind, record);
}

}  // namespace kv

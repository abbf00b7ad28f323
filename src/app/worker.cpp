/*
 * Holds the process-wide worker count and the two replaceable handlers behind spawn_worker. They
 * are atomics because worker threads use them while another thread may install a handler.
 */
#include "app/worker.h"

#include <cstdio>
#include <cstdlib>

namespace kv {

namespace {

std::atomic<std::size_t> g_running{0};

void default_failure_handler(std::string_view what) {
  std::fprintf(stderr, "background job failed: %.*s\n", static_cast<int>(what.size()), what.data());
}

std::atomic<WorkerFailureHandler> g_failure_handler{default_failure_handler};
std::atomic<WorkerWakeHandler> g_wake_handler{nullptr};

}  // namespace

void set_worker_failure_handler(WorkerFailureHandler handler) {
  // Null restores the default, so the stored pointer can be called unchecked.
  g_failure_handler.store(handler != nullptr ? handler : default_failure_handler);
}

void set_worker_wake_handler(WorkerWakeHandler handler) { g_wake_handler.store(handler); }

std::size_t running_worker_count() { return g_running.load(); }

namespace detail {

void worker_started() { g_running.fetch_add(1); }
void worker_finished() {
  // Lowered before the wake, so the woken thread already sees this worker gone.
  g_running.fetch_sub(1);
  // Loaded once, so a concurrent reset to null can't slip between test and call.
  if (WorkerWakeHandler wake = g_wake_handler.load()) wake();
}

void report_worker_failure(std::string_view what) noexcept {
  try {
    g_failure_handler.load()(what);
  } catch (...) {
  }
}

void worker_spawn_failed() {
  std::fputs("failed to spawn thread\n", stderr);
  std::abort();
}

}  // namespace detail

}  // namespace kv

#pragma once
// Worker threads of the background jobs.
//
// Every job runs on a thread of its own that is detached at once: nobody joins it, and the
// GUI thread learns of its end only through the job's channel. The body owns its snapshot
// and the channel's sender. An exception that escapes the body is caught at the top of the
// thread, handed to the failure handler and then the body (with its sender) is destroyed,
// so the job's channel reads as disconnected — never std::terminate.
//
// The number of workers still running (body or its captured state not yet destroyed) is
// counted, so that tests and the program's exit can wait until every worker has finished.
#include <atomic>
#include <cstddef>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace kv {

// Receives the description of an exception that ended a worker. Called on the worker's
// thread; must not throw. The default writes one line to standard error; the program
// installs its crash record writer.
using WorkerFailureHandler = void (*)(std::string_view what);
void set_worker_failure_handler(WorkerFailureHandler handler);

// Called on a worker's thread once its body (and the message it sent) is done, so that a
// window waiting for events wakes up and polls. Must not throw; the default does nothing.
using WorkerWakeHandler = void (*)();
void set_worker_wake_handler(WorkerWakeHandler handler);

// Workers whose thread has not yet finished destroying its body.
std::size_t running_worker_count();

namespace detail {
void worker_started();
void worker_finished();
void report_worker_failure(std::string_view what) noexcept;
[[noreturn]] void worker_spawn_failed();
}  // namespace detail

// Starts `body` on a new detached thread. When the system refuses the thread the program
// stops with "failed to spawn thread".
template <class F>
void spawn_worker(F body) {
  detail::worker_started();
  try {
    std::thread thread([b = std::move(body)]() mutable {
      {
        F local = std::move(b);
        try {
          local();
        } catch (const std::exception& e) {
          detail::report_worker_failure(e.what());
        } catch (...) {
          detail::report_worker_failure("unknown exception");
        }
      }  // the body's state (and its channel sender) is released here
      detail::worker_finished();
    });
    thread.detach();
  } catch (const std::system_error&) {
    detail::worker_finished();
    detail::worker_spawn_failed();
  }
}

}  // namespace kv

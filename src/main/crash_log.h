#pragma once
// The crash log: a record for every panic of the process — an exception nobody caught (on
// the GUI thread, in a background job or in any other thread of ours), std::terminate, or a
// fatal signal — written to standard error and appended to "orvanta_crash.log" in the data
// directory. Writing a record never fails and never reports anything: an unwritable log
// leaves only the standard-error copy.
//
// Record: "=== Orvanta {kind} (unix={seconds}) ===\n{message}\n\n". A panic's kind is "PANIC"
// and its message "{description}\n\nBacktrace:\n{stack}", the description being
// "panicked at {where}:\n{text}" with where the thread and how it ended (C++ has no source
// location for an uncaught exception) and the stack that of the failing thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

inline constexpr const char* kCrashLogName = "orvanta_crash.log";
inline constexpr const char* kPanicKind = "PANIC";

std::string crash_record(std::string_view kind, std::string_view message,
                         std::int64_t unix_seconds);
std::string panic_description(std::string_view where, std::string_view text);
std::string panic_message(std::string_view description, std::string_view backtrace);

// Whole seconds since 1970-01-01 UTC by the system clock; 0 before that.
std::int64_t unix_seconds_now();

std::filesystem::path crash_log_path();

// Writes one record: to standard error followed by one line break, then appended to the
// crash log with one write (two processes' records never interleave).
void write_crash_log(std::string_view kind, std::string_view message);

// This thread's stack, one frame per line (names demangled where the program exports them).
std::string capture_backtrace();

// A PANIC record with this thread's stack.
void write_panic(std::string_view where, std::string_view text);

// The text of the exception being handled ("what()" of a std::exception).
std::string current_exception_text();

// The crash hooks of the process: std::set_terminate, the fatal signals (SEGV, ABRT, FPE,
// BUS, ILL; recorded, then the signal's default action ends the process) and the background
// jobs' failure handler. Call once, first thing in main.
void install_crash_handlers();
// Only the background jobs' failure handler: a job that throws writes a PANIC record.
void install_worker_crash_records();

// A label of the calling thread for the description: "thread {id}".
std::string thread_label();

}  // namespace kv

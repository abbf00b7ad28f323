#pragma once
// Uncaptured GPU errors: OpenGL's own error messages (through its debug-message hook) and the
// facade's checks of its descriptions end here, on whatever thread raised them. Each becomes a
// crash record of the kind "GPU" with a backtrace of that thread; the same message is recorded
// once per run, and the program goes on.
#include <cstdint>
#include <string_view>

namespace kv {

inline constexpr std::string_view kGpuErrorKind = "GPU";

// Writes one crash record (kind, message). Called on any thread; must not throw. The default
// writes the record to standard error; the program installs its crash-log writer.
using CrashRecordWriter = void (*)(std::string_view kind, std::string_view message);
void set_gpu_crash_writer(CrashRecordWriter writer);

// Records "{message}\n\nBacktrace:\n{backtrace}" unless the same message was recorded before.
void on_gpu_error(std::string_view message);

// Every uncaptured error so far, repeated messages included.
std::uint64_t gpu_error_count();

}  // namespace kv

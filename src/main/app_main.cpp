#include "main/app_main.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "main/command_line.h"
#include "main/crash_log.h"
#include "main/file_association.h"
#include "main/program_window.h"
#include "main/single_instance.h"
#include "platform/time_zone.h"

#include <GLFW/glfw3.h>

namespace kv {

namespace {

// With KELVORA_STARTUP_LOG set, one line on standard error says how long the first frame
// took to reach the screen.
void log_first_frame(std::chrono::steady_clock::time_point start, const ProgramWindow& window) {
  const char* wanted = std::getenv("KELVORA_STARTUP_LOG");
  if (wanted == nullptr || *wanted == '\0' || !window.first_frame_at()) return;
  const double ms =
      std::chrono::duration<double, std::milli>(*window.first_frame_at() - start).count();
  std::fprintf(stderr, "kelvora: first frame %.0f ms after start\n", ms);
}

int run(int argc, char** argv, std::chrono::steady_clock::time_point start) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine command_line = parse_command_line(args);

  const InstanceNames names = instance_names();
  std::unique_ptr<InstanceServer> server = InstanceServer::try_lock(names);
  if (!server && !command_line.start_path && !command_line.new_window &&
      send_activation(names, Activation{})) {
    return 0;  // the running instance brings its window forward
  }

  try {
    std::thread([] { register_file_association(); }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }

  auto window = ProgramWindow::open(main_window_options());
  if (!window) {
    std::fprintf(stderr, "Error: %s\n", window.error().c_str());
    return 1;
  }
  ProgramWindow& w = **window;
  if (server && server->listen([] { glfwPostEmptyEvent(); })) w.set_instance_server(server.get());
  w.create_app(command_line.start_path);
  w.frame();
  log_first_frame(start, w);
  w.run();
  // The App let go of the large records at exit; the process ends here without tearing the
  // window down piece by piece. Detached workers may still be running.
  w.set_instance_server(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

int app_main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  read_time_zone_once();
  install_crash_handlers();
  try {
    return run(argc, argv, start);
  } catch (...) {
    write_panic("the GUI thread (" + thread_label() + ")", current_exception_text());
    return 1;
  }
}

}  // namespace kv

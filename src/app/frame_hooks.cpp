#include "app/frame_hooks.h"

#include <utility>

#include "app/app.h"
#include "app/file_open.h"
#include "app/window_runner.h"

namespace kv {

namespace {

FileDialog dialog(std::string title, std::vector<FileFilter> filters = {}) {
  FileDialog d;
  d.title = std::move(title);
  d.filters = std::move(filters);
  return d;
}

void run_command(App& app, const FileCommand& command, WindowRunner* runner) {
  switch (command.kind) {
    case FileCommandKind::Exit:
      app.exiting = true;
      if (runner != nullptr) {
        runner->hide();
        runner->close();
      }
      return;
    case FileCommandKind::OpenFolderDialog:
      if (auto folder = app_ui(app).pick_folder(dialog("选择 Gerber 文件夹")))
        open_path(app, *folder);
      return;
    case FileCommandKind::OpenZipDialog:
      if (auto file =
              app_ui(app).pick_file(dialog("选择 Gerber ZIP 压缩包", {{"ZIP 压缩包", {"zip"}}}))) {
        open_path(app, *file);
      }
      return;
    case FileCommandKind::OpenProjectDialog:
      if (auto file = app_ui(app).pick_file(
              dialog("打开 Orvanta 工程 (.ovproj)", {{"Orvanta 工程", {"ovproj", "kvcm"}}}))) {
        open_project(app, *file);
      }
      return;
    case FileCommandKind::OpenPath:
    case FileCommandKind::OpenRecent:
      open_path(app, command.path);
      return;
    case FileCommandKind::OpenProject:
      open_project(app, command.path);
      return;
  }
}

}  // namespace

FrameHooks available_frame_hooks() {
  FrameHooks hooks;
  hooks.run_file_command = run_command;
  hooks.answer_unsaved_prompt = [](App& app, PromptAnswer answer, WindowRunner* runner) {
    if (!app.pending_command) return;
    const FileCommand command = *app.pending_command;
    switch (answer) {
      case PromptAnswer::Cancel:
        app.pending_command.reset();
        return;
      case PromptAnswer::Discard:
        // The work stays dirty until the command replaces it: an installed board clears it,
        // an Exit closes the window; a cancelled dialog or a missing path lose nothing.
        app.pending_command.reset();
        run_command(app, command, runner);
        return;
      case PromptAnswer::Save:
        // Without the project writer nothing can be saved: the prompt stays up.
        return;
    }
  };
  return hooks;
}

void run_or_park(App& app, const FrameHooks& hooks, FileCommand command, WindowRunner* runner) {
  if (app.board && app.dirty) {
    app.pending_command = std::move(command);
    return;
  }
  if (hooks.run_file_command) hooks.run_file_command(app, command, runner);
}

}  // namespace kv

/*
 * Decides what files dragged onto the window do and keeps the Shift state of the drag between
 * frames. update_file_drop first updates the latch and its times, then on a drop asks decide_drop
 * for a decision and carries it out through the hooks or a status. decide_drop changes no App
 * state; it looks only at the paths and the two flags it is given. note_drag_items separately
 * refreshes the items shown for the drag.
 */
#include "app/file_drop.h"

#include <fmt/format.h>

#include <system_error>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/status.h"
#include "core/board/loader.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "store/document_io.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::status(p, ec));  // follows a link to a folder
}

// Uses symlink_status, which does not follow links, so a link to a file is not a plain file,
// whereas is_folder accepts a link to a folder.
bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// A file the board loader takes from a folder: Gerber or Excellon by its first bytes, or the
// extension report by its extension.
bool is_board_file(const fs::path& p) {
  // Tested by name first, so such a file is accepted without sniffing its contents.
  if (drop_extension(p) == "extrep") return true;
  const FileKind kind = sniff_layer_file(p);
  return kind == FileKind::Gerber || kind == FileKind::Excellon;
}

}  // namespace

std::optional<std::string> drop_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return std::nullopt;
  const auto ext = file_extension(name);
  // Both cases give no extension, which compares unequal to each literal in decide_drop. Otherwise
  // "Board.ZIP" gives "zip".
  if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
  return ascii_lower(*ext);
}

DropDecision decide_drop(const std::vector<fs::path>& paths, bool shift, bool board_loaded) {
  DropDecision d;
  if (paths.empty()) return d;
  const fs::path& first = paths.front();
  const auto ext = drop_extension(first);
  // Tested before is_folder, so a folder whose name ends in .ovproj is also taken as a project.
  if (ext == "ovproj" || ext == "kvcm") {
    d.command = FileCommand{FileCommandKind::OpenProject, first};
  } else if (is_folder(first) || ext == "zip") {
    d.command = FileCommand{FileCommandKind::OpenPath, first};
  } else if (shift && board_loaded) {
    for (const fs::path& p : paths) {
      // Anything that is not a regular file is passed over without a message; if none is left, the
      // decision stays empty.
      if (is_plain_file(p)) d.references.push_back(p);
    }
  } else if (is_board_file(first) && first.has_parent_path()) {
    // The loader works on folders, so the file's parent is opened and the other dropped paths play
    // no part.
    d.command = FileCommand{FileCommandKind::OpenPath, first.parent_path()};
  } else if (!first.has_parent_path()) {
    // A bare name without a folder: nothing to open.
  } else {
    d.refused = fmt::format("无法打开拖入的文件：{}（不是工程文件、ZIP 压缩包、Gerber 或钻孔文件）",
                            path_text(first));
  }
  return d;
}

void update_file_drop(App& app, bool hovering, bool shift_now, const std::vector<fs::path>& dropped,
                      bool locked, const FrameHooks& hooks, WindowRunner* runner) {
  // Locking counts as the drag having left, so the timeout at the end can still clear old state.
  if (locked) hovering = false;
  const double now = app_now(app);
  if (hovering) {
    app.drag_hover_seen_at = now;
    if (shift_now) {
      app.drag_shift_seen_at = now;
      app.drag_shift_latch = true;
    } else if (!app.drag_shift_seen_at || now - *app.drag_shift_seen_at > kShiftLatchHold) {
      app.drag_shift_latch = false;
    }
  }
  // Worked out before the drop branch resets the state. Shift last seen at 10.00 s still counts
  // for a drop at 10.40, even though the latch is gone by then.
  const bool shift = shift_now || app.drag_shift_latch ||
                     (app.drag_shift_seen_at && now - *app.drag_shift_seen_at <= kShiftDropGrace);
  if (!locked && !dropped.empty()) {
    app.drag_shift_latch = false;
    app.drag_shift_seen_at.reset();
    app.drag_hover_seen_at.reset();
    DropDecision d = decide_drop(dropped, shift, app.board != nullptr);
    if (d.command) run_or_park(app, hooks, std::move(*d.command), runner);
    for (const fs::path& p : d.references) {
      if (hooks.load_reference_layer) hooks.load_reference_layer(app, p);
    }
    if (d.refused) set_status(app, ToastKind::Warning, std::move(*d.refused));
    return;
  }
  // A short gap in hovering keeps the state, because the drop itself may arrive in a frame that no
  // longer hovers.
  if (!hovering && app.drag_hover_seen_at && now - *app.drag_hover_seen_at > kShiftDropGrace) {
    app.drag_shift_latch = false;
    app.drag_shift_seen_at.reset();
    app.drag_hover_seen_at.reset();
  }
}

void note_drag_items(App& app, const FrameInput& input, bool locked) {
  // Cleared on each call, so items last one frame unless the input reports them again.
  app.drag_items.clear();
  app.drag_items_over = false;
  app.drag_items_dropped = false;
  if (locked) return;
  // Dropped paths take precedence when the same input also reports hovering.
  if (!input.dropped_paths.empty()) {
    app.drag_items = input.dropped_paths;
    app.drag_items_over = true;
    app.drag_items_dropped = true;
  } else if (input.files_hovering) {
    app.drag_items = input.hovered_paths;
    app.drag_items_over = true;
  }
}

}  // namespace kv

#pragma once
// What the application core asks of the windowing platform, behind one interface so that
// every rule of the core runs in tests without a window: native dialogs, repaint requests,
// the clipboard, and handing a web address or a folder to the desktop.
//
// The program's implementation runs the desktop's dialog and opener tools (argument lists,
// never a shell) and wakes its frame loop for repaints; tests use a scripted fake that
// records every call. All calls come from the GUI thread. Dialogs block until answered; a
// cancelled or failed dialog gives no path.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One entry of a dialog's type filter: a name and extensions without dots ("zip"; "*" for
// every file).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct FileDialog {
  std::string title;
  std::vector<FileFilter> filters;                    // empty: no filter
  std::optional<std::filesystem::path> start_folder;  // absent: the platform's choice
  std::string proposed_name;                          // save dialogs only
  friend bool operator==(const FileDialog&, const FileDialog&) = default;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual std::optional<std::filesystem::path> pick_folder(const FileDialog& dialog) = 0;
  virtual std::optional<std::filesystem::path> pick_file(const FileDialog& dialog) = 0;
  // Several files at once; empty when cancelled.
  virtual std::vector<std::filesystem::path> pick_files(const FileDialog& dialog) = 0;
  virtual std::optional<std::filesystem::path> save_file(const FileDialog& dialog) = 0;

  // Asks for another frame after `after` (zero: as soon as possible) even when the user
  // does nothing. Several requests in one frame mean the earliest.
  virtual void request_repaint(std::chrono::milliseconds after) = 0;

  virtual void set_clipboard(std::string_view text) = 0;
  virtual std::string clipboard() = 0;

  // Hands an http(s) address to the default browser; failures are silent.
  virtual void open_url(std::string_view url) = 0;
  // Shows a folder in the file manager; failures are silent.
  virtual void open_folder(const std::filesystem::path& folder) = 0;
};

// Services for running the core without any window (benchmarks, tools): every dialog is
// cancelled and everything else does nothing.
class NullUiServices final : public UiServices {
 public:
  std::optional<std::filesystem::path> pick_folder(const FileDialog&) override { return {}; }
  std::optional<std::filesystem::path> pick_file(const FileDialog&) override { return {}; }
  std::vector<std::filesystem::path> pick_files(const FileDialog&) override { return {}; }
  std::optional<std::filesystem::path> save_file(const FileDialog&) override { return {}; }
  void request_repaint(std::chrono::milliseconds) override {}
  void set_clipboard(std::string_view) override {}
  std::string clipboard() override { return {}; }
  void open_url(std::string_view) override {}
  void open_folder(const std::filesystem::path&) override {}
};

}  // namespace kv

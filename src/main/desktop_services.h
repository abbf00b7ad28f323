#pragma once
// The program's UI services on a Linux desktop: the native dialogs are zenity's file chooser,
// web addresses and folders go to xdg-open, the clipboard is the window's, and repaint
// requests set the frame loop's next wake-up. Programs run by argument list, never through a
// shell (spawn.h). Dialogs block the GUI thread while open, as native dialogs do.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_services.h"

struct GLFWwindow;

namespace kv {

enum class DialogKind { Folder, File, Files, Save };

// zenity's arguments for a dialog; `attach` is the X window the dialog belongs to (0 none).
std::vector<std::string> zenity_arguments(DialogKind kind, const FileDialog& dialog,
                                          unsigned long attach);

// The separator of several chosen files (a byte no file name uses in practice).
inline constexpr char kZenitySeparator = '\x1e';

// The chosen paths from zenity's output; none for an empty answer.
std::vector<std::filesystem::path> zenity_paths(const std::string& output, bool several);

// Only http:// and https:// addresses with a host are handed to the browser.
bool is_web_address(std::string_view url);

class DesktopServices final : public UiServices {
 public:
  explicit DesktopServices(GLFWwindow* window);

  std::optional<std::filesystem::path> pick_folder(const FileDialog& dialog) override;
  std::optional<std::filesystem::path> pick_file(const FileDialog& dialog) override;
  std::vector<std::filesystem::path> pick_files(const FileDialog& dialog) override;
  std::optional<std::filesystem::path> save_file(const FileDialog& dialog) override;
  void request_repaint(std::chrono::milliseconds after) override;
  void set_clipboard(std::string_view text) override;
  std::string clipboard() override;
  void open_url(std::string_view url) override;
  void open_folder(const std::filesystem::path& folder) override;

  // The earliest repaint asked for since the last call (steady clock), cleared by the call.
  std::optional<std::chrono::steady_clock::time_point> take_repaint_deadline();

 private:
  std::vector<std::filesystem::path> run_dialog(DialogKind kind, const FileDialog& dialog);

  GLFWwindow* window_ = nullptr;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> repaint_at_;
};

}  // namespace kv

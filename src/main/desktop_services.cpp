/*
 * Carries out the UI's desktop requests by running zenity and xdg-open and by calling GLFW for the
 * clipboard. The four pickers go through run_dialog, which turns the request into arguments, waits
 * for zenity and parses its output back into paths. Repaint requests are separate: they leave one
 * deadline under a mutex, which take_repaint_deadline collects and clears.
 */
#include "main/desktop_services.h"

#include <GLFW/glfw3.h>

#include <system_error>
#include <utility>

#include "main/spawn.h"
#include "main/x11_support.h"
#include "platform/text.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

std::string filter_argument(const FileFilter& f) {
  std::string patterns;
  for (const std::string& ext : f.extensions) {
    if (!patterns.empty()) patterns += ' ';
    // A bare star also matches names without an extension, which "*.*" would not.
    if (ext == "*") {
      patterns += "*";
      continue;
    }
    // The file chooser matches case-sensitively: offer both spellings.
    patterns += "*." + ascii_lower(ext) + " *." + ascii_upper(ext);
  }
  return "--file-filter=" + f.name + " | " + patterns;
}

}  // namespace

std::vector<std::string> zenity_arguments(DialogKind kind, const FileDialog& dialog,
                                          unsigned long attach) {
  std::vector<std::string> args{"zenity", "--file-selection", "--title=" + dialog.title};
  if (attach != 0) args.push_back("--attach=" + std::to_string(attach));
  switch (kind) {
    case DialogKind::Folder:
      args.push_back("--directory");
      break;
    case DialogKind::File:
      break;
    case DialogKind::Files:
      args.push_back("--multiple");
      args.push_back(std::string("--separator=") + kZenitySeparator);
      break;
    case DialogKind::Save:
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
      break;
  }
  if (kind == DialogKind::Save) {
    // Folder and proposed name are joined, so the dialog opens there with the name filled in; with
    // neither given, the option is left out.
    fs::path name = dialog.proposed_name;
    if (dialog.start_folder) name = *dialog.start_folder / name;
    if (!name.empty()) args.push_back("--filename=" + name.string());
  } else if (dialog.start_folder) {
    // Appending an empty component adds a trailing slash, /home/a becoming /home/a/, so the
    // chooser opens inside the folder instead of selecting it in its parent.
    args.push_back("--filename=" + (*dialog.start_folder / "").string());
  }
  for (const FileFilter& f : dialog.filters) args.push_back(filter_argument(f));
  return args;
}

std::vector<fs::path> zenity_paths(const std::string& output, bool several) {
  std::string text = output;
  // Takes off just the one line break zenity adds; a further one would belong to the file name.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<fs::path> paths;
  if (text.empty()) return paths;
  if (!several) return {fs::path(text)};
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(kZenitySeparator, start);
    // On the last part end is npos, and substr cuts the oversized count at the end of the text.
    // Output "a", separator, "b" gives two paths; empty parts are dropped.
    const std::string part = text.substr(start, end - start);
    if (!part.empty()) paths.emplace_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return paths;
}

bool is_web_address(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() && ascii_iequals(url.substr(0, scheme.size()), scheme)) {
      const char host = url[scheme.size()];
      if (host == '/' || host == '?' || host == '#') return false;
      // Unsigned, so UTF-8 bytes from 0x80 up do not turn negative and fail the test for spaces
      // and control characters.
      for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) return false;
      }
      return true;
    }
  }
  return false;
}

DesktopServices::DesktopServices(GLFWwindow* window) : window_(window) {}

std::vector<fs::path> DesktopServices::run_dialog(DialogKind kind, const FileDialog& dialog) {
  const unsigned long attach = x11::window_id(window_);
  const ProgramRun run = run_program(zenity_arguments(kind, dialog, attach), true);
  // zenity also exits non-zero when the user cancels, so callers see a cancelled dialog and a
  // failed start alike, as an empty result.
  if (!run.started || run.exit_status != 0) return {};
  return zenity_paths(run.output, kind == DialogKind::Files);
}

std::optional<fs::path> DesktopServices::pick_folder(const FileDialog& dialog) {
  auto paths = run_dialog(DialogKind::Folder, dialog);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::optional<fs::path> DesktopServices::pick_file(const FileDialog& dialog) {
  auto paths = run_dialog(DialogKind::File, dialog);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::vector<fs::path> DesktopServices::pick_files(const FileDialog& dialog) {
  return run_dialog(DialogKind::Files, dialog);
}

std::optional<fs::path> DesktopServices::save_file(const FileDialog& dialog) {
  auto paths = run_dialog(DialogKind::Save, dialog);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

void DesktopServices::request_repaint(std::chrono::milliseconds after) {
  const auto at = std::chrono::steady_clock::now() + after;
  std::lock_guard lock(mutex_);
  // The earliest request wins: with one pending in 500 ms, a new one for 16 ms replaces it and one
  // for 1 s is ignored.
  if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
}

std::optional<std::chrono::steady_clock::time_point> DesktopServices::take_repaint_deadline() {
  std::lock_guard lock(mutex_);
  // Reading and clearing happen under one lock, so a request from another thread lands either in
  // this answer or in the next.
  return std::exchange(repaint_at_, std::nullopt);
}

void DesktopServices::set_clipboard(std::string_view text) {
  // The copy supplies the terminating zero that GLFW needs and a string_view may lack.
  if (window_ != nullptr) glfwSetClipboardString(window_, std::string(text).c_str());
}

std::string DesktopServices::clipboard() {
  const char* text = window_ != nullptr ? glfwGetClipboardString(window_) : nullptr;
  // GLFW owns the returned text and may replace it on a later clipboard call, hence the copy;
  // null, as when the clipboard holds no text, becomes an empty string.
  return text != nullptr ? std::string(text) : std::string();
}

void DesktopServices::open_url(std::string_view url) {
  // Another kind of address is dropped silently, and a failed start is not reported to the caller
  // either.
  if (is_web_address(url)) (void)start_program({"xdg-open", std::string(url)});
}

void DesktopServices::open_folder(const fs::path& folder) {
  std::error_code ec;
  // A relative folder "-x" becomes a path beginning with a slash; if the absolute path cannot be
  // found, nothing is opened.
  const fs::path absolute = fs::absolute(folder, ec);  // never read as an option
  if (!ec) (void)start_program({"xdg-open", absolute.string()});
}

}  // namespace kv

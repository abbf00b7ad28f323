/*
 * Ties the project file type to the program by building four files and putting them in the user's
 * data folder. The register_file_association without arguments finds the executable and the
 * folder, then hands both to the overload that does the work. That one walks the list from
 * association_files, skips what is already there byte for byte, and runs the database tools only
 * after a write. A later start with the same content in place therefore writes nothing.
 */
#include "main/file_association.h"

#include <cstdlib>
#include <system_error>

#include "main/app_icon.h"
#include "main/crash_log.h"
#include "main/spawn.h"
#include "platform/atomic_file.h"
#include "platform/fs.h"
#include "platform/program_path.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMimePackage = "mime/packages/kelvora-project.xml";
constexpr const char* kDesktopEntry = "applications/kelvora.desktop";
constexpr const char* kAppIcon = "icons/hicolor/64x64/apps/kelvora.png";
constexpr const char* kDocumentIcon =
    "icons/hicolor/64x64/mimetypes/application-x-kelvora-project.png";

std::string mime_package() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         kProjectMimeType +
         "\">\n"
         "    <comment>Orvanta 工程文件</comment>\n"
         "    <sub-class-of type=\"application/json\"/>\n"
         "    <icon name=\"application-x-kelvora-project\"/>\n"
         "    <glob pattern=\"*.ovproj\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string desktop_entry(const fs::path& exe) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Orvanta\n"
         "Comment=柯岚钢网智能开孔系统\n"
         "Exec=" +
         desktop_exec_value(exe) +
         "\n"
         "Icon=kelvora\n"
         "MimeType=" +
         kProjectMimeType +
         ";\n"
         "Terminal=false\n"
         "StartupWMClass=orvanta\n"
         "Categories=Development;Engineering;Electronics;\n";
}

// Looks at the bytes as unsigned char: as signed ones, UTF-8 bytes from 0x80 up would be negative,
// count as below 0x20 and rule out paths with Chinese names.
bool has_control_character(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A file that gives no content to compare counts as different, so it gets written.
bool same_bytes(const fs::path& path, const std::string& bytes) {
  auto existing = read_whole_file(path);
  return existing && *existing == bytes;
}

}  // namespace

std::string desktop_exec_value(const fs::path& exe) {
  // Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash; then the whole value is a
  // desktop-entry string, in which a backslash is written twice; `%` is a field code
  // unless doubled.
  std::string quoted = "\"";
  // Two passes, because the backslashes added by the quoting must themselves be doubled. The path
  // /a$b% first becomes "/a\$b%" and then "/a\\$b%%"; a single backslash in the path ends up as
  // four.
  for (char c : exe.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  // Added after the escaping, which would have doubled this percent sign too.
  return value + " %f";
}

std::vector<AssociationFile> association_files(const fs::path& exe) {
  if (has_control_character(exe.string())) return {};
  const auto& app_icon = app_icon_rgba();
  const auto& doc_icon = document_icon_rgba();
  return {
      {kMimePackage, mime_package()},
      {kDesktopEntry, desktop_entry(exe)},
      {kAppIcon, encode_png(app_icon, kIconSize, kIconSize)},
      {kDocumentIcon, encode_png(doc_icon, kIconSize, kIconSize)},
  };
}

std::optional<fs::path> user_data_folder() {
  // An unset or relative value is passed over: with only HOME=/home/u the result is
  // /home/u/.local/share.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share";
  return std::nullopt;
}

std::vector<fs::path> register_file_association(const fs::path& exe, const fs::path& data_folder,
                                                bool update_databases) {
  std::vector<fs::path> written;
  for (const AssociationFile& f : association_files(exe)) {
    const fs::path target = data_folder / f.path;
    if (same_bytes(target, f.bytes)) continue;
    // The error is not looked at: without the folder the write fails, the file is left out of the
    // result and the loop goes on. It still differs at the next start and is tried again.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (write_file_atomic(target, f.bytes)) written.push_back(f.path);
  }
  if (update_databases && !written.empty()) {
    if (find_program("update-mime-database")) {
      (void)run_program({"update-mime-database", (data_folder / "mime").string()}, false);
    }
    if (find_program("update-desktop-database")) {
      (void)run_program({"update-desktop-database", (data_folder / "applications").string()},
                        false);
    }
  }
  return written;
}

void register_file_association() {
  // An exception leaving a thread's function would end the whole program, so it stops here.
  try {
    const auto exe = executable_path();
    const auto folder = user_data_folder();
    if (!exe || !folder) return;
    (void)register_file_association(*exe, *folder, true);
  } catch (...) {
    write_panic("file association (" + thread_label() + ")", current_exception_text());
  }
}

}  // namespace kv

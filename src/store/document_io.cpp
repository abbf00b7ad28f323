/*
 * Supplies the steps from which load_store_document and change_store_document are built: test for
 * the file, lock it, read it, rename a bad one aside and word the messages. The lock sits on a
 * neighbouring file, and the functions here that rename or write do not take it themselves. A
 * caller changing a store document must therefore hold the result of lock_document until its write
 * is done.
 */
#include "store/document_io.h"

#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace kv {

bool file_missing(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(path, ec);
  // symlink_status does not follow links, so a dangling link counts as present. A check that fails
  // for another reason, such as a folder that may not be searched, does not give not_found either.
  return st.type() == std::filesystem::file_type::not_found;
}

std::string path_text(const std::filesystem::path& p) { return decode_utf8_lossy(p.native()); }

kv::expected<std::string, std::string> read_text_document(const std::filesystem::path& path,
                                                          std::uint64_t max_bytes) {
  auto bytes = read_regular_file(path, max_bytes);
  if (!bytes) return kv::unexpected(std::move(bytes.error().message));
  if (!is_valid_utf8(*bytes)) {
    return kv::unexpected(fmt::format("文件“{}”不是有效的 UTF-8 文本", path_text(path)));
  }
  return std::move(*bytes);
}

kv::expected<std::filesystem::path, std::string> keep_bad_file_aside(
    const std::filesystem::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string last_error;
  for (int n = 1; n <= 100; ++n) {
    auto aside = path;
    // The first try gives "a.json.bad-20250102-030405", the second the same with "-2" added, as
    // two bad files can turn up within one second.
    aside += n == 1 ? fmt::format(".bad-{}", stamp) : fmt::format(".bad-{}-{}", stamp, n);
    auto r = rename_no_replace(path, aside);
    if (r) return aside;
    last_error = r.error();
    // With the source still there and the new name free, something other than the name stopped the
    // rename, and another counter would not help.
    if (!file_missing(path) && file_missing(aside)) break;  // not a name clash
  }
  return kv::unexpected(last_error);
}

std::filesystem::path document_lock_path(const std::filesystem::path& path) {
  auto lock = path;
  // "data/a.json" gives "data/.a.json.lock". A lock on the document itself would be lost when an
  // atomic save puts a new file in its place.
  lock.replace_filename("." + path.filename().string() + ".lock");
  return lock;
}

kv::expected<FileLock, std::string> lock_document(const std::filesystem::path& path,
                                                  std::string_view what,
                                                  std::chrono::milliseconds timeout, bool create) {
  auto lock = FileLock::acquire(document_lock_path(path), timeout, create);
  if (lock) return std::move(*lock);
  if (lock.error().code == std::errc::resource_unavailable_try_again) {
    // The format {:g} drops trailing zeros: 5000 ms reads as 5 and 250 ms as 0.25.
    return kv::unexpected(fmt::format(
        "{}“{}”正被另一个窗口修改，等待 {} 秒仍未完成，请稍后再试", what, path_text(path),
        fmt::format("{:g}", static_cast<double>(timeout.count()) / 1000)));
  }
  return kv::unexpected(
      fmt::format("无法锁定{}“{}”：{}", what, path_text(path), lock.error().message));
}

kv::expected<void, std::string> make_document_folder(const std::filesystem::path& path) {
  // A bare file name lives in the working directory, so there is no folder to create.
  if (!path.has_parent_path()) return {};
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return kv::unexpected(
        fmt::format("无法创建文件夹“{}”：{}", path_text(path.parent_path()), ec.message()));
  }
  return {};
}

kv::expected<void, std::string> save_document(const std::filesystem::path& path,
                                              const kv::expected<std::string, std::string>& text,
                                              bool make_folder) {
  // Checked first, so a failed serialisation creates no folder and leaves the old file alone.
  if (!text) return kv::unexpected(text.error());
  if (make_folder) {
    if (auto folder = make_document_folder(path); !folder) return folder;
  }
  return write_file_atomic(path, *text);
}

namespace detail {

std::string kept_aside_warning(const std::filesystem::path& path, std::string_view what,
                               const std::string& reason,
                               const kv::expected<std::filesystem::path, std::string>& aside) {
  if (aside) {
    return fmt::format("{}“{}”无法读取（{}），已改名保存为“{}”，现使用默认值", what,
                       path_text(path), reason, path_text(aside->filename()));
  }
  return fmt::format(
      "{}“{}”无法读取（{}），现使用默认值；该文件暂时无法改名保存（{}），更改前会再试，不会覆盖它",
      what, path_text(path), reason, aside.error());
}

std::string not_overwritten_error(const std::filesystem::path& path, std::string_view what,
                                  const std::string& reason, const std::string& aside_error) {
  return fmt::format("{}“{}”无法读取（{}），也无法改名保存（{}），未覆盖它，本次更改未保存", what,
                     path_text(path), reason, aside_error);
}

void remove_document_temp_files(const std::filesystem::path& path) {
  remove_stale_temp_files(path);
  if (auto target = resolve_write_target(path); target && *target != path) {
    remove_stale_temp_files(*target);
  }
}

}  // namespace detail

}  // namespace kv

/*
 * Answers the folder load's questions about files from one of two sources: the disk, or a
 * MemoryFolder whose maps are keyed by the text of the full path. FileAccess holds a pointer to
 * the memory folder, and its methods branch on it, null meaning the disk. Both branches list in
 * sorted order and report failures as IoError, so the loader runs the same code for either source.
 * FileAccess does not own the memory folder, which has to outlive it.
 */
#include "core/board/file_access.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace kv {

namespace {

// One error for two cases, a path that is not held and a file held without its bytes: the caller
// sees both as a file that does not exist.
IoError not_held(const std::filesystem::path& path) {
  return make_io_error(std::make_error_code(std::errc::no_such_file_or_directory), "无法读取文件",
                       path);
}

kv::expected<FolderEntries, IoError> read_disk_folder(const std::filesystem::path& folder,
                                                      bool with_folders) {
  // Read with readdir: the entry's type comes with the listing itself (only a link, or a file
  // system that gives no type, is looked up, the link followed), and the names are sorted
  // before they become paths.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return kv::unexpected(
        make_io_error(std::error_code(errno, std::generic_category()), "无法列出文件夹", folder));
  }
  // Closes the directory on every way out, also when a string or vector below throws.
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, ::closedir);
  std::vector<std::string> files, folders;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st {};
      // Flags of 0 make the look-up follow links. A dangling link fails here and is left out of
      // the listing, as is an entry deleted in the meantime.
      if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;
      // Devices, sockets and pipes end as DT_UNKNOWN and so land in neither list.
      type = S_ISREG(st.st_mode) ? DT_REG : (S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN);
    }
    if (type == DT_REG) {
      files.emplace_back(name);
    } else if (with_folders && type == DT_DIR) {
      folders.emplace_back(name);
    }
  }
  // Listing order is the file system's; sorted so that every run sees the same order (the
  // order of the paths, as they differ in their last part only).
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  FolderEntries out;
  out.files.reserve(files.size());
  for (const std::string& f : files) out.files.push_back(folder / f);
  out.folders.reserve(folders.size());
  for (const std::string& f : folders) out.folders.push_back(folder / f);
  return out;
}

}  // namespace

MemoryFolder::MemoryFolder(std::filesystem::path root) : root_(std::move(root)) {
  // The root is entered without a parent; it is where the climb in make_folder stops.
  folders_.emplace(root_.native(), Folder{});
}

// Climbs until it meets a folder that exists, then links each new one into its parent on the way
// back. For "a/b" in a fresh tree it enters root/a/b, then root/a, and stops at the root. The path
// has to lie at or below the root.
void MemoryFolder::make_folder(const std::filesystem::path& path) {
  if (!folders_.try_emplace(path.native()).second) return;
  const std::filesystem::path parent = path.parent_path();
  make_folder(parent);
  folders_[parent.native()].folders.insert(path);
}

std::filesystem::path MemoryFolder::full_path(const std::filesystem::path& rel) const {
  std::filesystem::path path = root_;
  // Joined part by part because the maps compare text: "a//b" and "a/b" name the same file but
  // would be different keys.
  for (const auto& part : rel) path /= part;
  return path;
}

void MemoryFolder::add_folder(const std::filesystem::path& rel) { make_folder(full_path(rel)); }

void MemoryFolder::add_file(const std::filesystem::path& rel, std::uint64_t size,
                            std::optional<std::string> bytes) {
  const std::filesystem::path path = full_path(rel);
  const std::filesystem::path parent = path.parent_path();
  make_folder(parent);
  folders_[parent.native()].files.insert(path);
  // Adding a path again replaces its size and bytes, while the parent's set still holds it once.
  files_[path.native()] = File{size, std::move(bytes)};
}

const MemoryFolder::File* MemoryFolder::file(const std::filesystem::path& path) const {
  const auto it = files_.find(path.native());
  return it == files_.end() ? nullptr : &it->second;
}

const MemoryFolder::Folder* MemoryFolder::folder(const std::filesystem::path& path) const {
  const auto it = folders_.find(path.native());
  return it == folders_.end() ? nullptr : &it->second;
}

kv::expected<FolderEntries, IoError> FileAccess::list(const std::filesystem::path& folder,
                                                      bool with_folders) const {
  if (memory_ == nullptr) return read_disk_folder(folder, with_folders);
  const MemoryFolder::Folder* held = memory_->folder(folder);
  if (held == nullptr) {
    return kv::unexpected(make_io_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                        "无法列出文件夹", folder));
  }
  FolderEntries out;
  // The sets are ordered by path already, so no sort is needed as for the disk.
  out.files.assign(held->files.begin(), held->files.end());
  if (with_folders) out.folders.assign(held->folders.begin(), held->folders.end());
  return out;
}

std::optional<std::uint64_t> FileAccess::size(const std::filesystem::path& path) const {
  if (memory_ == nullptr) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(size);
  }
  const MemoryFolder::File* f = memory_->file(path);
  if (f == nullptr) return std::nullopt;
  // The size given to add_file, known also for a file held without bytes.
  return f->size;
}

kv::expected<std::string, IoError> FileAccess::read(const std::filesystem::path& path,
                                                    std::uint64_t max_bytes) const {
  if (memory_ == nullptr) return read_whole_file(path, max_bytes);
  const MemoryFolder::File* f = memory_->file(path);
  if (f == nullptr || !f->bytes) return kv::unexpected(not_held(path));
  // Measured on the bytes themselves, not on the listed size; a file of exactly max_bytes is still
  // read.
  if (f->bytes->size() > max_bytes) {
    return kv::unexpected(file_too_large_error(path, f->bytes->size(), max_bytes));
  }
  // Returns a copy; held_bytes gives the same contents without one.
  return *f->bytes;
}

// The pointer is borrowed from the memory folder and is good only until that folder goes or the
// file is added again.
const std::string* FileAccess::held_bytes(const std::filesystem::path& path) const {
  if (memory_ == nullptr) return nullptr;
  const MemoryFolder::File* f = memory_->file(path);
  return f != nullptr && f->bytes ? &*f->bytes : nullptr;
}

FileKind FileAccess::sniff(const std::filesystem::path& path) const {
  if (memory_ == nullptr) return sniff_layer_file(path);
  if (const std::string* bytes = held_bytes(path)) return sniff_layer_contents(path, *bytes);
  // Listed without its bytes: a file that is never read, known by its name alone.
  return is_never_read(path) ? FileKind::Other : FileKind::Unreadable;
}

}  // namespace kv

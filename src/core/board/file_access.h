#pragma once
// Where the folder load finds a board's files: on disk, or, for an archive unpacked into
// memory, in its entries as they would lie in its extraction folder. Listing, sizes, sniffing
// and reading all go through one `FileAccess`, so that both give the same board.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/board/loader.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

// The files and subfolders directly in one folder, each list in path order.
struct FolderEntries {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
};

// Files held in memory below the folder they stand for. A file or folder is found by the path
// the listing gives for it: the root joined with the parts of its relative path.
class MemoryFolder {
 public:
  explicit MemoryFolder(std::filesystem::path root);

  // `rel` is a safe relative path (no "..", no root); the folders above it are made too.
  // A file without bytes is listed at its size; reading it fails.
  void add_file(const std::filesystem::path& rel, std::uint64_t size,
                std::optional<std::string> bytes);
  void add_folder(const std::filesystem::path& rel);

  struct File {
    std::uint64_t size = 0;
    std::optional<std::string> bytes;
  };
  struct Folder {
    std::set<std::filesystem::path> files;
    std::set<std::filesystem::path> folders;
  };
  // None when nothing of that kind is held at the path.
  const File* file(const std::filesystem::path& path) const;
  const Folder* folder(const std::filesystem::path& path) const;

 private:
  // The root joined with the parts of `rel`, as the listing joins them.
  std::filesystem::path full_path(const std::filesystem::path& rel) const;
  // The folder at `path` (below or at the root), made with its parents when missing.
  void make_folder(const std::filesystem::path& path);

  std::filesystem::path root_;
  std::map<std::string, File> files_;      // by the full path
  std::map<std::string, Folder> folders_;  // likewise
};

class FileAccess {
 public:
  FileAccess() = default;  // the disk
  explicit FileAccess(const MemoryFolder* memory) : memory_(memory) {}

  // Files (links to files included) and, with `with_folders`, subfolders of the folder.
  kv::expected<FolderEntries, IoError> list(const std::filesystem::path& folder,
                                            bool with_folders) const;
  std::optional<std::uint64_t> size(const std::filesystem::path& path) const;
  // As read_whole_file(path, max_bytes).
  kv::expected<std::string, IoError> read(const std::filesystem::path& path,
                                          std::uint64_t max_bytes) const;
  // The bytes of a file held in memory; none when the files are on disk.
  const std::string* held_bytes(const std::filesystem::path& path) const;
  // As sniff_layer_file.
  FileKind sniff(const std::filesystem::path& path) const;

 private:
  const MemoryFolder* memory_ = nullptr;
};

}  // namespace kv

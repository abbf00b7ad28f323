#pragma once
// Loader pieces shared between the folder and the archive path.
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/board/board_holes.h"
#include "core/board/file_access.h"
#include "core/board/loader.h"

namespace kv::detail {

// A file of an archive read while the rest of the archive was still being unpacked: its
// sniffed kind and, for a Gerber file, its parse and parse time.
struct ReadAhead {
  FileKind kind = FileKind::Other;
  std::optional<kv::expected<GerberLayer, IoError>> parsed;
  std::chrono::nanoseconds parse_time{0};
  std::optional<DrillReadAhead> drill;  // an Excellon file's first reading
};

// Read-ahead files by the lexically normal form of their path. The archive path fills it
// only with parses made under a budget that was never exceeded, so each is exactly what the
// folder load would make of the file.
using ReadAheadFiles = std::unordered_map<std::string, ReadAhead>;

// Sniffs the file and parses it when it is a Gerber file, charging its objects to the
// budget when one is given.
ReadAhead read_layer_file(const std::filesystem::path& path, ObjectBudget* budget,
                          std::uint64_t max_file_bytes,
                          std::optional<FileKind> known_kind = std::nullopt);
// The same for a file whose bytes are at hand (no larger than the loader's file bound).
ReadAhead read_layer_bytes(const std::filesystem::path& path, std::string_view bytes,
                           ObjectBudget* budget);

inline std::string read_ahead_key(const std::filesystem::path& path) {
  return path.lexically_normal().string();
}
// The file read ahead for `path`, or none. A listed path is mostly in normal form already.
inline ReadAhead* find_read_ahead(ReadAheadFiles& files, const std::filesystem::path& path) {
  auto it = files.find(path.native());
  if (it == files.end()) it = files.find(read_ahead_key(path));
  return it == files.end() ? nullptr : &it->second;
}

// list_files_recursive with the folder's files read through `files`.
kv::expected<std::vector<std::filesystem::path>, IoError> list_files_recursive(
    const FileAccess& files, const std::filesystem::path& folder, int depth,
    const std::function<FileKind(const std::filesystem::path&)>& kind_of);

// `look_beside`: a chosen Gerber folder without drill files also takes the drill files of a
// neighbouring "drill" folder. Off for archives, whose folder lives in the temporary directory.
// With `memory` the folder's files are those it holds, not the ones on disk.
kv::expected<Board, IoError> load_folder(const std::filesystem::path& folder,
                                         const std::shared_ptr<LoadProgress>& progress,
                                         bool extract_pads, bool look_beside,
                                         const LoadLimits& limits,
                                         ReadAheadFiles* read_ahead = nullptr,
                                         const MemoryFolder* memory = nullptr);

// The failure of a load that ran out of memory.
IoError out_of_memory_error();

}  // namespace kv::detail

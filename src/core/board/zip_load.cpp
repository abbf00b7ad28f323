// Loading a board from a ZIP archive: the archive is unpacked into a private folder in the
// temporary directory, then loaded like any folder. An archive of entries of known, bounded
// size is unpacked into memory instead: its files are listed and read where they are held,
// under the names they would have in its folder (which is made, to clear what an earlier
// load left there, and removed again at once).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "core/board/file_access.h"
#include "core/board/in_order.h"
#include "core/board/loader.h"
#include "core/board/loader_internal.h"
#include "core/board/parse_cost.h"
#include "core/gerber/chunked_parse.h"
#include "platform/fs.h"
#include "platform/out_of_memory.h"
#include "platform/siphash.h"
#include "platform/text.h"
#include "platform/zip_archive.h"

namespace kv {

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool is_zip_path(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || std::filesystem::is_directory(st)) return false;
  const std::string name = file_name_text(path);
  const auto ext = file_extension(name);
  return ext && ext->size() == 3 && ascii_iequals(*ext, "zip");
}

// The extraction folder and the lock that keeps other instances away from it while this
// load runs. The folder is new and private to this user: an old folder of this archive
// is emptied only when nobody holds its lock; a planted link or a folder of another user
// is left alone and a fresh, uniquely named folder is used instead.
struct ExtractionFolder {
  std::filesystem::path dir;
  std::filesystem::path lock_file;
  FileLock lock;
  // Removed already: the path may be another load's folder by now (the name stays, as the
  // files of an archive held in memory are named after it).
  bool removed = false;
};

// Removes the folder with everything in it, then its lock file, while the lock is still held;
// once only. Never throws: a folder that stays (memory ran out while removing it) is cleared by
// the next load of the same archive.
void remove_extraction_folder(ExtractionFolder& folder) noexcept {
  if (folder.removed) return;
  folder.removed = true;
  try {
    std::error_code ec;
    std::filesystem::remove_all(folder.dir, ec);  // never follows links inside
    if (folder.lock.held()) std::filesystem::remove(folder.lock_file, ec);
  } catch (const std::bad_alloc&) {
  }
  folder.lock = FileLock();
}

// Folders that earlier loads of the same archive had to take beside the usual one, once
// nobody holds them any more.
void remove_stale_side_folders(const std::filesystem::path& tmp, const std::string& base) {
  std::error_code ec;
  const std::string prefix = base + "_";
  for (std::filesystem::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.ends_with(".lock") || !is_own_plain_dir(it->path())) {
      continue;
    }
    const std::filesystem::path lock_file = it->path().string() + ".lock";
    FileLock lock = FileLock::try_acquire(lock_file);
    if (!lock.held()) continue;
    std::error_code rec;
    std::filesystem::remove_all(it->path(), rec);
    std::filesystem::remove(lock_file, rec);
  }
}

kv::expected<ExtractionFolder, IoError> make_extraction_folder(std::uint64_t fingerprint) {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return kv::unexpected(make_io_error(ec, "无法确定临时文件夹", ""));
  const std::string base = fmt::format("kelvora_zip_{:016x}", fingerprint);
  ExtractionFolder out;
  out.lock_file = tmp / (base + ".lock");
  out.lock = FileLock::try_acquire(out.lock_file);
  if (out.lock.held()) {
    remove_stale_side_folders(tmp, base);
    out.dir = tmp / base;
    std::error_code lec;
    const auto st = std::filesystem::symlink_status(out.dir, lec);
    bool usable = true;
    if (!lec && st.type() != std::filesystem::file_type::not_found) {
      usable = is_own_plain_dir(out.dir);
      if (usable) {
        std::error_code rec;
        std::filesystem::remove_all(out.dir, rec);  // never follows links inside
      }
    }
    if (usable && create_private_dir(out.dir)) return out;
  }
  // In use by another load, or not ours: a new folder beside it, locked while we use it.
  auto unique = create_unique_private_dir(tmp, base + "_");
  if (!unique) return kv::unexpected(std::move(unique).error());
  out.dir = std::move(*unique);
  out.lock_file = out.dir.string() + ".lock";
  out.lock = FileLock::try_acquire(out.lock_file);
  return out;
}

// The new, private file `target` (its folder exists, nothing may be there yet): its
// descriptor, or the text of the failure.
kv::expected<int, std::string> open_new_file(const std::filesystem::path& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kv::unexpected(errno_text(errno));
  return fd;
}

// Closes a new file; on `err` (or a failing close) removes it and gives the failure's text.
kv::expected<void, std::string> close_new_file(int fd, const std::filesystem::path& target,
                                               int err) {
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return {};
  std::error_code ec;
  std::filesystem::remove(target, ec);
  return kv::unexpected(errno_text(err));
}

// Writes one entry below `root` (its folder exists); the text of the failure otherwise,
// with the partial file removed. Every byte counts against the archive's shared budget;
// `over_budget` is set when the budget runs out.
kv::expected<void, std::string> extract_entry(const ZipArchive& zip, std::size_t index,
                                              const std::filesystem::path& target,
                                              const ZipLimits& limits,
                                              std::atomic<std::uint64_t>& total,
                                              std::atomic<bool>& over_budget) {
  const auto fd = open_new_file(target);
  if (!fd) return kv::unexpected(fd.error());
  auto res = zip.read_entry(index, limits.max_total_bytes, [&](std::string_view piece) {
    if (total.fetch_add(piece.size()) + piece.size() > limits.max_total_bytes ||
        over_budget.load()) {
      over_budget.store(true);
      return false;
    }
    return write_all(*fd, piece);
  });
  const bool closed = ::close(*fd) == 0;
  if (!res || !closed) {
    std::error_code ec;
    std::filesystem::remove(target, ec);
    if (!res && res.error() == kZipLimitExceeded) over_budget.store(true);
    return kv::unexpected(res ? std::string("写入失败") : res.error());
  }
  return {};
}

// Writes `bytes` into the new file `target`.
kv::expected<void, std::string> write_entry_file(const std::filesystem::path& target,
                                                 std::string_view bytes) {
  const auto fd = open_new_file(target);
  if (!fd) return kv::unexpected(fd.error());
  return close_new_file(*fd, target, write_all(*fd, bytes) ? 0 : errno);
}

// Makes the new file `target` of `size` bytes without writing them (a hole of zeros).
kv::expected<void, std::string> make_sized_file(const std::filesystem::path& target,
                                                std::uint64_t size) {
  const auto fd = open_new_file(target);
  if (!fd) return kv::unexpected(fd.error());
  return close_new_file(*fd, target, ::ftruncate(*fd, static_cast<off_t>(size)) == 0 ? 0 : errno);
}

// Entries up to this size are inflated into memory and sniffed and parsed there (then kept
// there, or written out in one piece); larger ones are streamed to their file and read back
// from it.
constexpr std::uint64_t kInMemoryEntryBytes = std::uint64_t{64} << 20;

std::string too_big_text(const ZipLimits& limits) {
  return fmt::format("ZIP 压缩包解压后超过 {} MB 的上限，疑似压缩炸弹，已停止解压",
                     limits.max_total_bytes / (1024 * 1024));
}

}  // namespace

std::uint64_t archive_fingerprint(const std::filesystem::path& path) {
  std::string bytes = decode_utf8_lossy(path.string());
  bytes.push_back(static_cast<char>(0xFF));
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) {
    for (int i = 0; i < 8; ++i) {
      bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF));
    }
  }
  return siphash13(bytes);
}

namespace {

kv::expected<Board, IoError> load_archive(const std::filesystem::path& path,
                                          const std::shared_ptr<LoadProgress>& progress,
                                          bool extract_pads, const ZipLimits& limits,
                                          const LoadLimits& load_limits) {
  auto zip = ZipArchive::open(path);
  if (!zip) return kv::unexpected(std::move(zip).error());
  const std::size_t count = zip->entry_count();
  if (count > limits.max_entries) {
    return kv::unexpected(IoError{std::make_error_code(std::errc::file_too_large),
                                  fmt::format("ZIP 压缩包条目过多（{} 个，上限 {} 个），已拒绝解压",
                                              count, limits.max_entries)});
  }
  std::uint64_t declared = 0;
  for (std::size_t i = 0; i < count; ++i) declared += zip->entry_size(i).value_or(0);
  if (declared > limits.max_total_bytes) {
    return kv::unexpected(
        IoError{std::make_error_code(std::errc::file_too_large), too_big_text(limits)});
  }

  // Which entries to write, decided in directory order; notes stay in that order. The folders
  // to make (folder entries and the parents of files) are kept in the same order.
  struct Job {
    std::size_t index;
    std::string name;
    std::filesystem::path rel;
    std::optional<std::uint64_t> size;  // declared uncompressed size
    bool never_read = false;            // see is_never_read
  };
  std::vector<Job> jobs;
  std::vector<std::filesystem::path> dirs;
  std::vector<std::optional<std::string>> entry_notes(count);
  std::set<std::filesystem::path> seen;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> name = zip->entry_name(i);
    if (!name) {
      entry_notes[i] = fmt::format("ZIP 条目 {} 无法读取，已跳过", i);
      continue;
    }
    if (name->ends_with('/') || name->ends_with('\\')) {  // folder entry
      if (auto rel = safe_entry_path(*name)) dirs.push_back(std::move(*rel));
      continue;
    }
    std::optional<std::filesystem::path> rel = safe_entry_path(*name);
    if (!rel) {
      entry_notes[i] = fmt::format("ZIP 条目路径不安全，已跳过：{}", *name);
      continue;
    }
    if (!seen.insert(*rel).second) {
      entry_notes[i] = fmt::format("ZIP 条目重名，已跳过重复的一项：{}", *name);
      continue;
    }
    if (rel->has_parent_path()) dirs.push_back(rel->parent_path());
    const bool never_read = is_never_read(*rel);
    jobs.push_back(Job{i, std::move(*name), std::move(*rel), zip->entry_size(i), never_read});
  }

  // Held in memory when every entry to be read declares a size within the bounds; else
  // written out.
  bool in_memory = true;
  std::uint64_t to_hold = 0;
  for (const Job& j : jobs) {
    if (j.never_read) continue;
    if (!j.size || *j.size > kInMemoryEntryBytes || *j.size > load_limits.max_file_bytes) {
      in_memory = false;
      break;
    }
    to_hold += *j.size;
  }
  in_memory = in_memory && to_hold <= limits.max_held_bytes;

  // Entries are inflated in parallel through the one opened archive, largest first. Each file
  // is then sniffed and, when it is a Gerber file, parsed, so that parsing overlaps the
  // unpacking of the other entries. The parses go costliest first, by what a look at the
  // inflated text suggests (a file of strokes takes far longer than a copper file of its
  // size), so that no costly one starts last and keeps one core busy alone. The parses are
  // charged to a budget of their own: should it run out, the read-ahead is dropped and the
  // folder load reads every file afresh under the board's budget, as without it.
  // Entries that are never read cost nothing and go last.
  const auto cost = [](const Job& j) { return j.never_read ? 0 : j.size.value_or(0); };
  std::stable_sort(jobs.begin(), jobs.end(),
                   [&](const Job& a, const Job& b) { return cost(a) > cost(b); });
  ObjectBudget ahead_budget(load_limits.max_board_objects);
  std::atomic<std::uint64_t> total{0};
  std::atomic<bool> over{false};
  // The calling thread makes the extraction folder while the other threads inflate; a file is
  // written once the folder stands (Pending → Ready, or Failed when it cannot be made).
  enum FolderState : int { Pending, Ready, Failed };
  std::atomic<int> folder_state{Pending};
  ExtractionFolder folder;
  const auto wait_for_folder = [&] {
    folder_state.wait(Pending);
    return folder_state.load() == Ready;
  };
  // What the folder load finds ready: the files read ahead and, for an archive held in memory,
  // the folder of its files. Each entry goes in as it comes out (once the extraction folder
  // stands), so that none of this is left for the calling thread after the workers.
  detail::ReadAheadFiles read_ahead;
  std::optional<MemoryFolder> memory;  // made with the extraction folder
  std::mutex found_mutex;
  const auto keep_read = [&](const Job& job, std::optional<detail::ReadAhead> read) {
    if (!read) return;
    std::string key = detail::read_ahead_key(folder.dir / job.rel);
    const std::lock_guard<std::mutex> lock(found_mutex);
    read_ahead.emplace(std::move(key), std::move(*read));
  };
  const auto keep_held = [&](const Job& job, std::uint64_t size, std::optional<std::string> bytes) {
    const std::lock_guard<std::mutex> lock(found_mutex);
    memory->add_file(job.rel, size, std::move(bytes));
  };
  const auto note_failure = [&](const Job& job, const std::string& why) {
    if (!over.load()) {
      entry_notes[job.index] = fmt::format("ZIP 条目解压失败，已跳过：{}（{}）", job.name, why);
    }
  };
  // Inflated entries waiting for their parse, by job.
  std::vector<std::string> inflated(jobs.size());
  const auto count_done = [&] {
    if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
  };
  // The first step: the entry inflated (then the cost of its parse), or handled in full.
  const auto inflate = [&](std::size_t k) -> std::optional<std::uint64_t> {
    const auto done = [&] {
      count_done();
      return std::nullopt;
    };
    if (over.load()) return done();
    const Job& job = jobs[k];
    if (job.never_read) {
      // Its bytes are never looked at: it is not inflated, only listed at its declared size
      // (on disk a sparse file, which takes no room) so that the listing finds it as it is.
      if (!wait_for_folder()) return done();
      if (in_memory) {
        keep_held(job, job.size.value_or(0), std::nullopt);
        keep_read(job, detail::ReadAhead{});
        return done();
      }
      auto made = make_sized_file(folder.dir / job.rel, job.size.value_or(0));
      if (!made) {
        note_failure(job, made.error());
        return done();
      }
      keep_read(job, detail::ReadAhead{});
      return done();
    }
    if (!job.size || *job.size > kInMemoryEntryBytes || *job.size > load_limits.max_file_bytes) {
      if (!wait_for_folder()) return done();
      const std::filesystem::path target = folder.dir / job.rel;
      auto ok = extract_entry(*zip, job.index, target, limits, total, over);
      if (!ok) {
        note_failure(job, ok.error());
        return done();
      }
      if (!ahead_budget.exceeded.load()) {
        keep_read(job, detail::read_layer_file(target, &ahead_budget, load_limits.max_file_bytes));
      }
      return done();
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(*job.size));
    bool longer = false;
    auto res = zip->read_entry(job.index, limits.max_total_bytes, [&](std::string_view piece) {
      if (total.fetch_add(piece.size()) + piece.size() > limits.max_total_bytes || over.load()) {
        over.store(true);
        return false;
      }
      if (data.size() + piece.size() > *job.size) {
        longer = true;
        return false;
      }
      data.append(piece);
      return true;
    });
    if (!res) {
      if (res.error() == kZipLimitExceeded) over.store(true);
      note_failure(job,
                   longer ? fmt::format("数据长于目录所写的 {} 字节", *job.size) : res.error());
      return done();
    }
    const std::uint64_t cost = estimated_parse_cost(data);
    inflated[k] = std::move(data);
    return cost;
  };
  // The second step: the inflated entry sniffed, parsed, then held or written out.
  const auto read = [&](std::size_t k) {
    const Job& job = jobs[k];
    std::string data = std::move(inflated[k]);
    std::optional<detail::ReadAhead> parsed;
    if (!over.load() && !ahead_budget.exceeded.load()) {
      parsed = detail::read_layer_bytes(job.rel, data, &ahead_budget);  // named as its file
    }
    if (wait_for_folder()) {
      if (in_memory) {
        const std::uint64_t size = data.size();
        keep_held(job, size, std::move(data));
        keep_read(job, std::move(parsed));
      } else if (auto written = write_entry_file(folder.dir / job.rel, data)) {
        keep_read(job, std::move(parsed));
      } else {
        note_failure(job, written.error());
      }
    }
    count_done();
  };
  // Most of the parsing happens here, so the progress counts the entries; the folder load
  // then counts its listed files again, quickly, from what was read ahead.
  if (progress) {
    progress->total.store(jobs.size());
    progress->done.store(0);
    progress->stage.store(LoadStage::Parsing);
  }
  std::optional<IoError> folder_error;
  {
    tbb::task_group unpacking;
    unpacking.run([&] {
      for_each_in_two_steps(
          jobs.size(), inflate, read, [&](std::size_t k) { return max_parse_cost(cost(jobs[k])); },
          help_gerber_parses);
    });
    try {
      auto made = make_extraction_folder(archive_fingerprint(path));
      if (made) {
        folder = std::move(*made);
        if (in_memory) {
          memory.emplace(folder.dir);
          for (const std::filesystem::path& d : dirs) memory->add_folder(d);
        } else {
          for (const std::filesystem::path& d : dirs) {
            std::error_code ec;
            std::filesystem::create_directories(folder.dir / d, ec);
          }
        }
        folder_state.store(Ready);
      } else {
        folder_error = std::move(made).error();
        folder_state.store(Failed);
      }
      folder_state.notify_all();
      // The files of an archive held in memory take only their names from the folder: it
      // goes now, while the other threads unpack, not after the load.
      if (in_memory && folder_state.load() == Ready) remove_extraction_folder(folder);
      unpacking.wait();
    } catch (...) {
      // Memory ran out here or in a worker: the others finish, the folder goes.
      if (folder_state.load() == Pending) folder_state.store(Failed);
      folder_state.notify_all();
      unpacking.cancel();
      try {
        unpacking.wait();
      } catch (...) {
      }
      if (!folder.dir.empty()) remove_extraction_folder(folder);
      throw;
    }
  }
  if (folder_error) return kv::unexpected(std::move(*folder_error));
  if (over.load()) {
    remove_extraction_folder(folder);
    return kv::unexpected(
        IoError{std::make_error_code(std::errc::file_too_large), too_big_text(limits)});
  }
  std::vector<std::string> notes;
  for (auto& n : entry_notes) {
    if (n) notes.push_back(std::move(*n));
  }

  // Everything the board needs is read during the load: the written files and their folder go
  // with it, also when the load fails. A crashed run leaves its folder to the clean-up of the
  // next load.
  struct RemoveAfterLoad {
    ExtractionFolder& folder;
    const std::vector<Job>& jobs;
    bool written;
    ~RemoveAfterLoad() {
      // The written files first, several at a time (dropping their cached pages takes most
      // of the time), then the folders.
      try {
        for_each_in_order(written ? jobs.size() : 0, [&](std::size_t k) {
          std::error_code ec;
          std::filesystem::remove(folder.dir / jobs[k].rel, ec);
        });
      } catch (...) {
      }
      remove_extraction_folder(folder);
    }
  } remove_after_load{folder, jobs, !in_memory};
  // Over the budget, the folder load reads every file afresh under the board's budget.
  if (ahead_budget.exceeded.load()) read_ahead.clear();
  auto board = detail::load_folder(folder.dir, progress, extract_pads, false, load_limits,
                                   &read_ahead, memory ? &*memory : nullptr);
  if (!board) return board;
  board->source_path = path;
  board->messages.insert(board->messages.end(), notes.begin(), notes.end());
  return board;
}

}  // namespace

kv::expected<Board, IoError> load_board(const std::filesystem::path& path,
                                        const std::shared_ptr<LoadProgress>& progress,
                                        bool extract_pads, const ZipLimits& limits,
                                        const LoadLimits& load_limits) {
  if (progress) progress->stage.store(LoadStage::Listing);
  if (!is_zip_path(path)) return load_board_from_folder(path, progress, extract_pads, load_limits);
  return guard_memory(
      [&] { return load_archive(path, progress, extract_pads, limits, load_limits); },
      [] { return kv::expected<Board, IoError>(kv::unexpected(detail::out_of_memory_error())); });
}

}  // namespace kv

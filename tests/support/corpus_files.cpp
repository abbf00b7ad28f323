/*
 * Scans the corpus folder on the first call and keeps the list in a static that later calls return
 * by reference. Plain files are listed where they lie, while each ZIP is unpacked with the unzip
 * command into a numbered folder and its files are listed from there. The unpack folder is created
 * when the first archive turns up, and an exit handler removes it.
 */
#include "support/corpus_files.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/test_paths.h"

namespace kv::test {

namespace {

// Kept alive to the very end (never destroyed), so that the exit handler can still use it.
const std::filesystem::path& unpack_root() {
  static const std::filesystem::path* root = [] {
    // The process id keeps test programs that run at the same time out of each other's folders.
    auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                          fmt::format("kv_corpus_{}", getpid()));
    // An earlier process with the same id may have left its folder behind.
    std::filesystem::remove_all(*dir);
    std::filesystem::create_directories(*dir);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(unpack_root(), ec);
    });
    return dir;
  }();
  return *root;
}

}  // namespace

const std::vector<CorpusFile>& corpus_files() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<CorpusFile> out;
    const std::filesystem::path corpus = corpus_dir();
    if (corpus.empty()) return out;
    int zip_index = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = std::filesystem::relative(entry.path(), corpus).generic_string();
      if (entry.path().extension() != ".zip") {
        out.push_back({entry.path(), rel});
        continue;
      }
      // A number is used because archives in different corpus folders may share a file name.
      const auto dest = unpack_root() / std::to_string(zip_index++);
      std::filesystem::create_directories(dest);
      const std::string cmd = fmt::format("unzip -qq -o '{}' -d '{}' >/dev/null 2>&1",
                                          entry.path().string(), dest.string());
      // A failed unpack fails the running test, but the scan goes on without that archive.
      if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "cannot unpack " << entry.path();
        continue;
      }
      for (const auto& inner : std::filesystem::recursive_directory_iterator(dest)) {
        if (!inner.is_regular_file()) continue;
        out.push_back({inner.path(),
                       rel + "!" + std::filesystem::relative(inner.path(), dest).generic_string()});
      }
    }
    // Directory iteration has no defined order; sorting makes it repeatable.
    std::sort(out.begin(), out.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
    return out;
  }();
  return files;
}

}  // namespace kv::test

#pragma once
// Every file of the shared corpus, with ZIP archives unpacked once per test program into a
// private temporary folder (removed when the program ends).
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

struct CorpusFile {
  std::filesystem::path path;  // where to read it
  std::string name;            // corpus-relative name; "archive.zip!inner/path" inside a ZIP
};

// Sorted by name; empty when the corpus is missing.
const std::vector<CorpusFile>& corpus_files();

}  // namespace kv::test

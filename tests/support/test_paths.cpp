/*
 * Finds the test data folders from environment variables, with fallbacks, and reads files from
 * them. The corpus and shared fixtures are checked on disk and come back as an empty path when
 * absent; fixtures_dir is returned unchecked.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::test {

namespace {
std::filesystem::path from_env_or(const char* var, const char* fallback) {
  // A variable set to nothing counts as unset.
  if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return v;
  return fallback;
}
}  // namespace

std::filesystem::path corpus_dir() {
  std::filesystem::path dir = from_env_or("KV_CORPUS_DIR", KV_DEFAULT_CORPUS_DIR);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return {};
  return dir;
}

std::filesystem::path fixtures_dir() {
  return from_env_or("KV_FIXTURES_DIR", KV_DEFAULT_FIXTURES_DIR);
}

std::filesystem::path shared_fixtures_dir() {
  std::filesystem::path dir = from_env_or("KV_SHARED_FIXTURES_DIR", "");
  if (dir.empty()) {
    std::filesystem::path corpus = corpus_dir();
    if (corpus.empty()) return {};
    // Without this step "/data/corpus/" would lead to "/data/corpus/fixtures" instead of
    // "/data/fixtures".
    if (!corpus.has_filename()) corpus = corpus.parent_path();  // a trailing separator
    dir = corpus.parent_path() / "fixtures";
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return {};
  return dir;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kv::test

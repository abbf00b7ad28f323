#pragma once
// Where tests find their data: the shared corpus of real Gerber sets and the small fixtures
// of this repository.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace kv::test {

// The corpus folder, or an empty path when it is not on this machine.
std::filesystem::path corpus_dir();
// tests/fixtures of this repository.
std::filesystem::path fixtures_dir();
// The shared fixtures beside the corpus (../shared/fixtures, or KV_SHARED_FIXTURES_DIR), or an
// empty path when they are not on this machine.
std::filesystem::path shared_fixtures_dir();
// Reads a whole file as bytes; fails the current test when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace kv::test

// Skips the current test when the shared corpus is not present.
#define KV_REQUIRE_CORPUS()                                                 \
  do {                                                                      \
    if (::kv::test::corpus_dir().empty()) GTEST_SKIP() << "corpus missing"; \
  } while (0)

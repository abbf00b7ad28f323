#pragma once
// A file's text kept as parts in order, so that chunks written in parallel become parts of it
// instead of being copied into one string; write_file_atomic writes the parts one after
// another.
#include <span>
#include <string>
#include <vector>

namespace kv {

struct TextParts {
  std::vector<std::string> parts = std::vector<std::string>(1);  // the last is being written
  std::string& tail() { return parts.back(); }
  // Ends the tail; `part` follows it and a new, empty tail starts.
  void append_part(std::string part);
};

// The parts as one string.
std::string joined(std::span<const std::string> parts);

}  // namespace kv

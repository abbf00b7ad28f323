/*
 * Compares two opening counts and words the refusal when they differ in either direction.
 */
#include "output/opening_count.h"

#include <fmt/format.h>

namespace kv {

std::optional<std::string> opening_count_mismatch(std::uint64_t written, std::uint64_t expected) {
  if (written == expected) return std::nullopt;
  return fmt::format("开孔数量不一致：文件中 {} 个，版面 {} 个，已拒绝输出", written, expected);
}

}  // namespace kv

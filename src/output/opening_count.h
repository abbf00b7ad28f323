#pragma once
// Every production file must hold every opening of its layout: a writer that would drop one
// (a ring that cannot be drawn, a number the format cannot hold) refuses the file instead.
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// "开孔数量不一致：文件中 {written} 个，版面 {expected} 个，已拒绝输出", or none when they agree.
std::optional<std::string> opening_count_mismatch(std::uint64_t written, std::uint64_t expected);

}  // namespace kv

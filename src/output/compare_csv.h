#pragma once
// The difference report of a reference comparison: "{}_compare_diff.csv", UTF-8 with a
// byte-order mark, one row per finding that is not consistent.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/expected.h"
#include "rules/compare.h"

namespace kv {

// The proposed file name for a report about `stem` (the board or reference name).
std::string compare_csv_file_name(std::string_view stem);

// The whole file: byte-order mark, header, one row per non-consistent finding in list order.
std::string compare_csv_text(std::string_view reference_file_name,
                             std::span<const CompareFinding> findings);

// Writes the report (through a temporary file and a rename, so an interrupted write never
// leaves half a file) and returns the number of rows, or the system's I/O error text.
kv::expected<std::size_t, std::string> write_compare_csv(const std::filesystem::path& path,
                                                         std::string_view reference_file_name,
                                                         std::span<const CompareFinding> findings);

}  // namespace kv

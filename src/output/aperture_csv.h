#pragma once
// The aperture list of one side as a CSV table for checking in a spreadsheet: one row per
// opening with its pad's geometry, X2 attributes, the decision that made it, its
// measurements and warnings. UTF-8 with a byte-order mark.
#include <filesystem>
#include <string>
#include <vector>

#include "model/stencil.h"
#include "platform/expected.h"

namespace kv {

// The whole file in memory.
std::string build_aperture_csv(const std::vector<StencilAperture>& apertures);

// Builds the file and writes it whole; the error is the text of the failed write.
kv::expected<void, std::string> write_aperture_csv(const std::filesystem::path& path,
                                                   const std::vector<StencilAperture>& apertures);

}  // namespace kv

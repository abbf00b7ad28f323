#pragma once
// Temporary stand-in until the Gerber interpreter lands: reads only %TF file attributes.
#include <filesystem>
#include <string_view>

#include "core/gerber/layer.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

kv::expected<GerberLayer, IoError> parse_gerber_file(const std::filesystem::path& path);
GerberLayer parse_gerber(std::string_view text, std::string_view file_name);

}  // namespace kv

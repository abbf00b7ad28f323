#pragma once
// CSV field quoting shared by every CSV the system writes (aperture list, comparison list).
#include <string>
#include <string_view>

namespace kv {

// The field as written between commas: a text containing a comma, a double quote or a line
// break (LF or CR) is enclosed in double quotes with its quotes doubled; any other text is
// returned unchanged.
std::string csv_escape(std::string_view text);

}  // namespace kv

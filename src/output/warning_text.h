#pragma once
// How the writers show an opening's warnings in one field or cell.
#include <string>
#include <vector>

namespace kv {

// The warnings joined with "; ".
std::string joined_warnings(const std::vector<std::string>& warnings);

}  // namespace kv

#pragma once
// Texts of the job machinery shared by starters and the poll.
#include <string>

namespace kv {

// A millisecond figure in the shortest form that reads back exactly ("12.5", "3", "0.125").
std::string shortest_ms(double ms);

}  // namespace kv

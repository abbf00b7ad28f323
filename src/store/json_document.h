#pragma once
// A parsed JSON text as a flat list of nodes in document order, with the byte position of
// every token, for the strict typed readers of the data-directory documents.
//
// Syntax rules: white space is space, tab, line feed and carriage return; nothing but white
// space may follow the top-level value; a byte-order mark is not skipped; arrays and objects
// nest at most 127 levels (the top-level value is level 1). A container deeper than that is
// kept as a TooDeep node without content: a reader that needs its value reports "recursion
// limit exceeded", one that skips it (an unknown key) does not.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace kv {

enum class JsonKind : std::uint8_t { Null, Bool, Int, Uint, Float, String, Array, Object, TooDeep };

inline constexpr int kJsonMaxDepth = 127;

struct JsonNode {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  std::uint32_t size = 0;  // array: elements; object: members; string: bytes
  std::uint32_t next = 0;  // index of the node after this node's subtree
  std::uint64_t pos = 0;   // byte index of the token's last character; containers: the bracket
  union {
    std::int64_t i;      // Int (negative integers)
    std::uint64_t u;     // Uint (non-negative integers)
    double f;            // Float (numbers with a fraction or an exponent)
    std::uint64_t str;   // String: offset into JsonDocument::strings
    std::uint64_t close; // Array, Object: byte index of the closing bracket
  } v{};
};

// An error of reading: the message and the byte index of the offending character (-1 before
// the first character).
struct JsonError {
  std::string message;
  std::int64_t at = -1;
};

// Node 0 is the top-level value. Children of an array follow it one subtree after another;
// an object's members follow as key (a String node) then value.
struct JsonDocument {
  std::string_view text;  // the parsed text; the caller keeps it alive
  std::vector<JsonNode> nodes;
  std::string strings;

  std::string_view string_of(std::uint32_t n) const {
    return std::string_view(strings).substr(nodes[n].v.str, nodes[n].size);
  }
};

kv::expected<JsonDocument, JsonError> parse_json_document(std::string_view text);

// "{message} at line {L} column {C}": 1-based line, column counted in characters; an error
// before the first character is at line 1 column 0.
std::string format_json_error(std::string_view text, const JsonError& e);

}  // namespace kv

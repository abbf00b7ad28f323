#pragma once
// A parsed JSON text as a flat list of nodes in document order, with the byte position of
// every token, for the strict typed readers of the data-directory documents.
//
// Syntax rules: white space is space, tab, line feed and carriage return; nothing but white
// space may follow the top-level value; a byte-order mark is not skipped; arrays and objects
// nest at most 127 levels (the top-level value is level 1). A container deeper than that is
// kept as a TooDeep node without content: a reader that needs its value reports "recursion
// limit exceeded", one that skips it (an unknown key) does not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace kv {

enum class JsonKind : std::uint8_t { Null, Bool, Int, Uint, Float, String, Array, Object, TooDeep };

inline constexpr int kJsonMaxDepth = 127;

// One value (or object key) of the document: 16 bytes, so that the parse of a text never
// takes more than 8 bytes per byte of text for its nodes (a value is at least one character
// and a separator).
struct JsonNode {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;   // Bool: the value; String: the bytes are in JsonDocument::strings
  std::uint32_t pos = 0;  // byte index of the token's last character; containers: the bracket
  struct Span {
    std::uint32_t size;   // Array: elements; Object: members; String: bytes
    std::uint32_t index;  // Array, Object: the node after the subtree; String: byte offset
  };
  union {
    std::int64_t i;       // Int (negative integers)
    std::uint64_t u;      // Uint (non-negative integers)
    double f;             // Float (numbers with a fraction or an exponent)
    Span span;            // String, Array, Object
    std::uint64_t close;  // TooDeep: byte index of the closing bracket
  } v{};
};
static_assert(sizeof(JsonNode) == 16);

// The nodes of a document in fixed blocks, so that growing never copies them and the memory
// held is never more than one block beyond what is used.
class JsonNodeList {
 public:
  static constexpr std::size_t kBlockBits = 12;  // 4096 nodes, 64 KiB
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

  const JsonNode& operator[](std::size_t i) const {
    return blocks_[i >> kBlockBits][i & (kBlockSize - 1)];
  }
  JsonNode& operator[](std::size_t i) { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  JsonNode& back() { return (*this)[size_ - 1]; }
  void push_back(const JsonNode& n) {
    if ((size_ & (kBlockSize - 1)) == 0)
      blocks_.push_back(std::make_unique<JsonNode[]>(kBlockSize));
    (*this)[size_++] = n;
  }

 private:
  std::vector<std::unique_ptr<JsonNode[]>> blocks_;
  std::size_t size_ = 0;
};

// An error of reading: the message and the byte index of the offending character (-1 before
// the first character).
struct JsonError {
  std::string message;
  std::int64_t at = -1;
};

// Node 0 is the top-level value. Children of an array follow it one subtree after another;
// an object's members follow as key (a String node) then value. Strings without escapes are
// views of the text; the others are decoded into `strings`.
struct JsonDocument {
  std::string_view text;  // the parsed text; the caller keeps it alive
  JsonNodeList nodes;
  std::string strings;

  std::string_view string_of(std::uint32_t n) const {
    const JsonNode& x = nodes[n];
    return (x.boolean ? std::string_view(strings) : text).substr(x.v.span.index, x.v.span.size);
  }
  // Elements of an array, members of an object, bytes of a string; 0 for other values.
  std::uint32_t size_of(std::uint32_t n) const;
  // The node after the subtree of node n.
  std::uint32_t next_of(std::uint32_t n) const;
  // Byte index of the closing bracket of an array or object.
  std::uint64_t close_of(std::uint32_t n) const;
};

// Texts of 4 GiB and more are refused ("document too large").
kv::expected<JsonDocument, JsonError> parse_json_document(std::string_view text);

// "{message} at line {L} column {C}": 1-based line, column counted in characters; an error
// before the first character is at line 1 column 0.
std::string format_json_error(std::string_view text, const JsonError& e);

}  // namespace kv

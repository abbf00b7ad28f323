#pragma once
// The Gerber RS-274X / X2 reader. It never fails on content: whatever it cannot use becomes a
// warning of the layer ("行 {}: {}", at most 200) and reading goes on. Only reading the file
// itself can fail.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gerber/layer.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

// The objects that the files of one board may make together, shared by their parallel parses.
// Once they are spent every parse stops; whether that happens depends only on the files (the
// sum of their objects is over the limit), not on the order the parses run in.
struct ObjectBudget {
  explicit ObjectBudget(std::uint64_t max_objects) : limit(max_objects) {}
  const std::uint64_t limit;
  std::atomic<std::uint64_t> used{0};
  std::atomic<bool> exceeded{false};
};

// Reads the file (failing on a file over `max_bytes`, see read_whole_file) and parses it;
// the only failure is the read error.
kv::expected<GerberLayer, IoError> parse_gerber_file(const std::filesystem::path& path,
                                                     ObjectBudget* budget = nullptr,
                                                     std::uint64_t max_bytes = kMaxInputFileBytes);

// Parses the bytes of one Gerber file. Invalid UTF-8 is replaced by U+FFFD; never fails.
// With a budget, the objects made are charged to it, and reading stops (with a warning) once
// the budget is exceeded.
GerberLayer parse_gerber(std::string_view text, std::string_view file_name,
                         ObjectBudget* budget = nullptr);

// One coordinate number under the format: with a point it is a plain decimal; otherwise
// digits with implied decimals (trailing-zero omission pads with zeros up to int + dec
// digits). Fails on an empty digit string, a stray character or 64-bit overflow.
std::optional<double> parse_gerber_number(std::string_view text, bool trailing_zero_omission,
                                          unsigned int_digits, unsigned dec_digits);

// The coordinate format of one FS command text ("FSLAX26Y26"). Digit counts above
// kMaxFormatDigits are clamped; `clamped` (when given) reports that this happened.
FormatSpec parse_format_spec(std::string_view text, bool* clamped = nullptr);

// A copy of the rings with both coordinates of every point multiplied by the factor.
PolygonSet scale_rings(const PolygonSet& rings, double factor);

// A decimal number with optional sign and exponent, the whole text, finite. No trimming.
std::optional<double> parse_decimal(std::string_view text);

// One token of the text: a data block (up to "*") or an extended command (between "%"),
// trimmed, with the line on which it began.
struct GerberToken {
  std::string_view text;
  std::uint64_t line = 0;
  bool extended = false;
};

// The tokens of a text. Token texts point into the tokenized text or, when line breaks had
// to be dropped from the middle of a token, into `storage`; keep both alive together.
// (Token texts here always live in `storage`.)
struct GerberTokens {
  std::string storage;
  std::vector<GerberToken> tokens;
};

// Splits a text (expected to be UTF-8 already) into tokens.
GerberTokens tokenize_gerber(std::string_view text);

// The same split, one token at a time, without a token list. A token's text stays valid until
// the next call.
class GerberTokenizer {
 public:
  explicit GerberTokenizer(std::string_view text) : text_(text) {}
  // Goes on from `position`, which must lie between two tokens; `line` is the line there.
  GerberTokenizer(std::string_view text, std::size_t position, std::uint64_t line)
      : text_(text), pos_(position), line_(line) {}
  bool next(GerberToken& token);
  // Where the next token is looked for, and the line there.
  std::string_view text() const { return text_; }
  std::size_t position() const { return pos_; }
  std::uint64_t line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t line_ = 1;
  std::string buffer_;  // a token whose line breaks had to be dropped
};

}  // namespace kv

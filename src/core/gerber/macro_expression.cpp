// Arithmetic expressions of aperture-macro bodies: + - x X / ( ) $n and decimal numbers.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/gerber/limits.h"
#include "core/gerber/macro.h"
#include "core/gerber/text_cut.h"
#include "platform/text.h"

namespace kv {

namespace {

using Result = kv::expected<double, std::string>;

// Evaluates a macro expression directly while reading it, without building a tree. Three levels
// give the precedence: sums call terms, terms call factors, and a factor calls back into sums for
// a parenthesis. They share one parser state whose position moves forward only, and each level
// stops at the first character it does not know and leaves it to its caller. The entry function
// strips white space beforehand and afterwards refuses any text left over. The first error ends
// the evaluation and is passed up unchanged.
Result parse_factor(MacroExpressionParser& p);

bool at_end(const MacroExpressionParser& p) { return p.pos >= p.text.size(); }

// Works from left to right, so 8/2x4 is 16, not 1.
Result parse_term(MacroExpressionParser& p) {
  Result left = parse_factor(p);
  if (!left) return left;
  double v = *left;
  while (!at_end(p)) {
    const char c = p.text[p.pos];
    if (c != 'x' && c != 'X' && c != '/') break;
    ++p.pos;
    Result right = parse_factor(p);
    if (!right) return right;
    // Dividing by zero is no error here: the infinity or NaN goes on as a value, and a primitive
    // whose coordinates become non-finite is dropped at instantiation.
    v = c == '/' ? v / *right : v * *right;
  }
  return v;
}

// Takes the longest run of digits and dots, then insists that all of it converts: "1.2.3" is one
// invalid number rather than 1.2 with a rest.
Result parse_number(MacroExpressionParser& p) {
  const std::size_t start = p.pos;
  std::size_t i = p.pos;
  const std::string_view t = p.text;
  while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) ++i;
  // The exponent belongs to the number only if a digit follows. In "2e" the number ends before the
  // 'e', which is then left over and makes the whole expression fail.
  if (i > start && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (k < t.size() && t[k] >= '0' && t[k] <= '9') {
      while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
      i = k;
    }
  }
  p.pos = i;
  const std::string_view run = t.substr(start, i - start);
  double v = 0.0;
  const auto [ptr, ec] =
      std::from_chars(run.data(), run.data() + run.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range)
    return kv::unexpected(fmt::format("数值超出范围: '{}'", run));
  if (ec != std::errc() || ptr != run.data() + run.size())
    return kv::unexpected(fmt::format("无效的数值: '{}'", run));
  return v;
}

// A sign binds tighter than x and /, and may follow an operator: "2x-3" gives -6.
Result parse_factor(MacroExpressionParser& p) {
  // Unary signs and parentheses recurse; the depth bound keeps hostile input off the stack.
  if (++p.depth > kMaxExpressionDepth) return kv::unexpected(std::string("表达式嵌套过深"));
  // Gives the level back on every return, so the bound measures nesting and not length: a long sum
  // such as 1+2+3 never gets deeper than 1.
  struct DepthGuard {
    unsigned& d;
    ~DepthGuard() { --d; }
  } guard{p.depth};
  while (!at_end(p) && p.text[p.pos] == '+') ++p.pos;
  if (at_end(p)) return kv::unexpected(std::string("表达式意外结束"));
  const char c = p.text[p.pos];
  if (c == '-') {
    ++p.pos;
    Result inner = parse_factor(p);
    if (!inner) return inner;
    return -*inner;
  }
  if (c == '(') {
    ++p.pos;
    // Reads a full sum that stops at the closing parenthesis, which is checked and consumed here.
    Result inner = parse_macro_expression(p);
    if (!inner) return inner;
    if (at_end(p) || p.text[p.pos] != ')') return kv::unexpected(std::string("缺少右括号"));
    ++p.pos;
    return inner;
  }
  if (c == '$') {
    ++p.pos;
    const std::size_t start = p.pos;
    while (!at_end(p) && p.text[p.pos] >= '0' && p.text[p.pos] <= '9') ++p.pos;
    std::int32_t n = 0;
    const std::string_view digits = p.text.substr(start, p.pos - start);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Refuses a '$' without digits and a number too large for 32 bits.
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
      return kv::unexpected(std::string("变量编号非法"));
    const auto it = p.vars.find(n);
    return it == p.vars.end() ? 0.0 : it->second;
  }
  if ((c >= '0' && c <= '9') || c == '.') return parse_number(p);
  // Quote the whole character, not just its first byte.
  std::string_view rest = p.text.substr(p.pos);
  std::size_t len = 1;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, and a character has at most four bytes.
  while (len < rest.size() && len < 4 && (static_cast<unsigned char>(rest[len]) & 0xC0) == 0x80)
    ++len;
  return kv::unexpected(fmt::format("非法字符 '{}'", rest.substr(0, len)));
}

}  // namespace

// Also left to right: 10-4-3 is 3. A ')' ends the sum without an error, since only the caller
// knows whether one was opened.
Result parse_macro_expression(MacroExpressionParser& p) {
  Result left = parse_term(p);
  if (!left) return left;
  double v = *left;
  while (!at_end(p)) {
    const char c = p.text[p.pos];
    if (c != '+' && c != '-') break;
    ++p.pos;
    Result right = parse_term(p);
    if (!right) return right;
    v = c == '+' ? v + *right : v - *right;
  }
  return v;
}

// Goes on byte by byte but removes a multi-byte space as a whole. Digits parted by a space grow
// together: "1 2" becomes "12".
std::string strip_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (const std::size_t n = utf8_space_length(text); n > 0) {
      text.remove_prefix(n);
      continue;
    }
    out.push_back(text.front());
    text.remove_prefix(1);
  }
  return out;
}

Result parse_macro_expression_entry(std::string_view text, const MacroVariables& vars) {
  const std::string stripped = strip_whitespace(text);
  // The parser only views `stripped`, which therefore has to live until parsing is done.
  MacroExpressionParser p{stripped, 0, vars, 0};
  Result r = parse_macro_expression(p);
  if (!r) return r;
  // Catches what the levels left unread: "1+2)" stops at position 3 of 4 and is refused instead of
  // giving 3.
  if (p.pos != stripped.size())
    return kv::unexpected(fmt::format("孔径宏表达式无法解析: '{}'", text));
  return r;
}

}  // namespace kv

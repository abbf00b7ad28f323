/*
 * Checks the JSON layer in two stages: parsing text into a document, and reading typed values out
 * of it. Small readers are built here from the library's building blocks, run over short texts,
 * and their outcome is reduced to `ok` or the full error text. Comparing whole strings pins the
 * wording and the line and column of each error. Syntax errors come from the parser, while type,
 * range, field and nesting errors come from the readers, so a value no reader visits is not
 * checked for those.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/json_document.h"
#include "store/json_read.h"

namespace kv {
namespace {

// Folds both outcomes into one string, so the table can hold texts that parse beside those that
// fail.
std::string syntax_error(std::string_view text) {
  auto doc = parse_json_document(text);
  if (doc) return "ok";
  return format_json_error(text, doc.error());
}

TEST(JsonSyntax, ErrorTextsCarryTheOffendingPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"ab", "EOF while parsing an object key at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,\n  ]", "trailing comma at line 2 column 3"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
      {"7 8", "trailing characters at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"[trux]", "expected ident at line 1 column 5"},
      {"x", "expected value at line 1 column 1"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[\"\\x\"]", "invalid escape at line 1 column 4"},
      {"[\"\\u12\"]", "invalid escape at line 1 column 7"},
      {"[\"\\u12", "unexpected end of hex escape at line 1 column 6"},
      {"[\"\\ud800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
      {"[\"\\udc00\"]", "invalid unicode code point at line 1 column 8"},
      {"[\"a\x01\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 4"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[1e999]", "number out of range at line 1 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      // Columns count characters, not bytes.
      {"{\"名称\": 1,}", "trailing comma at line 1 column 10"},
      // Only space, tab, line feed and carriage return are white space.
      {"{}\f", "trailing characters at line 1 column 3"},
      {"{} \t\r\n\n", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(syntax_error(c.text), c.error) << c.text;
}

TEST(JsonSyntax, DeepNestingIsRefusedOnlyWhereItIsRead) {
  // `nest(2)` gives `[[]]`, so the argument is the exact depth.
  const auto nest = [](int levels) {
    return std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']');
  };
  // A reader that walks every level (as a recursive record would).
  struct Walk {
    // A static member function, because a lambda has no name by which to call itself.
    static bool all(JsonReader& r, JsonRef n) {
      if (!expect_array(r, n)) return false;
      return for_each_element(r, n, [&](JsonRef e, size_t) { return all(r, e); });
    }
  };
  const auto walk = [&](const std::string& text) {
    // The `int` only satisfies the template; the reader leaves it alone, as the walk is what
    // counts.
    auto res =
        read_json_text<int>(text, [](JsonReader& r, JsonRef n, int&) { return Walk::all(r, n); });
    return res ? std::string("ok") : res.error();
  };
  // The limit lies between these two: 127 levels are read, and the 128th opening bracket, at
  // column 128, is refused.
  EXPECT_EQ(walk(nest(127)), "ok");
  EXPECT_EQ(walk(nest(128)), "recursion limit exceeded at line 1 column 128");
  // A million levels neither crash the parser nor matter inside a value that is skipped.
  const std::string deep = "{\"skipped\": " + nest(1000000) + ", \"a\": []}";
  // The record lists only `a`, so the reader never descends into `skipped` and the depth limit
  // does not apply to it.
  auto res = read_json_text<int>(deep, [](JsonReader& r, JsonRef n, int&) {
    static constexpr JsonField fields[] = {{"a", true}};
    return read_record(r, n, "struct Deep", fields,
                       [&](size_t, JsonRef v) { return expect_array(r, v); });
  });
  EXPECT_TRUE(res) << res.error();
}

// A small record: `a` required number, `b` optional boolean, `c` optional list of numbers.
struct Sample {
  // These initial values are what an absent optional field leaves behind. `b` starts as true so
  // that a missing field can be told from one read as false.
  double a = 0;
  bool b = true;
  std::vector<double> c;
};

// Returns `ok` or the error text. `out` is written only on success, so a failed read leaves the
// caller's sample as it was.
std::string read_sample(std::string_view text, Sample* out = nullptr) {
  // The order matters twice: `f` below is an index into this table, and the array form assigns its
  // elements by the same positions.
  static constexpr JsonField fields[] = {{"a", true}, {"b", false}, {"c", false}};
  auto res = read_json_text<Sample>(text, [](JsonReader& r, JsonRef n, Sample& s) {
    return read_record(r, n, "struct Sample", fields, [&](size_t f, JsonRef v) {
      if (f == 0) return read_f64(r, v, s.a);
      if (f == 1) return read_bool(r, v, s.b);
      if (!expect_array(r, v)) return false;
      // Sized before the loop, since the callback writes to `s.c[i]` by index and does not append.
      s.c.resize(r.size(v));
      return for_each_element(r, v, [&](JsonRef e, size_t i) { return read_f64(r, e, s.c[i]); });
    });
  });
  if (!res) return res.error();
  if (out) *out = *res;
  return "ok";
}

TEST(JsonRecord, ObjectAndArrayFormsWithTheirErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The array form may stop early once the required fields are there, so `[1.5]` loads but `[]`
  // does not, and a fourth element is an error. A wrong scalar is reported at its last character:
  // in `{"a": "x"}` that is the closing quote, column 9. A wrong map is reported at its opening
  // brace, and a missing field at the closing brace of the record.
  const Case cases[] = {
      {R"({"a": 1, "x": {"deep": [null, {}]}, "b": false})", "ok"},
      {R"({"a": 1, "a": 2})", "duplicate field `a` at line 1 column 12"},
      {R"({"b": true})", "missing field `a` at line 1 column 11"},
      {R"({"a": "x"})", "invalid type: string \"x\", expected f64 at line 1 column 9"},
      {R"({"a": null})", "invalid type: null, expected f64 at line 1 column 10"},
      {R"({"a": 1, "b": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 15"},
      {R"({"a": 1, "c": {}})", "invalid type: map, expected a sequence at line 1 column 15"},
      {R"({"a": 1, "c": [1, true]})",
       "invalid type: boolean `true`, expected f64 at line 1 column 22"},
      {"[1.5]", "ok"},
      {"[1.5, false, [2]]", "ok"},
      {"[]", "invalid length 0, expected struct Sample with 3 elements at line 1 column 2"},
      {"[1, true, [], 4]", "trailing characters at line 1 column 15"},
      {"7", "invalid type: integer `7`, expected struct Sample at line 1 column 1"},
      {"-2.5e-7",
       "invalid type: floating point `-2.5e-7`, expected struct Sample at line 1 "
       "column 7"},
      {"\"s\"", "invalid type: string \"s\", expected struct Sample at line 1 column 3"},
      // Keys are compared exactly.
      {R"({"A": 1})", "missing field `a` at line 1 column 8"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_sample(c.text), c.error) << c.text;

  Sample s;
  ASSERT_EQ(read_sample("[2, false]", &s), "ok");
  EXPECT_EQ(s.a, 2.0);  // integers are taken as floats
  EXPECT_FALSE(s.b);
  EXPECT_TRUE(s.c.empty());
}

TEST(JsonValues, IntegersEnumerationsKeysAndPoints) {
  // Runs any reader on its own as the root of a text. The `int` result is unused, so only
  // acceptance and the error text are checked here, not the values read.
  const auto run = [](std::string_view text, auto read) {
    auto res =
        read_json_text<int>(text, [&](JsonReader& r, JsonRef n, int&) { return read(r, n); });
    return res ? std::string("ok") : res.error();
  };
  const auto i32 = [](JsonReader& r, JsonRef n) {
    std::int32_t v;
    return read_i32(r, n, v);
  };
  EXPECT_EQ(run("-2147483648", i32), "ok");
  // One above the largest 32-bit value. The type is right but the range is not, hence `invalid
  // value` where the next cases say `invalid type`.
  EXPECT_EQ(run("2147483648", i32),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 10");
  // The notation decides, not the value: a fraction or an exponent makes a number floating point
  // even when it is whole. `5e1` is therefore refused too, and is shown as `50.0`.
  EXPECT_EQ(run("50.0", i32),
            "invalid type: floating point `50.0`, expected i32 at line 1 column 4");
  EXPECT_EQ(run("5e1", i32),
            "invalid type: floating point `50.0`, expected i32 at line 1 column 3");

  static constexpr std::array<std::string_view, 3> names = {"Alpha", "Beta", "Gamma"};
  const auto en = [](JsonReader& r, JsonRef n) {
    std::size_t i;
    return read_enum_index(r, n, names, "Letter", i);
  };
  EXPECT_EQ(run("\"Beta\"", en), "ok");
  // A variant may also be written as an object with the name as its key, but the value then has to
  // be null.
  EXPECT_EQ(run(R"({"Gamma": null})", en), "ok");
  EXPECT_EQ(run("\"beta\"", en),
            "unknown variant `beta`, expected one of `Alpha`, `Beta`, `Gamma` at line 1 column 6");
  EXPECT_EQ(run(R"({"Gamma": 1})", en),
            "invalid type: integer `1`, expected unit variant at line 1 column 11");
  EXPECT_EQ(run("null", en), "invalid type: null, expected enum Letter at line 1 column 4");

  // Only the key is read as a number; its text and the member's value are ignored by the callback.
  const auto key = [](JsonReader& r, JsonRef n) {
    if (!expect_object(r, n)) return false;
    return for_each_member(r, n, [&](JsonRef k, std::string_view, JsonRef) {
      std::int32_t v;
      return read_i32_key(r, k, v);
    });
  };
  EXPECT_EQ(run(R"({"-3": 0, "0": 0, "2147483647": 0})", key), "ok");
  // These begin like a number, with a digit or a minus sign, and go wrong later. The keys in the
  // next loop do not even begin like one and get a different message.
  for (const char* bad : {R"({"1.5": 0})", R"({"-": 0})", R"({"1 ": 0})", R"({"0x1": 0})"}) {
    EXPECT_TRUE(run(bad, key).starts_with("invalid number at line 1 column ")) << bad;
  }
  for (const char* bad : {R"({" 1": 0})", R"({"+1": 0})", R"({"": 0})", R"({"a": 0})"}) {
    EXPECT_TRUE(run(bad, key).starts_with("invalid value: expected key to be a number in quotes"))
        << bad;
  }
  // The range check applies to keys as well, reported at the closing quote, column 13.
  EXPECT_EQ(run(R"({"2147483648": 0})", key),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 13");

  const auto point = [](JsonReader& r, JsonRef n) {
    Point p;
    return read_point(r, n, p);
  };
  EXPECT_EQ(run("[1, -2.5]", point), "ok");
  // A point takes exactly two numbers. Too few is noticed at the closing bracket, too many at the
  // first extra element, column 8 in the next case.
  EXPECT_EQ(run("[1]", point),
            "invalid length 1, expected an array of length 2 at line 1 column 3");
  EXPECT_EQ(run("[1, 2, 3]", point), "trailing characters at line 1 column 8");
  EXPECT_EQ(run("[1, null]", point), "invalid type: null, expected f64 at line 1 column 8");
}

}  // namespace
}  // namespace kv

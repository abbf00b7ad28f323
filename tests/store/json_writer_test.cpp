/*
 * Checks the text side of JSON storage: numbers go through format_json_number and back through the
 * parser, and whole documents are built call by call on a JsonWriter and compared as one string.
 * The writer is fed in document order, with a key before its value and an end for each begin.
 * finish() consumes the writer, hence the std::move, and gives either the text or an error. A bad
 * number does not interrupt the calls that follow it; it shows up in the result of finish().
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "store/json_document.h"
#include "store/json_number.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {
namespace {

TEST(JsonNumber, ShortestFormThatReadsBack) {
  struct Case {
    double v;
    const char* text;
  };
  // The switch to exponent form lies between 1e15 and 1e16 for large values and between 0.00001
  // and 0.000001 for small ones. Whole numbers in plain form keep a ".0"; 1e16 has neither a point
  // nor a plus sign.
  const Case cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.12, "0.12"},
      {-0.05, "-0.05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {123456.789, "123456.789"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {2.5e-7, "2.5e-7"},
      {-1.25e-300, "-1.25e-300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const Case& c : cases) {
    const std::string t = format_json_number(c.v);
    EXPECT_EQ(t, c.text);
    // The text parses back to the same bits.
    auto doc = parse_json_document(t);
    ASSERT_TRUE(doc) << t;
    JsonReader r(*doc);
    double back = 0;
    ASSERT_TRUE(read_f64(r, 0, back)) << t;
    // Needed beside the value check because -0.0 == 0.0 is true: a lost sign would pass the
    // comparison below.
    EXPECT_EQ(std::signbit(back), std::signbit(c.v)) << t;
    EXPECT_EQ(back, c.v) << t;
  }
}

TEST(JsonWriter, LayoutEscapesAndEmptyContainers) {
  JsonWriter w;
  w.begin_object();
  w.field("名称", std::string("a\"b\\c\n\t\x01 中文"));
  w.key("empty_list");
  w.begin_array();
  w.end_array();
  w.key("empty_map");
  w.begin_object();
  w.end_object();
  w.key("list");
  w.begin_array();
  w.integer(-3);
  w.boolean(true);
  w.null();
  w.begin_array();
  w.number(0.5);
  w.end_array();
  w.end_array();
  // The byte 0xFF cannot occur in UTF-8. It comes out as U+FFFD (EF BF BD) and the document still
  // succeeds, unlike one with a non-finite number.
  w.field("bad_utf8", std::string("x\xFFy"));
  w.end_object();
  auto text = std::move(w).finish();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"名称\": \"a\\\"b\\\\c\\n\\t\\u0001 中文\",\n"
            "  \"empty_list\": [],\n"
            "  \"empty_map\": {},\n"
            "  \"list\": [\n"
            "    -3,\n"
            "    true,\n"
            "    null,\n"
            "    [\n"
            "      0.5\n"
            "    ]\n"
            "  ],\n"
            "  \"bad_utf8\": \"x\xEF\xBF\xBDy\"\n"
            "}");
}

TEST(JsonWriter, NonFiniteNumbersRefuseTheDocumentAndNameTheirPlace) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    JsonWriter w;
    w.begin_object();
    w.key("edits");
    w.begin_object();
    w.key("12");
    w.begin_array();
    w.number(1.0);
    // The 1.0 before it makes this element 1, so the place reads edits.12[1]: keys joined by dots,
    // list positions in brackets.
    w.number(bad);
    w.end_array();
    w.end_object();
    w.end_object();
    auto text = std::move(w).finish();
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("edits.12[1]"), std::string::npos) << text.error();
    EXPECT_NE(text.error().find("已拒绝保存"), std::string::npos) << text.error();
  }
  // An optional number without a finite value is written as null and stays readable.
  JsonWriter w;
  w.begin_array();
  w.optional_number(std::nan(""));
  w.optional_number(std::nullopt);
  w.optional_number(2.0);
  w.end_array();
  auto text = std::move(w).finish();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "[\n  null,\n  null,\n  2.0\n]");
}

}  // namespace
}  // namespace kv

// Coordinate numbers, decimal values and the FS command.
#include <gtest/gtest.h>

#include <optional>

#include "core/gerber/limits.h"
#include "core/gerber/parser.h"

namespace kv {
namespace {

// One row of the number table: the digits as written, the format they are read under and the value
// wanted. An empty expected means the text must be refused.
struct NumberCase {
  const char* text;
  bool trailing;
  unsigned int_digits, dec_digits;
  std::optional<double> expected;
};

// Without a point in the text, the value is the integer divided by ten to the power of dec_digits.
// Under trailing omission zeros are first appended up to int_digits + dec_digits: "15" with 2 and
// 4 becomes 150000, then 15.0.
TEST(GerberNumber, ReadsDigitsUnderTheFormat) {
  const NumberCase cases[] = {
      {"1500000", false, 2, 6, 1.5},
      {"-250000", false, 2, 6, -0.25},
      {"12345", false, 2, 4, 1.2345},  // leading omission: the length does not matter
      {"-300", false, 2, 4, -0.03},
      {"+300", false, 2, 4, 0.03},
      {"15", true, 2, 4, 15.0},  // trailing omission pads to six digits
      {"-15", true, 2, 4, -15.0},
      {"1234567", true, 2, 4, 123.4567},  // longer than int + dec stays as it is
      {"1.5", false, 2, 6, 1.5},          // a point overrides the format
      {"-.5", true, 2, 6, -0.5},
      {"", false, 2, 4, std::nullopt},  // empty in leading mode
      {"-", false, 2, 4, std::nullopt},
      {"", true, 2, 4, 0.0},  // trailing mode pads an empty string to zeros
      {"1-2", false, 2, 4, std::nullopt},
      {"1.2.3", false, 2, 4, std::nullopt},
      {"99999999999999999999", false, 3, 6, std::nullopt},  // beyond 64 bits
      {"1", true, 10, 10, std::nullopt},                    // padding overflows
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = parse_gerber_number(c.text, c.trailing, c.int_digits, c.dec_digits);
    // Both sides must agree on having a value before either is dereferenced below. A mismatch ends
    // the test, so later rows do not run.
    ASSERT_EQ(v.has_value(), c.expected.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.expected);
    }
  }
}

TEST(GerberNumber, DecimalReaderTakesSignAndExponentButNoWords) {
  EXPECT_DOUBLE_EQ(*parse_decimal("+1.25"), 1.25);
  EXPECT_DOUBLE_EQ(*parse_decimal("-2e-1"), -0.2);
  EXPECT_DOUBLE_EQ(*parse_decimal(".5"), 0.5);
  // Each text is refused as a whole: no value may be taken from a valid start such as the 1 in
  // "1,5" or the 0 in "0x10". 1e999 is refused because it exceeds the range of a double.
  for (const char* bad : {"", "+", "inf", "nan", "1e999", " 1", "1 ", "0x10", "+-1", "1,5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_decimal(bad).has_value());
  }
}

struct FormatCase {
  const char* text;
  unsigned xi, xd, yi, yd;
  ZeroOmission omission;
  Notation notation;
};

// Where the text gives no usable digits the counts stay at 3 and 6, with leading omission and
// absolute notation. Even a bare "FS" marks the format as specified.
TEST(GerberFormat, ReadsOmissionNotationAndDigits) {
  const FormatCase cases[] = {
      {"FSLAX26Y26", 2, 6, 2, 6, ZeroOmission::Leading, Notation::Absolute},
      {"FSTAX24Y35", 2, 4, 3, 5, ZeroOmission::Trailing, Notation::Absolute},
      {"FSLIX34Y34", 3, 4, 3, 4, ZeroOmission::Leading, Notation::Incremental},
      {"FSLAN2X34Y34", 3, 4, 3, 4, ZeroOmission::Leading, Notation::Absolute},  // N skipped
      {"FS", 3, 6, 3, 6, ZeroOmission::Leading, Notation::Absolute},
      {"FSLAY24", 3, 6, 3, 6, ZeroOmission::Leading, Notation::Absolute},      // no X: Y unread
      {"FSLAX2", 3, 6, 3, 6, ZeroOmission::Leading, Notation::Absolute},       // one char after X
      {"FSLAX25TY25", 2, 5, 2, 5, ZeroOmission::Leading, Notation::Absolute},  // T after X
      {"FSLAX/5Y25", 0, 5, 2, 5, ZeroOmission::Leading, Notation::Absolute},   // below '0'
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts as true, so the check below also proves that the parser clears the flag. The '/' row
    // reads as 0 digits and is not reported as clamped.
    bool clamped = true;
    const FormatSpec f = parse_format_spec(c.text, &clamped);
    EXPECT_TRUE(f.specified);
    EXPECT_FALSE(clamped);
    EXPECT_EQ(f.x_int_digits, c.xi);
    EXPECT_EQ(f.x_dec_digits, c.xd);
    EXPECT_EQ(f.y_int_digits, c.yi);
    EXPECT_EQ(f.y_dec_digits, c.yd);
    EXPECT_EQ(f.zero_omission, c.omission);
    EXPECT_EQ(f.notation, c.notation);
  }
}

TEST(GerberFormat, DigitCountsBeyondADigitAreClampedAndReported) {
  bool clamped = false;
  // 'z' lies 74 above '0' and '~' lies 78 above it, so both are cut to the limit, while 6 and 2
  // beside them keep their values.
  const FormatSpec f = parse_format_spec("FSLAXz6Y2~", &clamped);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(f.x_int_digits, kMaxFormatDigits);
  EXPECT_EQ(f.x_dec_digits, 6u);
  EXPECT_EQ(f.y_int_digits, 2u);
  EXPECT_EQ(f.y_dec_digits, kMaxFormatDigits);
}

}  // namespace
}  // namespace kv

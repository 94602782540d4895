/*
 * Checks the number and text helpers against exact results: numbers written as text, text read as
 * numbers, edit-field text forced into a range, a few numeric helpers and some text scanners. Two
 * readers are held apart: the strict one wants a complete number, while the lenient one also gives
 * a value for empty or unfinished text. The edit-field functions keep the leading part that reads,
 * clamp it and report a status. Output variables are often seeded with an odd value before a call,
 * so that the test can tell a written result from one left alone.
 */
#include "core/number_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <system_error>
#include <limits>
#include <string>
#include <vector>

#include "core/text_utils.h"

namespace klv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- number to text ---------------------------------------------------------

TEST(FloatToStr, GeneralFormOnAwkwardValues) {
    struct Case {
        double x;
        const char* text;
    };
    // The text carries at most 15 significant digits and drops trailing zeros. So 0.1 + 0.2 comes
    // out as 0.3, and 999999999999999.9, which has 16 digits, rounds up to 1E15. Values from 1E15
    // upward and those below 0.0001 take the exponent form, and negative zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1e-5, "1E-5"},
        {1e-6, "1E-6"},
        {1.5e-7, "1.5E-7"},
        {0.0001, "0.0001"},
        {-0.00012, "-0.00012"},
        {12345.678, "12345.678"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {1000.0, "1000"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {1e16, "1E16"},
        {123456789012345678.0, "1.23456789012346E17"},
        {-1.5e20, "-1.5E20"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {kNaN, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.x), c.text) << c.text;
}

// These values have at most 15 significant digits, so the 15 digits of the text are enough to get
// the identical double back. A value that needs 16 or 17 digits, such as 0.1 + 0.2, would fail
// this exact comparison.
TEST(FloatToStr, ShortValuesReadBack) {
    for (double x : {0.1, 1.25, 1473.15, 2.3e-4, 6.02214076e23, 51.234567890123})
        EXPECT_EQ(std::stod(FloatToStr(x)), x) << FloatToStr(x);
}

// The separator replaces a decimal point that is there and adds none: 42 stays without a mark, and
// NAN and the exponent part pass through unchanged.
TEST(FloatToStrWithSeparator, ReplacesOnlyThePoint) {
    EXPECT_EQ(FloatToStrWithSeparator(',', 1.5), "1,5");
    EXPECT_EQ(FloatToStrWithSeparator(',', -1.25e-6), "-1,25E-6");
    EXPECT_EQ(FloatToStrWithSeparator(',', 42.0), "42");
    EXPECT_EQ(FloatToStrWithSeparator('.', 1.5), "1.5");
    EXPECT_EQ(FloatToStrWithSeparator(',', kNaN), "NAN");
}

TEST(FormatFixed, SignificantDigitsAndDecimals) {
    struct Case {
        double x;
        int p, d;
        const char* text;
    };
    // Here p limits the significant digits and d the decimals. For 1234.5678 with p = 6 and d = 2
    // both limits meet at 1234.57. For 3.14159 with p = 3 the digits stop at 3.14, and zeros then
    // fill up to four decimals. When the integer part alone needs more than p digits, the exponent
    // form is used: 123456.78 with p = 5 gives 1.2346E5.
    const Case cases[] = {
        {2.71234567, 7, 3, "2.712"},
        {3.14159, 3, 4, "3.1400"},   // p digits, then padded to d decimals
        {0.125, 5, 2, "0.13"},       // an exact half rounds away from zero
        {-0.125, 5, 2, "-0.13"},
        {2.675, 5, 2, "2.67"},       // 2.67499999... is below the half
        {9.999, 4, 2, "10.00"},      // the carry moves the point
        {2.5, 3, 0, "3"},
        {0.5, 3, 0, "1"},
        {0.4, 3, 0, "0"},
        {-0.001, 6, 2, "0.00"},      // no "-0.00"
        {0.0, 6, 1, "0.0"},
        {-0.0, 5, 2, "0.00"},
        {0.00123, 6, 4, "0.0012"},
        {1234.5678, 6, 2, "1234.57"},
        {123456.78, 5, 2, "1.2346E5"},  // more integer digits than p
        {-7.25, 6, 1, "-7.3"},
        {kNaN, 6, 2, "NAN"},
        {-kInf, 6, 2, "-INF"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.x, c.p, c.d), c.text) << c.x << " " << c.p << " " << c.d;
}

// The width is a minimum: shorter text is padded with blanks on the left, and longer text is kept
// whole, which shifts the columns after it. NAN and INF are padded like numbers.
TEST(FormatFixedWidth, RightAlignedInTheWidth) {
    EXPECT_EQ(FormatFixedWidth(3.14159, 6, 2), "  3.14");
    EXPECT_EQ(FormatFixedWidth(-12.345, 9, 1), "    -12.3");
    EXPECT_EQ(FormatFixedWidth(0.0445, 9, 3), "    0.044");  // 0.04449999... is below the half
    EXPECT_EQ(FormatFixedWidth(1234567.891, 6, 2), "1234567.89");  // never cut
    EXPECT_EQ(FormatFixedWidth(-0.001, 6, 2), "  0.00");
    EXPECT_EQ(FormatFixedWidth(kNaN, 6, 2), "   NAN");
    EXPECT_EQ(FormatFixedWidth(kInf, 9, 1), "      INF");
    EXPECT_EQ(FormatFixedWidth(2.5, 3, 0), "  3");
}

TEST(Format, ReportLineSpecifiers) {
    EXPECT_EQ(Format("%6.1f %6.1f %3d    %s", {2.25, -1150.0, 7, "Sample 1"}), "   2.3 -1150.0   7    Sample 1");
    // A minus sign pads on the right: "Pressure" gets 10 blanks to fill 18 columns, and " kbar"
    // gets 10 to fill 15.
    EXPECT_EQ(Format("%-18s%3s%7.1f%-15s", {"Pressure", " : ", 1.5, " kbar"}),
              "Pressure           :     1.5 kbar          ");
    EXPECT_EQ(Format("Step %7d completed; Estimated %s of re-equilibration = %5.2f", {42, '%', 99.999}),
              "Step      42 completed; Estimated % of re-equilibration = 100.00");
    EXPECT_EQ(Format("100%% %17s%3d", {"Edits: ", 12}), "100%           Edits:  12");
    // %f without a precision gives two decimals here, where the C library would give six. The
    // precision of %d sets a minimum count of digits, filled with zeros, and that of %s cuts the
    // text.
    EXPECT_EQ(Format("%5.2f|%f|%g|%.3d|%.2s", {kNaN, 1.0, 1e-6, 5, "abc"}), "  NAN|1.00|1E-6|005|ab");
    EXPECT_EQ(Format("%e", {1234.5}), "1.23450000000000E+003");
    EXPECT_EQ(Format("%9.3f Mb", {12.3456}), "   12.346 Mb");
}

// Arguments are not converted to suit a specifier: %f refuses text, %d refuses 1.5, and %s refuses
// the integer 3. Too few arguments, an unknown letter and a specifier that ends before its letter,
// as in "%6.2", also throw.
TEST(Format, RefusesBadSpecifiersAndArguments) {
    EXPECT_THROW(Format("%d", {1.5}), EFormatError);
    EXPECT_THROW(Format("%f", {"text"}), EFormatError);
    EXPECT_THROW(Format("%s", {3}), EFormatError);
    EXPECT_THROW(Format("%d %d", {3}), EFormatError);
    EXPECT_THROW(Format("%q", {3}), EFormatError);
    EXPECT_THROW(Format("%6.2", {3.0}), EFormatError);
}

// ---- text to number ---------------------------------------------------------

struct ParseCase {
    const char* text;
    bool ok;
    // Compared only when ok is true; a refused row can hold any number here.
    double value;
};

void ExpectParses(char separator, const std::vector<ParseCase>& cases, bool lenient) {
    for (const ParseCase& c : cases) {
        double v = -777.0;
        const bool ok = lenient ? TryStrToFloatWithSeparator(separator, c.text, v) : TryStrToFloat(c.text, v, separator);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "' with '" << separator << "'";
        if (c.ok)
            EXPECT_EQ(v, c.value) << "'" << c.text << "' with '" << separator << "'";
        else
            EXPECT_EQ(v, -777.0) << "value written on failure for '" << c.text << "'";
    }
}

// The lenient rules fill in what is missing: no digits count as 0, and an exponent mark without
// digits is ignored, so "1e-" reads as 1 and "e5" as 0. Characters that fit nowhere still refuse
// the whole text. Overflow is refused while underflow gives 0, and a zero mantissa stays 0
// whatever the exponent, as in "0e400".
TEST(TryStrToFloatWithSeparator, AcceptedAndRefusedTextsWithThePoint) {
    ExpectParses('.',
                 {
                     {" -1.25E-2 ", true, -0.0125},
                     {"\t3.5\r", true, 3.5},
                     {"1.2.3", false, 0},
                     {"1,5", false, 0},
                     {"1,2,3", false, 0},
                     {"+5", true, 5},
                     {"5-", false, 0},
                     {"5+", false, 0},
                     {"--1", false, 0},
                     {"1e-", true, 1},
                     {"1e", true, 1},
                     {"e5", true, 0},
                     {"e-5", true, 0},
                     {"", true, 0},
                     {"   ", true, 0},
                     {"-", true, 0},
                     {".", true, 0},
                     {".5", true, 0.5},
                     {"5.", true, 5},
                     {"1e5", true, 100000},
                     {"1E+2", true, 100},
                     {"1e+-5", false, 0},
                     {"1e5e", false, 0},
                     {"1e5.3", false, 0},
                     {"1 5", false, 0},
                     {"12.5x", false, 0},
                     {"NAN", false, 0},
                     {"INF", false, 0},
                     {"1e400", false, 0},
                     {"1e-400", true, 0},
                     {"0e400", true, 0},
                     {"1e99999999999999999999", false, 0},
                     // Exponents at the edge of the 64-bit range.
                     {"10e9223372036854775807", false, 0},
                     {"0.0001e-9223372036854775807", true, 0},
                     {"0e9223372036854775807", true, 0},
                     // Long digit strings read correctly rounded.
                     {"12345678901234567890123", true, 12345678901234567890123.0},
                     {"0.1234567890123456789", true, 0.1234567890123456789},
                     {"51.2345678901234", true, 51.2345678901234},
                 },
                 true);
}

// With the comma as separator the point is an ordinary foreign character, so "1.5" is refused. The
// separator is not accepted inside the exponent either.
TEST(TryStrToFloatWithSeparator, AcceptedAndRefusedTextsWithTheComma) {
    ExpectParses(',',
                 {
                     {"1,5", true, 1.5},
                     {" -2,5e1 ", true, -25},
                     {"1.5", false, 0},
                     {"1,2,3", false, 0},
                     {"1e2,5", false, 0},
                     {"", true, 0},
                 },
                 true);
}

TEST(TryStrToFloatWithSeparator, ReadsBackWhatTheWriterWrites) {
    for (double x : {0.1, -1.25e-6, 12345.678, 1e15, 1.5e-7, 123456789012345678.0}) {
        double v = 0;
        ASSERT_TRUE(TryStrToFloatWithSeparator(',', FloatToStrWithSeparator(',', x), v));
        // The texts are compared instead of the doubles because writing may already have rounded.
        // 123456789012345678 is written as 1,23456789012346E17, which reads back as a different
        // double with the same text.
        EXPECT_EQ(FloatToStr(v), FloatToStr(x));
    }
}

// A number of at most 15 digits is read without from_chars; every bit must be
// the one from_chars gives.
TEST(TryStrToFloat, ShortNumbersReadAsFromCharsReadsThem) {
    // The fixed seed gives the same sequence on each run, so a failing text can be reproduced.
    std::mt19937_64 rnd(20261217);
    for (int k = 0; k < 300000; ++k) {
        const int digits = 1 + static_cast<int>(rnd() % 15);
        // The point may stand before any digit or be missing. With three digits, 0 gives ".ddd", 2
        // gives "dd.d", and 3 is not reached by the loop, so the text has no point.
        const int point = static_cast<int>(rnd() % (digits + 1));
        std::string text = rnd() % 4 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            // Runs of nines and zeros as often as other digits: the cases
            // nearest a tie.
            const auto r = rnd() % 12;
            // The values 0 to 9 stand for themselves, 10 becomes 9 and 11 becomes 0, so nine and
            // zero turn up with a chance of 2 in 12 against 1 in 12 for the other digits.
            text += static_cast<char>('0' + (r < 10 ? r : r == 10 ? 9 : 0));
        }
        double expected = 0;
        // from_chars takes a leading minus but no leading plus, which is why the texts built above
        // carry no plus sign.
        const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(ec, std::errc()) << text;
        double got = 0;
        ASSERT_TRUE(TryStrToFloat(text, got, '.')) << text;
        // Comparing the bits also tells -0.0 from 0.0, which == would treat as equal; a text such
        // as "-0.0" can come up here.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << text;
        double withComma = 0;
        std::string comma = text;
        std::replace(comma.begin(), comma.end(), '.', ',');
        ASSERT_TRUE(TryStrToFloatWithSeparator(',', comma, withComma)) << comma;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(withComma), std::bit_cast<std::uint64_t>(expected)) << comma;
    }
}

// Blanks around the number are accepted, but the number itself has to be complete. "1e", "-", "."
// and the empty text, which the lenient reader turns into values, are refused here.
TEST(TryStrToFloat, StrictSystemFormat) {
    ExpectParses('.',
                 {
                     {"12.5", true, 12.5},
                     {"  12.5  ", true, 12.5},
                     {".5", true, 0.5},
                     {"5.", true, 5},
                     {"+3E-2", true, 0.03},
                     {"1e5", true, 100000},
                     {"-0", true, 0},
                     {"", false, 0},
                     {"  ", false, 0},
                     {"-", false, 0},
                     {".", false, 0},
                     {"1e", false, 0},
                     {"1e+", false, 0},
                     {"e5", false, 0},
                     {"--1", false, 0},
                     {"1,5", false, 0},
                     {"1,2,3", false, 0},
                     {"1.2.3", false, 0},
                     {"12,5abc", false, 0},
                     {"1 000", false, 0},
                     {"NAN", false, 0},
                     {"INF", false, 0},
                     {"1e400", false, 0},
                 },
                 false);
    ExpectParses(',', {{"1,5", true, 1.5}, {"1.5", false, 0}, {"1,2,3", false, 0}}, false);
}

// ---- checked conversion -------------------------------------------------------

TEST(EditTextToFloat, DropsCharactersFallsBackAndClamps) {
    // Nothing in an empty text reads, so the result starts from min - 1 = 4 and is clamped to 5.
    // The calls without limits below use 0 to 100.
    EXPECT_EQ(EditTextToFloat("", 5, 10), 5);
    EXPECT_EQ(EditTextToFloat("250"), 100);
    EXPECT_EQ(EditTextToFloat("-3"), 0);
    EXPECT_EQ(EditTextToFloat("12.5x", 0, 100), 12.5);
    EXPECT_EQ(EditTextToFloat("7.5 kbar", 0, 100), 7.5);
    EXPECT_EQ(EditTextToFloat("abc", -10, 10), -10);  // min - 1, clamped
    EXPECT_EQ(EditTextToFloat("1e5", 0, 1e6), 1e5);
    EXPECT_EQ(EditTextToFloat("1e999", 0, 1e6), 1e6);  // "1e99" after one drop
    // A comma is the decimal mark of a text without a point.
    EXPECT_EQ(EditTextToFloat("12,5abc", 0, 100), 12.5);
    // Same text and result as the call above, but here the comma is named as the separator instead
    // of being recognised from the missing point.
    EXPECT_EQ(EditTextToFloatWithSeparator(',', "12,5abc", 0, 100), 12.5);
    EXPECT_EQ(EditTextToFloatWithSeparator(',', "250"), 100);
    // The lenient reader takes an empty text as 0, then clamps.
    EXPECT_EQ(EditTextToFloatWithSeparator('.', "", 5, 10), 5);
    EXPECT_EQ(EditTextToFloatWithSeparator('.', "", -5, 10), 0);
}

// The status speaks of the range, not of the spelling: "12.5x" loses its tail and is still "good".
// Text without a readable part becomes min - 1, which lies outside the range, so "xyz" with 1 to 5
// gives 0, is clamped to 1 and reported "bad". The limits themselves count as inside.
TEST(EditTextToFloatChecked, StatusReportsClamping) {
    struct Case {
        const char* text;
        double min, max, value;
        const char* status;
    };
    const Case cases[] = {
        {"7", 0, 5, 5, "bad"},
        {"3", 0, 5, 3, "good"},
        {"5", 0, 5, 5, "good"},
        {"0", 0, 5, 0, "good"},
        {"-1", 0, 5, 0, "bad"},
        {"", 0, 5, 0, "bad"},
        {"xyz", 1, 5, 1, "bad"},
        {"12.5x", 0, 100, 12.5, "good"},
        // The comma of a text without a point is its decimal mark.
        {"12,5", 0, 100, 12.5, "good"},
        {" -0,25 ", -1, 1, -0.25, "good"},
        {"1,5e2", 0, 1000, 150, "good"},
        {"12,5,7", 0, 100, 12.5, "good"},  // the second comma ends the number
        {"1.5,2", 0, 100, 1.5, "good"},    // with a point the comma is no mark
        {",", 1, 5, 1, "bad"},
        {"abc,d", 1, 5, 1, "bad"},  // not a number: clamped, reported
    };
    for (const Case& c : cases) {
        // Neither "good" nor "bad", so a call that forgets to set the status fails the check.
        std::string status = "unset";
        EXPECT_EQ(EditTextToFloatChecked(c.text, c.min, c.max, status), c.value) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
    }
    std::string status;
    EXPECT_EQ(EditTextToFloatChecked("150", status), 100);
    EXPECT_EQ(status, "bad");
}

TEST(ReadEditNumber, TellsWhenTheTextWasRepaired) {
    EXPECT_FALSE(ReadEditNumber("12.5", '.', false, 0, 100).repaired);
    // The second character is the letter O, so dropping from the end goes on until "5" is left.
    // The value is in range, hence the status is "good", and repaired is the one sign that text
    // was lost.
    const TEditNumber cut = ReadEditNumber("5O.2", '.', false, 0, 100);
    EXPECT_TRUE(cut.repaired);
    EXPECT_EQ(cut.value, 5);
    EXPECT_EQ(cut.status, "good");
    // The strict reader finds no number in an empty text, so the value is made up and counts as a
    // repair. The lenient reader takes the same text whole, as 0, and nothing is repaired.
    EXPECT_TRUE(ReadEditNumber("", '.', false, 0, 100).repaired);
    EXPECT_FALSE(ReadEditNumber("", ',', true, 0, 100).repaired);
}

// ---- small numeric helpers ------------------------------------------------------

TEST(Erf, AgreesWithTheLibraryAndIsOdd) {
    EXPECT_EQ(Erf(0.0), 0.0);
    double worst = 0;
    // Counting in integers gives x from -6 to 6 in steps of 0.001 without adding up rounding
    // errors.
    for (int i = -6000; i <= 6000; ++i) {
        const double x = i / 1000.0;
        worst = std::max(worst, std::fabs(Erf(x) - std::erf(x)));
        // Exact equality on purpose: the negative side has to mirror the positive one to the last
        // bit, not just within the tolerance.
        EXPECT_EQ(Erf(-x), -Erf(x));
    }
    EXPECT_LT(worst, 2e-9);
    // Both sides of the switch between the series and the continued fraction.
    EXPECT_NEAR(Erf(1.5), std::erf(1.5), 2e-9);
    EXPECT_NEAR(Erf(1.5000001), std::erf(1.5000001), 2e-9);
    EXPECT_EQ(Erf(kInf), 1.0);
    EXPECT_EQ(Erf(-kInf), -1.0);
    EXPECT_TRUE(std::isnan(Erf(kNaN)));
}

TEST(SignOf, ThreeWays) {
    EXPECT_EQ(SignOf(2.5), 1);
    // There is no tolerance around zero: even -1e-300 counts as negative. NaN is neither above nor
    // below zero and gives 0.
    EXPECT_EQ(SignOf(-1e-300), -1);
    EXPECT_EQ(SignOf(0.0), 0);
    EXPECT_EQ(SignOf(-0.0), 0);
    EXPECT_EQ(SignOf(kNaN), 0);
}

// The search has a ceiling of 100. In {150, 200} no element is below it, so the call returns 100
// and leaves the index at -5. A caller has to preset the index to notice that nothing was found.
// Indexes count from zero.
TEST(FindMinimum, FirstOfEqualMinimaAndTheCeilingOf100) {
    int index = -5;
    const std::vector<int> a{7, 3, 3};
    EXPECT_EQ(FindMinimum(a, index), 3);
    EXPECT_EQ(index, 1);
    index = -5;
    const std::vector<int> b{150, 200};
    EXPECT_EQ(FindMinimum(b, index), 100);
    EXPECT_EQ(index, -5);
}

TEST(SortAscending, KeepsEqualValues) {
    std::vector<int> v{7, 1, 4, 1};
    SortAscending(v);
    EXPECT_EQ(v, (std::vector<int>{1, 1, 4, 7}));
    std::vector<int> empty;
    SortAscending(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ArrayExtremum, KindsAndFirstOfEqualExtremes) {
    const std::vector<double> v{3, -2, 8, -2, 8};
    double r = 0;
    int i = -1;
    ArrayExtremum(r, true, 0, i, v);
    EXPECT_EQ(r, -2);
    EXPECT_EQ(i, 1);
    ArrayExtremum(r, false, 1, i, v);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(i, 2);
    r = 42;
    i = 9;
    // Kind 2 does no search, so the result and the index keep the values set just above.
    ArrayExtremum(r, true, 2, i, v);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(i, 9);
    // For an empty array the result is the largest signed 32-bit integer, not an element, and the
    // index stays at 9. Callers have to check for an empty array themselves.
    ArrayExtremum(r, true, 1, i, std::vector<double>{});
    EXPECT_EQ(r, 2147483647.0);
    EXPECT_EQ(i, 9);
}

// The figure follows the memory the program holds: a block of 64 MB shows
// in it while it is held and leaves it when freed.
TEST(AllocatedMemorySize, FollowsTheMemoryHeld) {
    constexpr std::size_t Block = 64u << 20;
    const std::int64_t before = AllocatedMemorySize();
    // The volatile pointer keeps the compiler from dropping the two writes below, which would let
    // it remove the allocation as well.
    auto* block = static_cast<volatile char*>(std::malloc(Block));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[Block - 1] = 1;
    const std::int64_t held = AllocatedMemorySize();
    std::free(const_cast<char*>(block));
    const std::int64_t after = AllocatedMemorySize();
    EXPECT_GE(held - before, static_cast<std::int64_t>(Block));
    // Leaves 8 MB for other allocations and overhead in between, so the growth has to stay below
    // 72 MB.
    EXPECT_LT(held - before, static_cast<std::int64_t>(Block) + (8 << 20));
    EXPECT_GE(held - after, static_cast<std::int64_t>(Block));
}

// ---- text scanners -------------------------------------------------------------

TEST(TagNameMatches, ComparesTheStartOfTheTagWithoutCase) {
    // Blanks before the bracket are skipped, then as many characters as the wanted name has are
    // compared. What was read goes into found in the spelling of the text, also when the match
    // fails, as "Ver" shows below. A longer tag such as Options_Dir therefore matches OPTIONS.
    std::string found = "old";
    EXPECT_TRUE(TagNameMatches("<", "  <Version>12", "version", found));
    EXPECT_EQ(found, "Version");
    EXPECT_TRUE(TagNameMatches("<", "<Options_Dir>", "OPTIONS", found));
    EXPECT_EQ(found, "Options");
    EXPECT_FALSE(TagNameMatches("<", "Version 12", "version", found));
    EXPECT_EQ(found, "");
    EXPECT_FALSE(TagNameMatches("<", "<Ver", "version", found));
    EXPECT_EQ(found, "Ver");
    // Case is not folded for letters outside ASCII, so ö and Ö count as different.
    EXPECT_FALSE(TagNameMatches("<", "<Versiön", "versiÖn", found));
}

// The value runs from the opening character to the first closing one after it, with inner blanks
// kept: "x < a b >c>" gives " a b ". After the refused calls it is empty rather than holding the
// earlier match.
TEST(TextBetween, NeedsBothCharacters) {
    std::string value = "old";
    EXPECT_TRUE(TextBetween("<", ">", "<Options>", value));
    EXPECT_EQ(value, "Options");
    EXPECT_TRUE(TextBetween("<", ">", "x < a b >c>", value));
    EXPECT_EQ(value, " a b ");
    EXPECT_FALSE(TextBetween("<", ">", "<Options", value));
    EXPECT_FALSE(TextBetween("<", ">", "Options>", value));
    EXPECT_EQ(value, "");
}

TEST(Trim, DropsBlanksAndControlCharactersAtBothEnds) {
    // The length is given because the string contains NUL characters; without it the constructor
    // would stop at the first one and give an empty string.
    const std::string withNul("\0 a\0b \0", 7);
    EXPECT_EQ(Trim(" \t\r\n SiO2\t "), "SiO2");
    EXPECT_EQ(Trim("a  b"), "a  b");          // inner blanks stay
    EXPECT_EQ(Trim(withNul), std::string("a\0b", 3));
    EXPECT_EQ(Trim("\x7f\xc3\xa9 "), "\x7f\xc3\xa9");  // DEL and UTF-8 bytes are text
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
}

}  // namespace
}  // namespace klv

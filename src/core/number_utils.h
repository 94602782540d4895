#pragma once
// Numbers as text, both ways, and the small numeric helpers shared by the
// models.
//
// Text to number:
//  - TryStrToFloat: the program's strict number format (what a user types in an
//    edit field): optional blanks, sign, digits with one decimal separator, an
//    optional exponent; at least one mantissa digit; nothing else.
//  - TryStrToFloatWithSeparator: the lenient reader of data files, locale-free,
//    with a chosen decimal separator (an empty text is 0, "1e" is 1).
//  - EditTextToFloat and relatives: the checked conversion of typed text with a
//    minimum and a maximum; never fails.
//
// Number to text: one formatting module. Every routine prints non-finite
// values as "NAN", "INF" and "-INF", uses the point (the program's own number
// format, independent of the process locale), and never prints "-0".
//  - FloatToStr: the general form, 15 significant digits, trailing zeros
//    dropped, exponent form ("1E-6", "1.5E20": no '+', no leading zeros) only
//    for magnitudes below 1E-4 or with more than 15 integer digits.
//  - FormatFixed(x, p, d): fixed(p, d), rounded to p significant digits and
//    shown with exactly d decimals; the exponent form when the integer part has
//    more than p digits.
//  - FormatFixedWidth(x, w, d): the C-style "%w.df", right-aligned in w.
//  - Format: the C-style format strings of the report lines ("%6.2f", "%7d",
//    "%-18s", "%%"), built on the same rules.
// Rounding is to nearest with halves away from zero on the decimal digits.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

// ---------------------------------------------------------------------------
// Text to number

// The program's own decimal separator ("the system's number format").
constexpr char SystemDecimalSeparator = '.';

// Strict reading in the program's number format with the given decimal
// separator. Leading and trailing blanks (and control characters) are allowed;
// the grammar is [+|-] digits [sep digits] [(E|e) [+|-] digits] with at least
// one mantissa digit (".5" and "5." read). A value beyond the double range is
// refused; one below it reads as 0. Value is written only on success.
bool TryStrToFloat(std::string_view text, double& value, char separator = SystemDecimalSeparator);

// Lenient locale-free reading with a chosen decimal separator. Value is written
// only when the result is true. Empty or all-blank text, a lone sign, or an
// exponent letter without digits are accepted, the missing parts counting as 0
// ("" gives 0, "1e" gives 1, "e5" gives 0). Refused: any character other than
// the digits, "+", "-", "E", "e" and the separator; a sign other than at the
// start or right after the exponent letter; a second separator or exponent
// letter; a separator after the exponent letter; an exponent that does not fit
// a 64-bit integer; a value beyond the double range.
bool TryStrToFloatWithSeparator(char separator, std::string_view text, double& value);

// The result of the checked conversion of a typed text.
struct TEditNumber {
    double value = 0.0;
    std::string status = "good";  // "bad" when the value had to be clamped
    bool repaired = false;        // characters were dropped or the text was replaced
};

// The checked conversion behind the EditTextToFloat family. The text is read
// (strictly when lenient is false, else with TryStrToFloatWithSeparator); while
// it does not read, its last character is dropped; an empty text that does not
// read stands for min - 1. The value is then clamped to [min, max]. The part
// that reads is found in one pass (ReadableLength), so the time is linear in
// the length of the text, however long.
TEditNumber ReadEditNumber(std::string_view text, char separator, bool lenient, double min, double max);

// The length of the longest leading part of text that TryStrToFloat (lenient
// false) or TryStrToFloatWithSeparator (lenient true) accepts with the
// separator; npos when not even the empty text is accepted.
std::size_t ReadableLength(std::string_view text, char separator, bool lenient);

// The typed-text family reads the point as the decimal mark, or the comma
// when the text has a comma and no point ("12,5" is 12.5).
// Without limits the minimum is 0 and the maximum 100.
double EditTextToFloat(std::string_view text);
double EditTextToFloat(std::string_view text, double min, double max);
double EditTextToFloatWithSeparator(char separator, std::string_view text);
double EditTextToFloatWithSeparator(char separator, std::string_view text, double min, double max);
// Status is "good", or "bad" when the value was clamped (so an empty or
// unreadable text is "bad" through its min - 1 value).
double EditTextToFloatChecked(std::string_view text, std::string& status);
double EditTextToFloatChecked(std::string_view text, double min, double max, std::string& status);

// ---------------------------------------------------------------------------
// Number to text

// General form with the given number of significant digits (1..18).
std::string FormatGeneral(double x, int precision = 15);
// The default number-to-text conversion: the general form, 15 digits.
std::string FloatToStr(double x);
// The general form with every '.' replaced by the separator (result files).
std::string FloatToStrWithSeparator(char separator, double x);
// fixed(p, d): p significant digits (1..18), d decimals (0..18).
std::string FormatFixed(double x, int precision, int decimals);
// "%w.df": fixed with d decimals, right-aligned in a field of w characters.
std::string FormatFixedWidth(double x, int width, int decimals);
// "%w.dE": d.ddd...E+ddd with p significant digits (the exponent form).
std::string FormatExponent(double x, int precision, int exponentDigits = 3);

// Raised by Format on a bad format string or an argument of the wrong kind.
class EFormatError : public std::invalid_argument {
public:
    explicit EFormatError(const std::string& what) : std::invalid_argument(what) {}
};

// One argument of Format. It refers to the text it is given, which must
// outlive the call (as the arguments of one Format call do).
class FormatArg {
public:
    enum class Kind { Integer, Real, Text };
    FormatArg(int v) : kind_(Kind::Integer), i_(v) {}
    FormatArg(long v) : kind_(Kind::Integer), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Integer), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Integer), i_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
    FormatArg(unsigned long long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(char c) : kind_(Kind::Text), c_(c), isChar_(true) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::Text), s_(v) {}
    Kind kind() const { return kind_; }
    long long integer() const { return i_; }
    double real() const { return d_; }
    std::string_view text() const { return isChar_ ? std::string_view(&c_, 1) : s_; }

private:
    Kind kind_;
    long long i_ = 0;
    double d_ = 0.0;
    std::string_view s_;
    char c_ = 0;
    bool isChar_ = false;
};

// C-style formatting of the report lines: "%%" and specifiers
// %[-][width][.precision]type with the types d (integer; precision = minimum
// digits), s (text; precision = maximum characters), f (fixed, default 2
// decimals), g (general, default 15 digits) and e (exponent, default 15
// digits). Reals print by the rules above. Raises EFormatError on a bad
// specifier, a missing argument or an argument of the wrong kind.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// Right-align (width > 0) or left-align (width < 0) a text in |width|
// characters; a longer text is kept whole.
std::string PadText(std::string_view text, int width);

// ---------------------------------------------------------------------------
// Small numeric helpers

// 1 when x > 0, -1 when x < 0, else 0.
int SignOf(double x);

// The error function: the series for |x| <= 1.5 (trunc(9|x|) + 3 terms), the
// continued fraction of the normal tail above (trunc(32/|x|) + 3 levels);
// about 2e-9 from the exact value. Not-a-number gives not-a-number.
double Erf(double x);

// The smallest value below 100 and its position (0-based); when no value is
// below 100 the result is 100 and index is not written. Ties keep the first.
int FindMinimum(std::span<const int> values, int& index);

// Ascending order; equal values keep their order (the selection by repeated
// minimum of the element lists, which hold numbers below 100).
void SortAscending(std::span<int> values);

// Extremum of reals (kind 0, start 1e308 or -1e308) or integers (kind 1, start
// 2147483647 or -2147483647): strict comparisons, so the first of equal
// extremes wins; index is 0-based. Another kind leaves result and index unset.
void ArrayExtremum(double& result, bool findMin, int kind, int& index, std::span<const double> values);

// The bytes currently allocated on the heap (for diagnostic lines).
std::int64_t AllocatedMemorySize();

}  // namespace klv

#include "core/number_utils.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <numbers>
#include <system_error>

#include "core/text_utils.h"

namespace klv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten that are doubles exactly, up to that of 15 digits.
constexpr std::array<double, 16> Pow10{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Builds the double of sign, integer digits, fraction digits and exponent,
// correctly rounded. False when the exponent does not fit a 64-bit integer or
// the value lies beyond the double range; a value below the range is 0.
bool ComposeDouble(bool negative, std::string_view intDigits, std::string_view fracDigits, bool expNegative,
                   std::string_view expDigits, double& out) {
    // At most 15 digits and no exponent: the digits as an integer and the
    // power of ten of the fraction are both doubles exactly, and their
    // quotient, rounded as IEEE division rounds, is the correctly rounded
    // value, as from_chars gives it.
    if (expDigits.empty() && intDigits.size() + fracDigits.size() <= 15) {
        std::uint64_t m = 0;
        for (const char c : intDigits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
        for (const char c : fracDigits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
        const double v = static_cast<double>(m) / Pow10[fracDigits.size()];
        out = negative ? -v : v;
        return true;
    }
    long long exponent = 0;
    if (!expDigits.empty()) {
        auto [p, ec] = std::from_chars(expDigits.data(), expDigits.data() + expDigits.size(), exponent);
        if (ec != std::errc() || p != expDigits.data() + expDigits.size()) return false;
        if (expNegative) exponent = -exponent;
    }
    std::string s;
    s.reserve(intDigits.size() + fracDigits.size() + expDigits.size() + 4);
    if (intDigits.empty())
        s.push_back('0');
    else
        s.append(intDigits);
    if (!fracDigits.empty()) {
        s.push_back('.');
        s.append(fracDigits);
    }
    if (!expDigits.empty()) {
        s.push_back('e');
        if (expNegative) s.push_back('-');
        s.append(expDigits);
    }
    double v = 0.0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Over- or underflow: the decimal exponent of the leading digit decides.
        std::string all;
        all.append(intDigits);
        all.append(fracDigits);
        const std::size_t lead = all.find_first_not_of('0');
        if (lead == std::string::npos) {
            v = 0.0;
        } else {
            // The leading digit's power of ten, intDigits.size() - lead - 1 +
            // exponent, is not negative (compared without overflow).
            if (exponent >= static_cast<long long>(lead) + 1 - static_cast<long long>(intDigits.size())) return false;
            v = 0.0;
        }
    } else if (ec != std::errc() || p != s.data() + s.size()) {
        return false;
    }
    out = negative ? -v : v;
    return true;
}

// A finite value as decimal digits: value = 0.d1 d2 ... dn x 10^exponent,
// without trailing zeros; no digits means zero.
struct DecimalRec {
    bool negative = false;
    int exponent = 0;
    std::string digits;
};

// Rounds |x| to at most `precision` significant digits (1..18) and at most
// `decimals` digits after the point, halves away from zero, from the value's
// 18 leading digits.
DecimalRec ToDecimal(double x, int precision, int decimals) {
    DecimalRec r;
    r.negative = std::signbit(x);
    const double a = std::fabs(x);
    if (a == 0.0) return r;
    precision = std::clamp(precision, 1, 18);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 17);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t epos = text.find('e');
    std::string d;
    d.reserve(20);
    for (std::size_t i = 0; i < epos; ++i)
        if (IsDigit(text[i])) d.push_back(text[i]);
    int e10 = 0;
    std::from_chars(text.data() + epos + 1 + (text[epos + 1] == '+' ? 1 : 0), text.data() + text.size(), e10);
    r.exponent = e10 + 1;

    const long long keepL = std::min<long long>(precision, static_cast<long long>(r.exponent) + decimals);
    if (keepL < 0) {
        r.exponent = 0;
        return r;
    }
    const std::size_t keep = static_cast<std::size_t>(keepL);
    if (keep < d.size()) {
        const bool up = d[keep] >= '5';
        d.resize(keep);
        if (up) {
            std::size_t i = d.size();
            bool carry = true;
            while (carry && i > 0) {
                --i;
                if (d[i] == '9') {
                    d[i] = '0';
                } else {
                    ++d[i];
                    carry = false;
                }
            }
            if (carry) {
                d.insert(d.begin(), '1');
                ++r.exponent;
            }
        }
    }
    while (!d.empty() && d.back() == '0') d.pop_back();
    if (d.empty()) r.exponent = 0;
    r.digits = std::move(d);
    return r;
}

const char* NonFiniteText(double x) {
    if (std::isnan(x)) return "NAN";
    return x > 0 ? "INF" : "-INF";
}

// d1[.d2...dn]E[-]e with no '+' and no leading zeros in the exponent.
std::string GeneralExponentForm(const DecimalRec& r) {
    std::string s;
    if (r.negative) s.push_back('-');
    s.push_back(r.digits[0]);
    if (r.digits.size() > 1) {
        s.push_back('.');
        s.append(r.digits, 1);
    }
    s.push_back('E');
    s += std::to_string(r.exponent - 1);
    return s;
}

std::string FixedFromRec(const DecimalRec& r, int decimals) {
    std::string s;
    if (r.negative && !r.digits.empty()) s.push_back('-');
    const int n = static_cast<int>(r.digits.size());
    if (r.exponent <= 0) {
        s.push_back('0');
    } else {
        for (int i = 0; i < r.exponent; ++i) s.push_back(i < n ? r.digits[static_cast<std::size_t>(i)] : '0');
    }
    if (decimals > 0) {
        s.push_back('.');
        for (int k = 0; k < decimals; ++k) {
            const int pos = r.exponent + k;
            s.push_back(pos >= 0 && pos < n ? r.digits[static_cast<std::size_t>(pos)] : '0');
        }
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text to number

bool TryStrToFloat(std::string_view text, double& value, char separator) {
    const std::string_view t = Trim(text);
    const char* p = t.data();
    const char* const end = p + t.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // The digits read as one integer on the way (of use only up to 15 of them).
    std::uint64_t m = 0;
    const char* const intStart = p;
    while (p < end && IsDigit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const std::string_view intDigits(intStart, static_cast<std::size_t>(p - intStart));
    std::string_view fracDigits;
    if (p < end && *p == separator) {
        const char* const fracStart = ++p;
        while (p < end && IsDigit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
        fracDigits = std::string_view(fracStart, static_cast<std::size_t>(p - fracStart));
    }
    if (intDigits.empty() && fracDigits.empty()) return false;
    if (p == end && intDigits.size() + fracDigits.size() <= 15) {
        // ComposeDouble's first case, its integer already at hand.
        const double v = static_cast<double>(m) / Pow10[fracDigits.size()];
        value = negative ? -v : v;
        return true;
    }
    bool expNegative = false;
    std::string_view expDigits;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
        const char* const expStart = p;
        while (p < end && IsDigit(*p)) ++p;
        expDigits = std::string_view(expStart, static_cast<std::size_t>(p - expStart));
        if (expDigits.empty()) return false;
    }
    if (p != end) return false;
    return ComposeDouble(negative, intDigits, fracDigits, expNegative, expDigits, value);
}

bool TryStrToFloatWithSeparator(char separator, std::string_view text, double& value) {
    const std::string_view t = Trim(text);
    bool negative = false;
    bool separatorSeen = false;
    bool expSeen = false;
    std::size_t expPos = 0;  // 1-based position of the exponent letter
    bool expSignSeen = false;
    bool expNegative = false;
    std::string intDigits, fracDigits, expDigits;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        const std::size_t pos = k + 1;
        if (c == '+' || c == '-') {
            if (pos == 1) {
                negative = c == '-';
            } else if (expSeen && pos == expPos + 1 && !expSignSeen) {
                expSignSeen = true;
                expNegative = c == '-';
            } else {
                return false;
            }
        } else if (IsDigit(c)) {
            if (expSeen)
                expDigits.push_back(c);
            else if (separatorSeen)
                fracDigits.push_back(c);
            else
                intDigits.push_back(c);
        } else if (c == 'E' || c == 'e') {
            if (expSeen) return false;
            expSeen = true;
            expPos = pos;
        } else if (c == separator) {
            if (separatorSeen || expSeen) return false;
            separatorSeen = true;
        } else {
            return false;
        }
    }
    return ComposeDouble(negative, intDigits, fracDigits, expNegative, expDigits, value);
}

namespace {

// The smallest decimal value that rounds to infinity as a double:
// 2^1024 - 2^970, whose 309 digits are these.
constexpr std::string_view OverflowDigits =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286"
    "416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571"
    "366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";

// Follows a number character by character as the two readers do, and tells
// for every leading part of the text whether the reader accepts it: its
// grammar, an exponent that fits a 64-bit integer, and a value within the
// double range (checked on the leading digits against OverflowDigits).
class TPrefixScanner {
public:
    TPrefixScanner(char separator, bool lenient) : sep_(separator), lenient_(lenient) {}

    // The length of the longest accepted leading part, or npos.
    std::size_t Longest(std::string_view text) {
        std::size_t best = std::string_view::npos;
        // Leading blanks: the reader trims them; only blanks read as the empty text.
        std::size_t k = 0;
        while (k < text.size() && Blank(text[k])) ++k;
        if (lenient_) best = k;  // the empty text reads as 0
        bool accepted = false;   // the text up to its last non-blank character reads
        bool alive = true;       // the reader still takes characters
        for (; k < text.size(); ++k) {
            const char c = text[k];
            if (Blank(c)) {
                // A blank goes to the reader (it may be the separator), but
                // at the end of a text it is trimmed: the text before decides.
                if (alive) {
                    alive = Step(c);
                    if (alive) ++pos_;
                }
                if (accepted) best = k + 1;
                continue;
            }
            if (!alive || !Step(c)) break;
            ++pos_;
            accepted = Accepted();
            if (accepted) best = k + 1;
        }
        return best;
    }

private:
    enum class TState { Start, Int, Frac, ExpLetter, ExpSign, Exp };

    static bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    static bool ExpLetter(char c) { return c == 'e' || c == 'E'; }
    static bool Sign(char c) { return c == '+' || c == '-'; }

    // Takes the next character of the trimmed text (pos_ characters before
    // it); false when no longer text can read.
    bool Step(char c) { return lenient_ ? StepLenient(c) : StepStrict(c); }

    // [+|-] digits [sep digits] [(E|e) [+|-] digits], at least one mantissa
    // digit, exponent digits when the letter is there (tests in the order of
    // the strict reader).
    bool StepStrict(char c) {
        switch (state_) {
            case TState::Start:
                if (Sign(c)) {
                    state_ = TState::Int;
                    return true;
                }
                state_ = TState::Int;
                [[fallthrough]];
            case TState::Int:
                if (Digit(c)) return MantissaDigit(c);
                if (c == sep_) {
                    state_ = TState::Frac;
                    return true;
                }
                if (ExpLetter(c) && mantissaDigits_ > 0) {
                    state_ = TState::ExpLetter;
                    return true;
                }
                return false;
            case TState::Frac:
                if (Digit(c)) return MantissaDigit(c);
                if (ExpLetter(c) && mantissaDigits_ > 0) {
                    state_ = TState::ExpLetter;
                    return true;
                }
                return false;
            case TState::ExpLetter:
                if (Sign(c)) {
                    expNegative_ = c == '-';
                    state_ = TState::ExpSign;
                    return true;
                }
                [[fallthrough]];
            case TState::ExpSign:
            case TState::Exp:
                if (!Digit(c)) return false;
                state_ = TState::Exp;
                ExponentDigit(c);
                return true;
        }
        return false;
    }

    // The lenient reader: a sign first or right after the exponent letter,
    // digits, one exponent letter, one separator before it.
    bool StepLenient(char c) {
        if (Sign(c)) {
            if (pos_ == 0) return true;
            if (expSeen_ && pos_ == expPos_ + 1 && !expSignSeen_) {
                expSignSeen_ = true;
                expNegative_ = c == '-';
                return true;
            }
            return false;
        }
        if (Digit(c)) {
            if (expSeen_) {
                ExponentDigit(c);
                return true;
            }
            return MantissaDigit(c);
        }
        if (ExpLetter(c)) {
            if (expSeen_) return false;
            expSeen_ = true;
            expPos_ = pos_;
            return true;
        }
        if (c == sep_) {
            if (sepSeen_ || expSeen_) return false;
            sepSeen_ = true;
            state_ = TState::Frac;
            return true;
        }
        return false;
    }

    bool MantissaDigit(char c) {
        ++mantissaDigits_;
        if (state_ != TState::Frac) ++intDigits_;
        if (lead_ < 0) {
            if (c == '0') return true;
            lead_ = static_cast<long long>(mantissaDigits_ - 1);
        }
        // The significant digits against those of the overflow bound.
        if (significant_ < OverflowDigits.size() && order_ == 0) {
            const char m = OverflowDigits[significant_];
            order_ = c < m ? -1 : c > m ? 1 : 0;
        }
        ++significant_;
        return true;
    }

    void ExponentDigit(char c) {
        ++exponentDigits_;
        if (exponentTooLong_) return;
        const auto d = static_cast<unsigned long long>(c - '0');
        constexpr auto limit = static_cast<unsigned long long>(INT64_MAX);
        if (exponent_ > (limit - d) / 10)
            exponentTooLong_ = true;
        else
            exponent_ = exponent_ * 10 + d;
    }

    // Whether the reader accepts the text taken so far.
    bool Accepted() const {
        if (!lenient_) {
            const bool complete = (state_ == TState::Int || state_ == TState::Frac || state_ == TState::Exp) &&
                                  mantissaDigits_ > 0;
            if (!complete) return false;
        }
        if (exponentDigits_ > 0 && exponentTooLong_) return false;
        if (lead_ < 0) return true;  // zero
        // The power of ten of the leading digit.
        const __int128 exponent = exponentDigits_ == 0 ? 0
                                  : expNegative_       ? -static_cast<__int128>(exponent_)
                                                       : static_cast<__int128>(exponent_);
        const __int128 power = static_cast<__int128>(intDigits_) - lead_ - 1 + exponent;
        if (power != static_cast<__int128>(OverflowDigits.size()) - 1) return power < 308;
        const bool atLeastBound = order_ > 0 || (order_ == 0 && significant_ >= OverflowDigits.size());
        return !atLeastBound;
    }

    const char sep_;
    const bool lenient_;
    TState state_ = TState::Start;
    std::size_t pos_ = 0;  // characters of the trimmed text taken
    // lenient reader
    bool sepSeen_ = false, expSeen_ = false, expSignSeen_ = false;
    std::size_t expPos_ = 0;
    // the number
    std::size_t mantissaDigits_ = 0, intDigits_ = 0;
    long long lead_ = -1;  // position of the first non-zero mantissa digit
    std::size_t significant_ = 0;
    int order_ = 0;  // the significant digits against OverflowDigits, once they differ
    std::size_t exponentDigits_ = 0;
    unsigned long long exponent_ = 0;
    bool exponentTooLong_ = false;
    bool expNegative_ = false;
};

}  // namespace

std::size_t ReadableLength(std::string_view text, char separator, bool lenient) {
    return TPrefixScanner(separator, lenient).Longest(text);
}

TEditNumber ReadEditNumber(std::string_view text, char separator, bool lenient, double min, double max) {
    TEditNumber r;
    double v = 0.0;
    const auto reads = [&](std::string_view t) {
        return lenient ? TryStrToFloatWithSeparator(separator, t, v) : TryStrToFloat(t, v, separator);
    };
    // The longest leading part that reads: the whole text where it reads,
    // else found in one pass and read once.
    const bool whole = reads(text);
    std::size_t length = whole ? text.size() : ReadableLength(text, separator, lenient);
    r.repaired = length != text.size();
    std::string_view t = text.substr(0, length == std::string_view::npos ? 0 : length);
    if (!whole && (length == std::string_view::npos || !reads(t))) {
        // The scan and the readers agree; should they not, drop characters
        // from the end as the reading rule says.
        for (;;) {
            if (t.empty()) {
                // The text of min - 1 reads back as a value below min, which the
                // clamp below turns into min.
                v = min - 1.0;
                r.repaired = true;
                break;
            }
            t.remove_suffix(1);
            if (reads(t)) {
                r.repaired = true;
                break;
            }
        }
    }
    if (v < min) {
        v = min;
        r.status = "bad";
    }
    if (v > max) {
        v = max;
        r.status = "bad";
    }
    if (std::isnan(v)) r.status = "bad";
    r.value = v;
    return r;
}

// The decimal mark of a typed number: the point, or the comma when the text
// has a comma and no point (a user whose own system writes "12,5").
static char TypedDecimalSeparator(std::string_view text) {
    return text.find('.') == std::string_view::npos && text.find(',') != std::string_view::npos
               ? ','
               : SystemDecimalSeparator;
}

double EditTextToFloat(std::string_view text) { return EditTextToFloat(text, 0.0, 100.0); }

double EditTextToFloat(std::string_view text, double min, double max) {
    return ReadEditNumber(text, TypedDecimalSeparator(text), false, min, max).value;
}

double EditTextToFloatWithSeparator(char separator, std::string_view text) {
    return EditTextToFloatWithSeparator(separator, text, 0.0, 100.0);
}

double EditTextToFloatWithSeparator(char separator, std::string_view text, double min, double max) {
    return ReadEditNumber(text, separator, true, min, max).value;
}

double EditTextToFloatChecked(std::string_view text, std::string& status) {
    return EditTextToFloatChecked(text, 0.0, 100.0, status);
}

double EditTextToFloatChecked(std::string_view text, double min, double max, std::string& status) {
    TEditNumber r = ReadEditNumber(text, TypedDecimalSeparator(text), false, min, max);
    status = r.status;
    return r.value;
}

// ---------------------------------------------------------------------------
// Number to text

std::string FormatGeneral(double x, int precision) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    precision = std::clamp(precision, 1, 18);
    const DecimalRec r = ToDecimal(x, precision, 9999);
    if (r.digits.empty()) return "0";
    if (r.exponent > precision || r.exponent < -3) return GeneralExponentForm(r);
    std::string s;
    if (r.negative) s.push_back('-');
    const int n = static_cast<int>(r.digits.size());
    if (r.exponent <= 0) {
        s += "0.";
        s.append(static_cast<std::size_t>(-r.exponent), '0');
        s += r.digits;
    } else if (n <= r.exponent) {
        s += r.digits;
        s.append(static_cast<std::size_t>(r.exponent - n), '0');
    } else {
        s.append(r.digits, 0, static_cast<std::size_t>(r.exponent));
        s.push_back('.');
        s.append(r.digits, static_cast<std::size_t>(r.exponent));
    }
    return s;
}

std::string FloatToStr(double x) { return FormatGeneral(x, 15); }

std::string FloatToStrWithSeparator(char separator, double x) {
    std::string s = FloatToStr(x);
    std::replace(s.begin(), s.end(), '.', separator);
    return s;
}

std::string FormatFixed(double x, int precision, int decimals) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    precision = std::clamp(precision, 1, 18);
    decimals = std::clamp(decimals, 0, 18);
    const DecimalRec r = ToDecimal(x, precision, decimals);
    if (r.exponent > precision) return GeneralExponentForm(r);
    return FixedFromRec(r, decimals);
}

std::string FormatFixedWidth(double x, int width, int decimals) {
    return PadText(FormatFixed(x, 18, decimals), width);
}

std::string FormatExponent(double x, int precision, int exponentDigits) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    precision = std::clamp(precision, 1, 18);
    exponentDigits = std::clamp(exponentDigits, 0, 4);
    const DecimalRec r = ToDecimal(x, precision, 9999);
    std::string s;
    if (r.negative && !r.digits.empty()) s.push_back('-');
    std::string d = r.digits.empty() ? std::string("0") : r.digits;
    d.resize(static_cast<std::size_t>(precision), '0');
    s.push_back(d[0]);
    if (precision > 1) {
        s.push_back('.');
        s.append(d, 1);
    }
    const int e = r.digits.empty() ? 0 : r.exponent - 1;
    s.push_back('E');
    s.push_back(e < 0 ? '-' : '+');
    std::string ed = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(ed.size()) < exponentDigits) ed.insert(0, static_cast<std::size_t>(exponentDigits) - ed.size(), '0');
    s += ed;
    return s;
}

std::string PadText(std::string_view text, int width) {
    const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
    if (text.size() >= w) return std::string(text);
    std::string pad(w - text.size(), ' ');
    return width < 0 ? std::string(text) + pad : pad + std::string(text);
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    std::size_t i = 0;
    auto fail = [&]() -> EFormatError {
        return EFormatError("Format '" + std::string(format) + "' invalid or incompatible with argument");
    };
    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < format.size() && IsDigit(format[i])) width = width * 10 + (format[i++] - '0');
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            precision = 0;
            while (i < format.size() && IsDigit(format[i])) precision = precision * 10 + (format[i++] - '0');
        }
        if (i >= format.size()) throw fail();
        const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
        if (next == args.end()) throw fail();
        const FormatArg& a = *next++;
        std::string piece;
        auto real = [&]() {
            if (a.kind() == FormatArg::Kind::Real) return a.real();
            if (a.kind() == FormatArg::Kind::Integer) return static_cast<double>(a.integer());
            throw fail();
        };
        switch (type) {
            case 'd':
            case 'u': {
                if (a.kind() != FormatArg::Kind::Integer)
                    throw fail();
                const long long v = a.integer();
                std::string digits = std::to_string(v < 0 ? -(v + 1) + 1ULL : static_cast<unsigned long long>(v));
                if (precision > 0 && static_cast<int>(digits.size()) < precision)
                    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
                piece = (v < 0 ? "-" : "") + digits;
                break;
            }
            case 's':
                if (a.kind() != FormatArg::Kind::Text)
                    throw fail();
                piece = std::string(a.text());
                if (precision >= 0 && piece.size() > static_cast<std::size_t>(precision))
                    piece.resize(static_cast<std::size_t>(precision));
                break;
            case 'f':
                piece = FormatFixed(real(), 18, precision < 0 ? 2 : precision);
                break;
            case 'g':
                piece = FormatGeneral(real(), precision < 0 ? 15 : std::max(precision, 1));
                break;
            case 'e':
                piece = FormatExponent(real(), precision < 0 ? 15 : std::max(precision, 1), 3);
                break;
            default:
                throw fail();
        }
        out += PadText(piece, left ? -width : width);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Small numeric helpers

int SignOf(double x) {
    if (x > 0) return 1;
    if (x < 0) return -1;
    return 0;
}

double Erf(double x) {
    if (std::isnan(x)) return x;
    const double b = std::fabs(x);
    double result;
    if (b <= 1.5) {
        // The factors (0.5 - n) / n / (n + 0.5) of the terms, up to the 16 of b = 1.5,
        // taken once: two divisions a term would make the series wait on them.
        static constexpr auto factors = [] {
            std::array<double, 17> c{};
            for (int n = 1; n <= 16; ++n) c[static_cast<std::size_t>(n)] = (0.5 - n) / n / (n + 0.5);
            return c;
        }();
        const int n0 = static_cast<int>(9.0 * b) + 3;
        double f = 1.0;
        const double b2 = b * b;
        for (int n = n0; n >= 1; --n) f = 1.0 + f * b2 * factors[static_cast<std::size_t>(n)];
        result = 2.0 * f * b / std::sqrt(std::numbers::pi);
    } else {
        const int n0 = static_cast<int>(32.0 / b) + 3;
        double f = 0.0;
        const double bs = b * std::numbers::sqrt2;
        for (int n = n0; n >= 1; --n) f = 1.0 / (n * f + bs);
        result = 1.0 - 2.0 * f * std::exp(-b * b) / std::sqrt(2.0 * std::numbers::pi);
    }
    return x < 0 ? -result : result;
}

int FindMinimum(std::span<const int> values, int& index) {
    int m = 100;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < m) {
            m = values[i];
            index = static_cast<int>(i);
        }
    }
    return m;
}

void SortAscending(std::span<int> values) { std::stable_sort(values.begin(), values.end()); }

void ArrayExtremum(double& result, bool findMin, int kind, int& index, std::span<const double> values) {
    double start;
    if (kind == 0)
        start = findMin ? 1e308 : -1e308;
    else if (kind == 1)
        start = findMin ? 2147483647.0 : -2147483647.0;
    else
        return;
    result = start;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (findMin ? values[i] < result : values[i] > result) {
            result = values[i];
            index = static_cast<int>(i);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the heap is the sanitizer's own: ask it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

std::int64_t AllocatedMemorySize() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<std::int64_t>(mi.uordblks + mi.hblkhd);
#endif
}

}  // namespace klv

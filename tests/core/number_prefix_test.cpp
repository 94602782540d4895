// The longest leading part of a text that reads as a number, found in one
// pass, against the rule it replaces: drop the last character until the text
// reads.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/number_utils.h"

using namespace klv;

namespace {

constexpr std::size_t None = std::string_view::npos;

// The rule as written: drop the last character while the text does not read.
std::size_t ReferenceLength(std::string_view text, char separator, bool lenient) {
    std::string_view t = text;
    for (;;) {
        double v = 0.0;
        const bool ok = lenient ? TryStrToFloatWithSeparator(separator, t, v) : TryStrToFloat(t, v, separator);
        if (ok) return t.size();
        if (t.empty()) return None;
        t.remove_suffix(1);
    }
}

// 2^1024 - 2^970: the smallest decimal value that rounds to infinity.
const std::string Bound =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286"
    "416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571"
    "366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";

// Bound with its last digit lowered by one: the largest integer below it.
std::string BelowBound() {
    std::string s = Bound;
    s.back() = static_cast<char>(s.back() - 1);
    return s;
}

}  // namespace

TEST(ReadableLength, AgreesWithDroppingCharactersOnAwkwardTexts) {
    const std::vector<std::string> texts = {
        "", " ", " \t ", "abc", "12.5x", "12,5abc", "-", "+", "+-1", ".", ".5", "5.", "-.e5", "1e", "1e-", "1e+5x",
        "e5", "1.2.3", "1,5", " 7 ", " 7 8", "7 x", "1e5 ", "1e 5", "\x01" "3\x02", "1E-6", "1e-400", "-1e400",
        "1e308", "1e309", "17.976931348623157e307", "0e99999999999999999999", "1e9223372036854775807",
        "1e9223372036854775808", "1e-9223372036854775808", "0.000e0000000000000000000000001",
        "1" + std::string(400, '0'), "0." + std::string(400, '0') + "1", "-" + std::string(320, '9') + ".5",
        Bound, BelowBound(), Bound + "0", BelowBound() + "9999", "0000" + BelowBound() + ".99", "0." + Bound + "e309",
        "0." + BelowBound() + "e309", Bound.substr(0, 1) + "." + Bound.substr(1) + "e308",
        Bound.substr(0, 1) + "." + BelowBound().substr(1) + "e+308x", "1.7976931348623157e308",
        "1.79769313486231580793728971405303415e308", "1.797693134862315807937289714053034e308",
    };
    for (const std::string& text : texts)
        for (bool lenient : {false, true})
            for (char separator : {'.', ',', ' '})
                EXPECT_EQ(ReadableLength(text, separator, lenient), ReferenceLength(text, separator, lenient))
                    << (lenient ? "lenient " : "strict ") << separator << " \"" << text << "\"";
}

TEST(ReadableLength, AgreesWithDroppingCharactersOnRandomTexts) {
    std::mt19937 gen(20261214);
    const std::string alphabet = "0123456789000999..,,eE+-+- \tx\x01";
    const char separators[] = {'.', ',', '-', 'e', '5', '+', ' ', '\t'};
    for (int n = 0; n < 60000; ++n) {
        std::string text;
        const std::size_t length = gen() % 14;
        for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[gen() % alphabet.size()]);
        // Sometimes around the overflow bound: a cut of it, then more characters.
        if (n % 4 == 0) {
            const std::string& digits = n % 8 == 0 ? Bound : BelowBound();
            std::string near = digits.substr(0, 300 + gen() % 12);
            if (gen() % 3 == 0) near.insert(1 + gen() % 3, 1, '.');
            text = (gen() % 2 ? "-" : "") + near + text;
        }
        const char separator = separators[gen() % std::size(separators)];
        for (bool lenient : {false, true}) {
            const std::size_t reference = ReferenceLength(text, separator, lenient);
            ASSERT_EQ(ReadableLength(text, separator, lenient), reference)
                << (lenient ? "lenient " : "strict ") << separator << " \"" << text << "\"";
            // The edit reader reads that part, to the bit, and says when it is not the whole text.
            const TEditNumber r = ReadEditNumber(text, separator, lenient, -DBL_MAX, DBL_MAX);
            ASSERT_EQ(r.repaired, reference != text.size()) << separator << " \"" << text << "\"";
            if (reference == None) continue;
            double v = 0.0;
            const std::string_view part = std::string_view(text).substr(0, reference);
            ASSERT_TRUE(lenient ? TryStrToFloatWithSeparator(separator, part, v) : TryStrToFloat(part, v, separator));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(v))
                << separator << " \"" << text << "\"";
        }
    }
}

TEST(ReadEditNumber, AFieldOfMegabytesOfDigitsReadsAsItsClampedBound) {
    // Megabytes of digits: the part that reads is 308 nines, clamped to the maximum.
    const std::string nines(3'000'000, '9');
    for (bool lenient : {false, true}) {
        const TEditNumber r = ReadEditNumber(nines, '.', lenient, 0, 100);
        EXPECT_EQ(r.value, 100);
        EXPECT_EQ(r.status, "bad");
        EXPECT_TRUE(r.repaired);
        EXPECT_EQ(ReadableLength(nines, '.', lenient), 308u);
    }
    // Below the range: any number of digits reads, as 0 with a negative exponent.
    const TEditNumber tiny = ReadEditNumber("0." + std::string(3'000'000, '0') + "1", '.', false, -1, 1);
    EXPECT_EQ(tiny.value, 0);
    EXPECT_FALSE(tiny.repaired);
    // An exponent of megabytes of digits: the longest that fits reads.
    const TEditNumber exponent = ReadEditNumber("1e-" + std::string(3'000'000, '1'), '.', false, -1, 1);
    EXPECT_EQ(exponent.value, 0);
    EXPECT_TRUE(exponent.repaired);
    EXPECT_EQ(ReadableLength("1e-" + std::string(3'000'000, '1'), '.', false), 3u + 19u);
}

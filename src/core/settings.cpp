/*
 * Pairs a saturation model with its fluid model by exact comparison of full names, and checks a
 * typed developer code against the environment, which is read afresh at each check.
 */
#include "core/settings.h"

#include <cstdlib>

namespace klv {

std::string_view PairedFluidModelName(std::string_view saturationModelName) {
    static constexpr std::string_view same_name[] = {
        "Iacono-Marziano et al. 2012", "Hughes et al. 2024", "Allison et al. 2019",
        "Dixon et al. 1995",           "Dixon 1997",         "Holloway & Blank 1994"};
    static constexpr std::string_view pure_h2o[] = {
        "Moore et al. 1998", "Shishkina et al. 2014  (H2O)", "Holloway & Blank 1994 (H2O)",
        "Lesne et al. 2011 (H2O)"};
    if (saturationModelName == "Newman & Lowenstern 2002") return "VolatileCalc 2002";
    // The view returned points at the static literal, not at the argument, so it outlives the
    // caller's string.
    for (std::string_view n : same_name)
        if (n == saturationModelName) return n;
    for (std::string_view n : pure_h2o)
        if (n == saturationModelName) return "Pure H2O";
    return "Pure CO2";
}

std::optional<std::string> DeveloperAccessCode() {
    const char* code = std::getenv(DeveloperCodeVariable);
    if (code == nullptr || *code == '\0') return std::nullopt;
    return std::string(code);
}

bool DeveloperAccessCodeMatches(std::string_view typed) {
    const std::optional<std::string> code = DeveloperAccessCode();
    if (!code) return false;
    // Compare every character whatever the first difference, so the time taken
    // does not tell how much of a guess was right.
    unsigned diff = typed.size() == code->size() ? 0u : 1u;
    // With the code "abc" and "ab" typed, both characters agree, but diff began at 1 for the
    // unequal lengths and OR never clears it, so the result is false.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = i < code->size() ? (*code)[i] : '\0';
        diff |= static_cast<unsigned char>(typed[i] ^ c);
    }
    return diff == 0;
}

}  // namespace klv

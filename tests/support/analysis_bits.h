#pragma once
// The numbers of an analysis as bits, in a fixed order (oxides, volatiles,
// trace elements), for comparisons that must tell -0.0 from +0.0.

#include <bit>
#include <cstdint>
#include <vector>

#include "core/declarations.h"

namespace klv::test {

inline std::vector<std::uint64_t> AnalysisBits(const TAnalysis& a) {
    std::vector<std::uint64_t> b;
    for (double x : a.Val) b.push_back(std::bit_cast<std::uint64_t>(x));
    for (const TElement& e : a.Volatiles) b.push_back(std::bit_cast<std::uint64_t>(e.value));
    for (const TElement& e : a.Trace_elements) b.push_back(std::bit_cast<std::uint64_t>(e.value));
    return b;
}

}  // namespace klv::test

#pragma once
// Liquidus solves made twice, with the shortcuts on and off: what each gave,
// and the expectation that both runs gave the same bits.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace klv::test {

struct TSolveResult {
    double T = 0;
    bool noRoot = false;
    std::string message;
    long notices = 0;
};

inline void ExpectSameSolves(const std::vector<TSolveResult>& plain, const std::vector<TSolveResult>& other) {
    ASSERT_EQ(plain.size(), other.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(&plain[k].T, &other[k].T, sizeof(double)), 0) << plain[k].T << " against " << other[k].T;
        EXPECT_EQ(plain[k].noRoot, other[k].noRoot);
        EXPECT_EQ(plain[k].message, other[k].message);
        EXPECT_EQ(plain[k].notices, other[k].notices);
    }
}

}  // namespace klv::test

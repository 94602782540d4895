#pragma once
// Fixed arrays indexed from a chosen lower bound, as the chemistry tables are
// numbered (oxides 1..12, phases 0..17). Every access is range-checked: an
// index outside the bounds raises ERangeError, which the workers report.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace klv {

class ERangeError : public std::out_of_range {
public:
    explicit ERangeError(const std::string& what) : std::out_of_range(what) {}
};

[[noreturn]] void ThrowRangeError(long index, long lo, long hi);

template <class T, int Lo, int Hi>
struct RArray {
    static_assert(Hi >= Lo, "empty range");
    static constexpr int low = Lo;
    static constexpr int high = Hi;
    static constexpr std::size_t count = static_cast<std::size_t>(Hi - Lo + 1);

    std::array<T, count> a{};  // zeroed when not given: nothing is read uninitialised

    constexpr T& operator[](int i) {
        if (i < Lo || i > Hi) ThrowRangeError(i, Lo, Hi);
        return a[static_cast<std::size_t>(i - Lo)];
    }
    constexpr const T& operator[](int i) const {
        if (i < Lo || i > Hi) ThrowRangeError(i, Lo, Hi);
        return a[static_cast<std::size_t>(i - Lo)];
    }
    constexpr void fill(const T& v) { a.fill(v); }
    constexpr auto begin() { return a.begin(); }
    constexpr auto end() { return a.end(); }
    constexpr auto begin() const { return a.begin(); }
    constexpr auto end() const { return a.end(); }
    friend constexpr bool operator==(const RArray&, const RArray&) = default;
};

// Two-dimensional form, rows R0..R1 and columns C0..C1.
template <class T, int R0, int R1, int C0, int C1>
using RArray2 = RArray<RArray<T, C0, C1>, R0, R1>;

}  // namespace klv

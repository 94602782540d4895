/*
 * Formats the index and its allowed bounds into the message of an ERangeError.
 */
#include "core/checked_array.h"

namespace klv {

void ThrowRangeError(long index, long lo, long hi) {
    throw ERangeError("Range check error: index " + std::to_string(index) + " outside " +
                      std::to_string(lo) + ".." + std::to_string(hi));
}

}  // namespace klv

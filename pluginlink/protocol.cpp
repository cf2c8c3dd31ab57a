#include "protocol.h"

#include <cmath>

namespace plugin {

namespace {
// Numbers beyond this are no index of any table.
constexpr double kLargestNumber = 1.0e9;
}  // namespace

int StateNumberFromDouble(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kLargestNumber) return 0;
    return static_cast<int>(std::trunc(value));
}

int StateNumberFromFloat(float value) {
    return StateNumberFromDouble(static_cast<double>(value));
}

}  // namespace plugin

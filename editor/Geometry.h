#pragma once

#include <cmath>

// Editor geometry rounds to the nearest pixel with exact halves going to the
// even neighbour (the default floating-point rounding mode), so that layouts
// come out the same on every platform.
inline int roundHalfEven(float x)
{
    return static_cast<int>(std::nearbyint(x));
}

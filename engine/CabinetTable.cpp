/*
 * Defines kCab48, kCabLength floats, every entry value-initialized.
 */
#include "Tables.h"

namespace ombrel
{
const float kCab48[kCabLength] {};
}

#include "KeyTuning.h"

namespace ombrel
{

KeyTuning factoryKeys(int) { return {}; }

} // namespace ombrel

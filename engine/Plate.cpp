#include "Plate.h"

namespace ombrel
{

void Plate::prepare(double sampleRate) { fs = sampleRate; }
void Plate::clear() noexcept {}
void Plate::process(double, double, double& left, double& right) noexcept { left = right = 0.0; }
int32_t Plate::scaled(int32_t base) const noexcept { return base; }

} // namespace ombrel

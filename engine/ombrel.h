#pragma once

// Everything the synthesis engine offers.
#include "Biquad.h"
#include "CpuDispatch.h"
#include "KeyMath.h"
#include "KeyTuning.h"
#include "Maths.h"
#include "Params.h"
#include "Plate.h"
#include "Synth.h"
#include "Tables.h"
#include "Voicing.h"

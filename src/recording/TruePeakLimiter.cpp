#include "recording/TruePeakLimiter.h"

// The one the finishing job uses, compiled once here.
template class BasicTruePeakLimiter<LimiterPeakDetector, LimiterPeakDetector::lag>;

/*
 * Gives the cleaner base class its out-of-line virtual destructor.
 */
#include "vemoVesselTreeCleaner.h"

namespace vemo
{
VesselTreeCleaner::~VesselTreeCleaner() = default;
} // namespace vemo

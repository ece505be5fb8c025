/*
 * Defines the out-of-line virtual destructor of the relabelling rule interface.
 */
#include "vemoAbstractRelabelingRule.h"

namespace vemo
{
AbstractRelabelingRule::~AbstractRelabelingRule() = default;
} // namespace vemo

#ifndef vemoLevelWindowProperty_h
#define vemoLevelWindowProperty_h

#include "vemoGenericProperty.h"
#include "vemoLevelWindow.h"

namespace vemo
{
/** A node's grey-value window ("levelwindow"). */
vemoDeclareGenericProperty(LevelWindowProperty, LevelWindow);
} // namespace vemo

#endif

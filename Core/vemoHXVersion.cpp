/*
 * Returns the version string given by the macro VEMO_HX_VERSION at compile time.
 */
#include "vemoHXVersion.h"

namespace vemo
{
const char *
GetHXVersion()
{
  return VEMO_HX_VERSION;
}
} // namespace vemo

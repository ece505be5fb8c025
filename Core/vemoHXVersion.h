#ifndef vemoHXVersion_h
#define vemoHXVersion_h

namespace vemo
{
/** Version of the liver-planning module, "major.minor.patch". */
const char *
GetHXVersion();
} // namespace vemo

#endif

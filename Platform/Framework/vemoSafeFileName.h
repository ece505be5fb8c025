#ifndef vemoSafeFileName_h
#define vemoSafeFileName_h

#include <string>

namespace vemo
{
/** A file name made from outside text (a node name, a name hint) that stays
 * inside the folder it is joined to: path separators ('/', '\\'), control
 * characters and every ".." are replaced by '_' characters, so the result
 * holds no directory part and cannot climb out of the folder. Other text is
 * kept as it is ("liver.pic.gz" stays). */
std::string
MakeSafeFileName(const std::string & name);

/** True when the text is a plain file name inside a folder: not empty, not
 * "." or "..", and without path separators or control characters. */
bool
IsPlainFileName(const std::string & name);
} // namespace vemo

#endif

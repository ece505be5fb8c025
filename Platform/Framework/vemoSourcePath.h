#ifndef vemoSourcePath_h
#define vemoSourcePath_h

#include <string>

namespace vemo
{
/** Turns a compiler file name into the project-relative source path without
 * extension: "/any/where/Core/IO/vemoX.cpp" and "Core/IO/vemoX.cpp" both give
 * "Core/IO/vemoX". The compiler may name a file absolutely or relative to the
 * build folder ("../Core/IO/vemoX.cpp" under ccache), so the path is cut at the
 * last top-level folder of the project. */
std::string
SourcePath(const char * file);
} // namespace vemo

#endif

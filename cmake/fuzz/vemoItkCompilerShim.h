/* Included first in every C++ file of the fuzz build (cmake/VemoFuzz.cmake).
 * Debian's ITK headers only accept the compiler ITK itself was built with
 * (GCC) and stop clang with "Unsupported compiler". Their compiler detection
 * is read once here with clang presented as the GCC of this system; its
 * include guard keeps it from being read again. The compiler's own macros are
 * restored afterwards. */
#if defined(__cplusplus) && defined(__clang__) && __has_include(<itk_compiler_detection.h>)
#pragma push_macro("__clang__")
#pragma push_macro("__GNUC__")
#pragma push_macro("__GNUC_MINOR__")
#pragma push_macro("__GNUC_PATCHLEVEL__")
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#undef __clang__
#undef __GNUC__
#undef __GNUC_MINOR__
#undef __GNUC_PATCHLEVEL__
#define __GNUC__ 12
#define __GNUC_MINOR__ 2
#define __GNUC_PATCHLEVEL__ 0
#include <itk_compiler_detection.h>
#pragma clang diagnostic pop
#pragma pop_macro("__GNUC_PATCHLEVEL__")
#pragma pop_macro("__GNUC_MINOR__")
#pragma pop_macro("__GNUC__")
#pragma pop_macro("__clang__")
#endif

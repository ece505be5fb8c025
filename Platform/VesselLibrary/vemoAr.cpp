#include "vemoAr.h"

namespace vemo
{
arBase::Registry arBase::counter;
std::mutex arBase::counterLock;

void
arBase::reportFailedDeletion()
{
  // The message is the library's own, in Latin-1 ("ö" is the byte 0xF6).
  std::cout << "konte nicht gel\xF6scht werden" << std::endl;
}
} // namespace vemo

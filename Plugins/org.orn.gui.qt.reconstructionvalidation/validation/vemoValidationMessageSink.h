#ifndef vemoValidationMessageSink_h
#define vemoValidationMessageSink_h

#include <string>

namespace vemo
{
/** Receives the messages a validation run shows the user: the view shows them
 * in modal warning boxes, the command line prints them on standard error. */
class ValidationMessageSink
{
public:
  virtual ~ValidationMessageSink() = default;

  /** A warning that the user has to acknowledge (the run waits for it). */
  virtual void
  ShowWarning(const std::string & text) = 0;
};
} // namespace vemo

#endif

#ifndef vemoStatusBar_h
#define vemoStatusBar_h

#include <mutex>
#include <string>

#include "vemoObserverList.h"

namespace vemo
{
/** The process-wide status line for short user feedback. A host observes it
 * (the command-line host prints the texts). Thread-safe. */
class StatusBar
{
public:
  static StatusBar *
  GetInstance();

  struct Message
  {
    std::string text;
    /** How long to show it; 0 until replaced. */
    int milliseconds = 0;
    bool error = false;
  };

  using Observer = ObserverList<const Message &>::Observer;
  int
  AddObserver(Observer observer)
  {
    return m_Observers.Add(std::move(observer));
  }
  void
  RemoveObserver(int handle)
  {
    m_Observers.Remove(handle);
  }

  void
  DisplayText(const std::string & text, int milliseconds = 0);
  void
  DisplayErrorText(const std::string & text);
  /** Shows an empty text. */
  void
  Clear();
  /** The message shown last. */
  Message
  GetMessage() const;

private:
  StatusBar() = default;
  void
  Show(Message message);

  mutable std::mutex m_Mutex;
  Message m_Message;
  ObserverList<const Message &> m_Observers;
};
} // namespace vemo

#endif

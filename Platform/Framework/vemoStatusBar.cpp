/*
 * Keeps the message shown last under a mutex; DisplayText, DisplayErrorText and Clear each build a
 * Message and pass it to Show.
 */
#include "vemoStatusBar.h"

namespace vemo
{
StatusBar *
StatusBar::GetInstance()
{
  static StatusBar instance;
  return &instance;
}

void
StatusBar::DisplayText(const std::string & text, int milliseconds)
{
  this->Show(Message{ text, milliseconds, false });
}

void
StatusBar::DisplayErrorText(const std::string & text)
{
  this->Show(Message{ text, 0, true });
}

void
StatusBar::Clear()
{
  this->Show(Message{});
}

StatusBar::Message
StatusBar::GetMessage() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Message;
}

void
StatusBar::Show(Message message)
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Message = message;
  }
  // Observers are notified after the lock is released, so an observer that calls GetMessage does
  // not block on the mutex.
  m_Observers.Notify(message);
}
} // namespace vemo

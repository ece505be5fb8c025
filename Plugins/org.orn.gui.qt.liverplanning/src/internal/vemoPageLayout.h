#ifndef vemoPageLayout_h
#define vemoPageLayout_h

class QToolBox;
class QWidget;

namespace vemo
{
/** Makes the pages of a tool box fit a narrow dock: a page never needs more
 * width than the dock gives, so nothing scrolls sideways and no label or
 * message is cut off.
 *
 * Takes the tool box once its pages are built. On every page, form rows put
 * their field below the label when both do not fit side by side, labels wrap
 * their words, combo boxes stop asking for the width of their longest item
 * (the list still shows it whole), tables scroll inside themselves with
 * columns the user can resize, and the tool box's scroll areas scroll only
 * up and down; the tool box keeps the width its widest page needs, so the
 * dock cannot be made narrower than a page. Widgets added later to a page
 * (messages, legends) must wrap their own texts. */
class PageLayout
{
public:
  static void
  FitToWidth(QToolBox * pages);
  /** Scrolls the page that holds the widget so that the widget is seen (once
   * the event loop has laid out its new size). */
  static void
  ScrollIntoView(QWidget * widget);
};
} // namespace vemo

#endif

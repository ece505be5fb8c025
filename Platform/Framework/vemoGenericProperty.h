/*
 * Provides a property template that stores one value of type T, plus a macro that declares named
 * concrete subclasses with factory-aware New functions. SetValue stores the value and calls
 * Modified only when the new value differs by ==, so setting the same value again raises no
 * modification. IsEqual and Assign compare and copy the same member; both require the other
 * property to be a GenericProperty of the same T.
 */
#ifndef vemoGenericProperty_h
#define vemoGenericProperty_h

#include <sstream>

#include "vemoBaseProperty.h"

namespace vemo
{
/** A property holding one value of type T (compared with ==, printed with <<). */
template<typename T>
class GenericProperty : public BaseProperty
{
public:
  vemoClassMacro(GenericProperty, BaseProperty);
  using ValueType = T;

  virtual void
  SetValue(const T & value)
  {
    // Written as !(a == b) so that T needs only operator==. Modified runs after the store, so
    // anything reacting to it reads the new value.
    if (!(m_Value == value))
    {
      m_Value = value;
      this->Modified();
    }
  }
  virtual T
  GetValue() const
  {
    // Returns the value by copy.
    return m_Value;
  }

  std::string
  GetValueAsString() const override
  {
    std::ostringstream out;
    // boolalpha makes a bool value print as true or false instead of 1 or 0; other types print
    // unchanged.
    out << std::boolalpha << m_Value;
    return out.str();
  }

protected:
  GenericProperty() = default;
  explicit GenericProperty(const T & value)
    : m_Value(value)
  {
  }
  ~GenericProperty() override = default;

  bool
  IsEqual(const BaseProperty & other) const override
  {
    // Other must be a GenericProperty of the same T; the static_cast does not check this.
    return m_Value == static_cast<const GenericProperty &>(other).m_Value;
  }
  bool
  Assign(const BaseProperty & other) override
  {
    // Goes through the virtual SetValue, so subclass overrides and the Modified-only-on-change
    // rule both apply; always reports success.
    this->SetValue(static_cast<const GenericProperty &>(other).m_Value);
    return true;
  }

  // Value-initialised: zero for arithmetic types, default-constructed otherwise.
  T m_Value{};
};
} // namespace vemo

/** Declares a concrete property class over GenericProperty<type>, with New()
 * and New(value); both ask the object factory first. */
#define vemoDeclareGenericProperty(className, type)                                                                    \
  class className : public ::vemo::GenericProperty<type>                                                               \
  {                                                                                                                    \
  public:                                                                                                              \
    vemoClassMacro(className, ::vemo::GenericProperty<type>);                                                          \
    vemoNewMacro(Self);                                                                                                \
    static Pointer                                                                                                     \
    New(const type & value)                                                                                            \
    {                                                                                                                  \
      Pointer property = New();                                                                                        \
      property->SetValue(value);                                                                                       \
      return property;                                                                                                 \
    }                                                                                                                  \
                                                                                                                       \
  protected:                                                                                                           \
    className() = default;                                                                                             \
    ~className() override = default;                                                                                   \
  }

#endif

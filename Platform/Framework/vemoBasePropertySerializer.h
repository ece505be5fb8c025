#ifndef vemoBasePropertySerializer_h
#define vemoBasePropertySerializer_h

#include <string>

#include "vemoBaseProperty.h"

class TiXmlElement;

namespace vemo
{
/** Turns one property into an XML element of a scene and back.
 *
 * The serializer of a property class is found by name: the class name
 * followed by "Serializer" (for "VesselTreeLookupTableProperty" the
 * serializer "VesselTreeLookupTablePropertySerializer"), created through
 * ITK's object factory. Modules register a factory with that override when
 * they are loaded. */
class BasePropertySerializer : public itk::Object
{
public:
  vemoClassMacro(BasePropertySerializer, itk::Object);

  void
  SetProperty(const BaseProperty * property)
  {
    m_Property = property;
  }
  const BaseProperty *
  GetProperty() const
  {
    return m_Property;
  }

  /** A new element for the property (the caller owns it), or null when the
   * property cannot be written. */
  virtual TiXmlElement *
  Serialize() = 0;
  /** A new property from the element, or null when it cannot be read. */
  virtual BaseProperty::Pointer
  Deserialize(TiXmlElement * element) = 0;

  /** The registered serializer of a property class, or null. */
  static Pointer
  CreateSerializer(const std::string & propertyClassName);

protected:
  BasePropertySerializer() = default;
  ~BasePropertySerializer() override = default;

  BaseProperty::ConstPointer m_Property;
};
} // namespace vemo

#endif

/*
 * Declares one concrete property class per value type (bool, int, float, double, string, Vector3D)
 * through the vemoDeclareGenericProperty macro.
 */
#ifndef vemoProperties_h
#define vemoProperties_h

#include <string>

#include "vemoGenericProperty.h"
#include "vemoTypes.h"

namespace vemo
{
vemoDeclareGenericProperty(BoolProperty, bool);
vemoDeclareGenericProperty(IntProperty, int);
vemoDeclareGenericProperty(FloatProperty, float);
vemoDeclareGenericProperty(DoubleProperty, double);
vemoDeclareGenericProperty(StringProperty, std::string);
vemoDeclareGenericProperty(Vector3DProperty, Vector3D);
} // namespace vemo

#endif

#ifndef vemoGeometryData_h
#define vemoGeometryData_h

#include "vemoBaseData.h"

namespace vemo
{
/** A data object whose content is its geometry (a clipping plane, a box). */
class GeometryData : public BaseData
{
public:
  vemoClassMacro(GeometryData, BaseData);
  vemoNewMacro(Self);

protected:
  GeometryData() = default;
  ~GeometryData() override = default;
};
} // namespace vemo

#endif

#ifndef vemoSurface_h
#define vemoSurface_h

#include <vector>

#include <vtkSmartPointer.h>

#include "vemoBaseData.h"

class vtkPolyData;

namespace vemo
{
/** A surface mesh: one vtkPolyData per time step (null until set).
 *
 * The geometry of each time step is the identity with the poly data's bounds
 * as box; it is recomputed by UpdateOutputInformation() and whenever poly
 * data is set. */
class Surface : public BaseData
{
public:
  vemoClassMacro(Surface, BaseData);
  vemoNewMacro(Self);

  /** The poly data of step t (shared, not copied); grows the time steps when
   * t is beyond them. */
  virtual void
  SetVtkPolyData(vtkPolyData * polyData, unsigned int t = 0);
  /** The poly data of step t, null when there is none. */
  vtkPolyData *
  GetVtkPolyData(unsigned int t = 0) const;

  void
  Expand(unsigned int timeSteps) override;
  bool
  IsEmpty(unsigned int t) const override;
  using Superclass::IsEmpty;
  bool
  IsInitialized() const override;

  /** Recomputes each step's bounds from its poly data. */
  void
  UpdateOutputInformation() override;
  /** Shares the other surface's poly data and geometry. */
  void
  Graft(const itk::DataObject * data) override;

protected:
  Surface();
  ~Surface() override;
  /** Deep copies of the poly data and of the geometry. */
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  void
  UpdateBounds(unsigned int t);

  std::vector<vtkSmartPointer<vtkPolyData>> m_PolyDatas;
  /** The poly data modified times seen by the last UpdateOutputInformation. */
  std::vector<vtkMTimeType> m_PolyDataTimes;
};
} // namespace vemo

#endif

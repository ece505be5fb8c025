#ifndef vemoBaseData_h
#define vemoBaseData_h

#include <itkDataObject.h>

#include "vemoMacros.h"
#include "vemoTimeGeometry.h"

namespace vemo
{
class BaseDataSource;

/** Base of every data object kept in data nodes and passed through pipelines.
 *
 * Holds a time geometry: one Geometry3D per time step. A new data object has
 * one time step with a default geometry. */
class BaseData : public itk::DataObject
{
public:
  vemoClassMacro(BaseData, itk::DataObject);

  TimeGeometry *
  GetTimeGeometry() const
  {
    return m_TimeGeometry;
  }
  /** Uses the given time geometry (shared); null is ignored. */
  virtual void
  SetTimeGeometry(TimeGeometry * timeGeometry);
  /** The geometry of time step t, null outside the time steps. */
  Geometry3D *
  GetGeometry(int t = 0) const;
  /** Brings the output information up to date first (through the pipeline). */
  Geometry3D *
  GetUpdatedGeometry(int t = 0);
  /** Makes `geometry` (shared, not copied) the geometry of time step 0; the
   * other time steps receive clones of it. Null is ignored. */
  virtual void
  SetGeometry(Geometry3D * geometry);
  /** Sets a clone of `geometry` for every time step. */
  void
  SetClonedGeometry(const Geometry3D * geometry);

  unsigned int
  GetTimeSteps() const
  {
    return m_TimeGeometry->GetTimeSteps();
  }
  /** Grows the number of time steps (never shrinks). */
  virtual void
  Expand(unsigned int timeSteps);

  /** True when the data of time step t holds nothing. */
  virtual bool
  IsEmpty(unsigned int t) const;
  /** True when every time step is empty. */
  virtual bool
  IsEmpty() const;
  /** True once the object has been set up with content or extents. */
  virtual bool
  IsInitialized() const;

  /** The pipeline source that produces this object, or null. */
  BaseDataSource *
  GetSource() const;

  /** Takes a clone of the other data object's time geometry. */
  void
  CopyInformation(const itk::DataObject * data) override;
  /** Takes the other object's information (its geometry). */
  void
  Graft(const itk::DataObject * data) override;

  /** Requested-region hooks of the pipeline: by default a data object is
   * always produced whole. */
  void
  SetRequestedRegionToLargestPossibleRegion() override
  {
  }
  bool
  RequestedRegionIsOutsideOfTheBufferedRegion() override
  {
    return false;
  }
  bool
  VerifyRequestedRegion() override
  {
    return true;
  }
  void
  SetRequestedRegion(const itk::DataObject *) override
  {
  }

  /** The latest of its own and its time geometry's modified times. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  BaseData();
  ~BaseData() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  TimeGeometry::Pointer m_TimeGeometry;
};
} // namespace vemo

#endif

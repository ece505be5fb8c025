#ifndef vemoVesselTreeTypeToPointSetFilter_h
#define vemoVesselTreeTypeToPointSetFilter_h

#include "vemoVesselTreeToPointSetFilter.h"

namespace vemo
{
/** Collects the element positions of the selected vessels of a vessel tree
 * (time step 0) into a point set, each position once, ordered by z, then y,
 * then x. Point i of that order gets the index i; with Subsample a point is
 * kept only with the probability ReductionFactor, so the indices of the kept
 * points have gaps. All points are stored deselected at time step 0.
 *
 * Which vessels contribute is set by SelectionType (see the enumeration); any
 * other value selects none. With OnlyVisible, vessels whose visible flag is off
 * are left out.
 *
 * The start and the number of stored points go to the log (information).
 * Refuses (warning, output unchanged) an update without input. Construction
 * seeds the process-wide pseudo-random generator (srand) with the time. */
class VesselTreeTypeToPointSetFilter : public VesselTreeToPointSetFilter
{
public:
  vemoClassMacro(VesselTreeTypeToPointSetFilter, VesselTreeToPointSetFilter);
  vemoNewMacro(Self);

  /** The values of SelectionType. */
  enum SelectionTypes : int
  {
    ST_All = 0,
    ST_Active = 1,
    ST_Undefined = 2,
    ST_HepaticVein = 3,
    ST_PortalVein = 4,
    ST_Artery = 5
  };

  itkSetMacro(SelectionType, int);
  itkGetConstMacro(SelectionType, int);
  itkSetMacro(OnlyVisible, bool);
  itkGetConstMacro(OnlyVisible, bool);
  itkBooleanMacro(OnlyVisible);
  itkSetMacro(Subsample, bool);
  itkGetConstMacro(Subsample, bool);
  itkBooleanMacro(Subsample);
  /** The probability of keeping a point with Subsample (not clamped). */
  itkSetMacro(ReductionFactor, float);
  itkGetConstMacro(ReductionFactor, float);

  /** rand() times 2^-31: a number in [0, 1). */
  static float
  GetRandomNumber();

  /** The order of the collected points: by z, then y, then x. A value that is
   * not a number gives the warning "The impossible happened!" and false. */
  bool
  PointIsLess(const Point3D & a, const Point3D & b) const;

protected:
  VesselTreeTypeToPointSetFilter();
  ~VesselTreeTypeToPointSetFilter() override = default;

  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** True when the vessel contributes under the current settings. */
  bool
  IsSelected(const Vessel & vessel) const;

private:
  int m_SelectionType = ST_All;
  bool m_OnlyVisible = false;
  bool m_Subsample = false;
  float m_ReductionFactor = 0.5f;
};
} // namespace vemo

#endif

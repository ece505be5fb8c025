#ifndef vemoClipVesselTreeByGeometryFilter_h
#define vemoClipVesselTreeByGeometryFilter_h

#include <itkTimeStamp.h>

#include "vemoGeometry2D.h"
#include "vemoGeometryData.h"
#include "vemoVesselTreeToVesselTreeFilter.h"

namespace vemo
{
/** Cuts every vessel of a vessel tree where its centre line crosses a plane
 * and labels the pieces by side.
 *
 * Takes a VesselTreeData (input 0) and a clipping geometry, a 2D geometry
 * (usually a PlaneGeometry), or a time geometry of such planes, one per time
 * step (carried as input 1 by a GeometryData). Gives a VesselTreeData with one
 * new tree per time step.
 *
 * A vessel whose elements change side is split into pieces that share the
 * element at which the side changes. The first piece keeps the vessel's id and
 * takes its place; each later piece gets a new id (above the input's largest)
 * and hangs below the piece before it, so the pieces form a chain. The
 * vessel's children hang below its first piece, after the chain. Pieces on the
 * labelled side (above the plane, or below it with ClipPartAboveGeometryOff)
 * get AboveGeometryLabel as resection status; the others keep their own status,
 * or get BelowGeometryLabel with LabelBothSides.
 *
 * A leaf vessel without elements gives no piece. A vessel without elements
 * that has children gives one piece without elements (its copy, with its id
 * and status), so that its children's pieces keep their place below it; a
 * node without a vessel stays a node without a vessel for the same reason.
 *
 * Refuses (warning "input object is null!", output unchanged) an update without
 * input, without initialised input or output, or without clipping geometry;
 * with a clipping geometry that is no 2D geometry it leaves the output as it
 * is. Throws itk::ExceptionObject when the new pieces would need ids beyond
 * the largest id a vessel may have. */
class ClipVesselTreeByGeometryFilter : public VesselTreeToVesselTreeFilter
{
public:
  vemoClassMacro(ClipVesselTreeByGeometryFilter, VesselTreeToVesselTreeFilter);
  vemoNewMacro(Self);

  using ResectionStatus = VesselTreeData::ResectionStatus;

  /** A single plane for every time step. Nothing happens when it is the
   * current clipping geometry. */
  void
  SetClippingGeometry(const Geometry3D * geometry);
  /** One plane per time step; the clipping geometry becomes the plane of
   * step 0. Nothing happens when it is the current time geometry. */
  void
  SetClippingTimeGeometry(const TimeGeometry * timeGeometry);
  const Geometry3D *
  GetClippingGeometry() const;
  /** The time geometry of planes, null when a single plane is set. */
  const TimeGeometry *
  GetClippingTimeGeometry() const;

  /** Which side is the labelled side: above the plane (true, default) or below it. */
  itkSetMacro(ClipPartAboveGeometry, bool);
  itkGetConstMacro(ClipPartAboveGeometry, bool);
  itkBooleanMacro(ClipPartAboveGeometry);
  /** Whether pieces off the labelled side get BelowGeometryLabel (default false). */
  itkSetMacro(LabelBothSides, bool);
  itkGetConstMacro(LabelBothSides, bool);
  itkBooleanMacro(LabelBothSides);
  /** Status of pieces on the labelled side (default RS_AreaAtRisk). */
  itkSetEnumMacro(AboveGeometryLabel, ResectionStatus);
  itkGetEnumMacro(AboveGeometryLabel, ResectionStatus);
  /** Status of the other pieces with LabelBothSides (default RS_Undefined). */
  itkSetEnumMacro(BelowGeometryLabel, ResectionStatus);
  itkGetEnumMacro(BelowGeometryLabel, ResectionStatus);

  /** True when the element lies on the labelled side of the current plane. */
  bool
  IsAbove(const VesselElement & element) const;

protected:
  ClipVesselTreeByGeometryFilter();
  ~ClipVesselTreeByGeometryFilter() override = default;

  void
  GenerateInputRequestedRegion() override;
  void
  GenerateOutputInformation() override;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** A new tree of the pieces of `tree` cut by the current plane; null for a
   * null or empty tree. */
  VesselTreeHandle
  ClipTree(const VesselTreeHandle & tree);

private:
  /** The next id for a new piece; throws when the ids are exhausted. */
  int
  NextVesselId();

  Geometry3D::ConstPointer m_ClippingGeometry;
  TimeGeometry::ConstPointer m_ClippingTimeGeometry;
  GeometryData::Pointer m_GeometryInput;
  bool m_ClipPartAboveGeometry = true;
  bool m_LabelBothSides = false;
  ResectionStatus m_AboveGeometryLabel = VesselTreeData::RS_AreaAtRisk;
  ResectionStatus m_BelowGeometryLabel = VesselTreeData::RS_Undefined;
  itk::TimeStamp m_OutputInformationTime;
  const Geometry2D * m_CurrentPlane = nullptr;
  int m_NextVesselId = 0;
};
} // namespace vemo

#endif

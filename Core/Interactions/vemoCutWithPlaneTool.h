#ifndef vemoCutWithPlaneTool_h
#define vemoCutWithPlaneTool_h

#include "vemoDeformablePlane.h"
#include "vemoTool.h"

namespace vemo
{
/** Cuts the reference segmentation with the deformable plane of the working
 * point set and adds the parts to the data storage.
 *
 * Takes its data from the tool manager: the reference data must be an image
 * (nodes whose "segmentation" is true are preferred), the working data a
 * point set whose curved plane is found again or made (DeformablePlane).
 * CutWithPlane(name) runs the plane-based proposal generator with the
 * plane's thin-plate-spline geometry and adds below the working node a label
 * image node called `name` (with the proposal descriptor, a colour table of
 * its labels and a group tag) and below that one surface node per part, with
 * the part's name, colour and volume. "invert normals" true on the working
 * node takes the opposite side as resected part. Reacts to no mouse events.
 * Refuses nothing: with other data it does nothing, and a cut that fails
 * logs the error and adds nothing more. */
class CutWithPlaneTool : public Tool
{
public:
  vemoClassMacro(CutWithPlaneTool, Tool);
  static Pointer
  New();

  const char *
  GetName() const override
  {
    return "Cut with plane";
  }
  const char *
  GetGroup() const override
  {
    return "deformablePlaneEditing";
  }
  const char * const *
  GetXPM() const override;

  void
  CutWithPlane(const std::string & name);
  /** Turns the working node's "invert normals" round. */
  void
  FlipPlaneSides();

  DeformablePlane *
  GetDeformablePlane() const
  {
    return m_DeformablePlane;
  }

protected:
  CutWithPlaneTool();
  ~CutWithPlaneTool() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  DeformablePlane::Pointer m_DeformablePlane;
};
} // namespace vemo

#endif

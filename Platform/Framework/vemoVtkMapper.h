#ifndef vemoVtkMapper_h
#define vemoVtkMapper_h

#include <string>

#include <itkTimeStamp.h>

#include "vemoDataNode.h"

class vtkActor;
class vtkProp;
class vtkProperty;

namespace vemo
{
class BaseRenderer;
class Material;

/** Base of the mappers that draw a data node through VTK props.
 *
 * A mapper belongs to one node (the node keeps it in a mapper slot and owns
 * it; the mapper refers back to the node without a reference). A renderer
 * asks the mapper of every node of its data storage to Update(renderer) before
 * it draws, and then shows GetVtkProp(renderer) when the node is visible
 * there.
 *
 * Update(renderer) runs the two steps that subclasses provide:
 * - GenerateData(): the renderer-independent work (building geometry); run
 *   only when the node is visible in the renderer and the data or the mapper
 *   (for instance its node) changed since the last run;
 * - GenerateDataForRenderer(renderer): the per-renderer work (visibility,
 *   colours), run on every update. By default it switches the prop on or off
 *   by the node's "visible" property for the renderer.
 * followed, for visible nodes, by UpdateVtkTransform(renderer). */
class VtkMapper : public itk::Object
{
public:
  vemoClassMacro(VtkMapper, itk::Object);

  /** The node drawn (not referenced: the node owns its mappers). */
  virtual void
  SetDataNode(DataNode * node);
  DataNode *
  GetDataNode() const
  {
    return m_DataNode;
  }
  /** The node's data, or null. */
  BaseData *
  GetData() const;

  /** The prop that shows the node in the renderer. */
  virtual vtkProp *
  GetVtkProp(BaseRenderer * renderer) = 0;

  /** See the class description. */
  virtual void
  Update(BaseRenderer * renderer);
  virtual void
  GenerateData()
  {
  }
  virtual void
  GenerateDataForRenderer(BaseRenderer * renderer);
  /** Places a 3D prop by the index-to-world transform of the data's geometry
   * at the renderer's time step (no change for other props or without data). */
  virtual void
  UpdateVtkTransform(BaseRenderer * renderer);

  /** The node's property `name` ("visible") for the renderer, true when the
   * node has none; false without node. */
  virtual bool
  IsVisible(const BaseRenderer * renderer, const std::string & name = "visible") const;
  /** The data time step drawn in the renderer: the renderer's time step,
   * limited to the data's last step. */
  unsigned int
  GetTimeStep(const BaseRenderer * renderer) const;

  /** Copies a material into a VTK surface property: colour, colour
   * coefficient (as diffuse coefficient), specular colour, coefficient and
   * power, opacity, interpolation and representation. */
  static void
  ApplyMaterial(const Material & material, vtkProperty * property);
  /** Applies the node's properties for the renderer to the actor's surface
   * property: "material" (a Material) when there is one, then "color" and
   * "opacity". Colour and opacity without any of these are white and 1, so
   * that an actor shared by several renderers does not keep what another
   * renderer set. */
  void
  ApplyColorAndOpacityProperties(const BaseRenderer * renderer, vtkActor * actor) const;

protected:
  VtkMapper() = default;
  ~VtkMapper() override = default;

private:
  DataNode * m_DataNode = nullptr;
  itk::TimeStamp m_LastGenerateDataTime;
};
} // namespace vemo

#endif

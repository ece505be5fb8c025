#ifndef vemoVesselTreePickingView_h
#define vemoVesselTreePickingView_h

#include <string>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include "vemoScenePngWriter.h"
#include "vemoVesselTreePicker.h"

namespace vemo
{
/** A vessel tree drawn off screen from a standard view, exactly as `vemohx
 * render` draws it (a node added by HostScene::AddVesselTree, drawn by
 * ScenePngWriter), and picking in that same window, so that what the picture
 * shows at a pixel is what is picked there.
 *
 * Takes the tree, the drawing options and then display or world positions;
 * gives the picture and the picked vessel ids (VesselTreeData::ErrorId when
 * nothing is picked). Drawing needs an X display (a virtual one will do) and
 * throws itk::ExceptionObject as ScenePngWriter does; picking before drawing
 * picks nothing. */
class VesselTreePickingView : public itk::Object
{
public:
  vemoClassMacro(VesselTreePickingView, itk::Object);
  vemoNewMacro(Self);

  /** Draws the tree (time step 0 of a new data object, in a new data storage)
   * into a picture of the options' size. */
  void
  Draw(const VesselTreeHandle & tree, const std::string & name, const ScenePngWriter::Options & options);

  /** The last picture; row 0 is the bottom row. Null before drawing. */
  vtkImageData *
  GetImage() const
  {
    return m_Image;
  }
  VtkPropRenderer *
  GetRenderer() const
  {
    return m_Renderer;
  }
  DataNode *
  GetNode() const
  {
    return m_Node;
  }
  VesselTreeData *
  GetData() const;

  /** The VTK display position (y upwards from the bottom row) of the centre
   * of pixel (column, row) of a picture `height` rows high whose row 0 is the
   * top row, as in PNG files. */
  static Point2D
  DisplayPositionOfPixel(int column, int row, int height);

  /** The vessel under a display position by viewing ray or by cell; in
   * WorldPositionMode the vessel nearest to the point of the drawn surface
   * under the position (WorldPointAt). */
  int
  PickAt(const Point2D & display, VesselTreePicker::PickingMode mode) const;
  /** The vessel nearest to a world position (WorldPositionMode). */
  int
  PickWorld(const Point3D & world) const;
  /** The world point that the depth buffer of the last drawing holds under
   * the display position: a point of the drawn surface, or of the camera's
   * focal plane where nothing is drawn. */
  Point3D
  WorldPointAt(const Point2D & display) const;

protected:
  VesselTreePickingView() = default;
  ~VesselTreePickingView() override = default;

private:
  /** A picker of the drawn node, set up for the mode. */
  VesselTreePicker::Pointer
  MakePicker(VesselTreePicker::PickingMode mode) const;

  DataStorage::Pointer m_Storage;
  DataNode::Pointer m_Node;
  VtkPropRenderer::Pointer m_Renderer;
  vtkSmartPointer<vtkImageData> m_Image;
};
} // namespace vemo

#endif

#ifndef vemoVesselTreeDataVtkMapper3D_h
#define vemoVesselTreeDataVtkMapper3D_h

#include <array>
#include <memory>

#include <vtkSmartPointer.h>

#include "vemoVesselTreeData.h"
#include "vemoVtkMapper.h"

class vtkActor;
class vtkLookupTable;
class vtkPolyDataMapper;
class vtkPropAssembly;

namespace vemo
{
/** Draws the vessel tree of time step 0 of a VesselTreeData node as tubes
 * around the centre lines smoothed by VesselTreeToSmoothedVesselTreeFilter
 * (two passes), coloured by blood vessel type with active vessels in green.
 * Not chosen by the object factory: hosts set it on a node themselves.
 *
 * Render complete (the default) draws the whole tree in one actor, leaving
 * out hidden vessels, vessels of undefined type and vessels of one sample.
 * Otherwise every vessel becomes an actor of its own in a prop assembly, made
 * from its reduced samples: a sphere for one sample, else a tube. Every point
 * carries its vessel's id in the point array "vesselIds" and takes its colour
 * from one colour table indexed by vessel id:
 *
 * | condition (first match)   | colour (r, g, b, a)         |
 * |---------------------------|-----------------------------|
 * | vessel active             | 0, 1, 0, 1                  |
 * | type 0 (undefined)        | 0, 0, 0, 0 (transparent)    |
 * | type 1 (hepatic vein)     | 0, 0, 1, 1                  |
 * | type 2 (portal vein)      | 1, 0, 1, 1                  |
 * | type 3 (artery)           | 1, 0, 0, 1                  |
 * | any other type            | 0.898039, 0.8, 0.6, 1       |
 *
 * The geometry is rebuilt on every GenerateData(); the colours also whenever
 * the tree tells its change listeners of a change (as the operation-driven
 * vessel tree interactor does after changing the activation). The mapper
 * listens to the tree it drew last and stops listening when it is destroyed,
 * so a tree that outlives it never calls back into it.
 *
 * Refuses, with a warning: an update without input, and vessel ids too large
 * for a colour table (MaximumColourTableSize; the tree is then drawn
 * uncoloured). */
class VesselTreeDataVtkMapper3D : public VtkMapper
{
public:
  vemoClassMacro(VesselTreeDataVtkMapper3D, VtkMapper);
  vemoNewMacro(Self);

  /** Entries of the colour table at most: vessel ids up to this less one. */
  static constexpr int MaximumColourTableSize = 1 << 24;

  using Rgba = std::array<double, 4>;
  /** The colour-table entry of a vessel (table above). */
  static Rgba
  ColourOf(const VesselProperties & properties);

  /** Tells the mapper of changes of the tree it listens to. */
  class VesselTreeChangeListener : public VesselTree::TreeChangeListener
  {
  public:
    explicit VesselTreeChangeListener(VesselTreeDataVtkMapper3D * mapper)
      : m_Mapper(mapper)
    {
    }
    /** Calls the mapper's UpdateLookupTable(). */
    void
    treeChanged(TreeIterator<VesselHandle> & it) override;

  private:
    VesselTreeDataVtkMapper3D * m_Mapper;
  };

  /** The tree actor when render complete is on, else the prop assembly. */
  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;
  /** The node's data as VesselTreeData, or null. */
  virtual VesselTreeData *
  GetInput() const;

  /** Builds the geometry anew and updates the colours. */
  void
  GenerateData() override;
  /** Switches the tree actor and the prop assembly by the node's "visible"
   * for the renderer. */
  virtual void
  GenerateData(BaseRenderer * renderer);
  /** Runs GenerateData(renderer). */
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;
  /** Sets the colour of every vessel of the tree of time step 0 in the table. */
  virtual void
  UpdateLookupTable();
  /** With render complete, places the tree actor by the data's geometry;
   * otherwise a warning. */
  void
  UpdateVtkTransform(BaseRenderer * renderer) override;

  virtual void
  SetRenderComplete(bool renderComplete);
  virtual bool
  GetRenderComplete() const;

  /** One actor with the tubes of the smoothed tree. */
  virtual vtkSmartPointer<vtkActor>
  convertTree();
  /** One actor for a vessel, from its reduced samples; null for a vessel without any. */
  virtual vtkSmartPointer<vtkActor>
  convertVessel(const VesselHandle & vessel);
  /** Builds the geometry of the tree into the tree actor or the assembly. */
  virtual void
  fillVtkVesselTree(const VesselTreeHandle & tree);

  /** The listener registered with the tree, null before the first build. */
  VesselTreeChangeListener *
  GetChangeListener() const
  {
    return m_ChangeListener.get();
  }
  vtkLookupTable *
  GetLookupTable() const;
  vtkActor *
  GetTreeActor() const;
  vtkPropAssembly *
  GetPropAssembly() const;

protected:
  VesselTreeDataVtkMapper3D();
  ~VesselTreeDataVtkMapper3D() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  /** Makes the table hold entries 0 to the largest vessel id of the input;
   * false (no table change) when that is too large. */
  bool
  PrepareLookupTable();
  /** Colours a poly data mapper's input by "vesselIds" through the table. */
  void
  ColourByVesselId(vtkPolyDataMapper * mapper) const;
  /** Listens to `tree` instead of the tree listened to so far. */
  void
  ListenTo(const VesselTreeHandle & tree);

  vtkSmartPointer<vtkPropAssembly> m_PropAssembly;
  vtkSmartPointer<vtkActor> m_TreeActor;
  bool m_RenderComplete = true;
  vtkSmartPointer<vtkLookupTable> m_LookupTable;
  std::unique_ptr<VesselTreeChangeListener> m_ChangeListener;
  /** The tree the listener is registered with (held, so that the mapper can
   * always unregister). */
  VesselTreeHandle m_ListenedTree;
};
} // namespace vemo

#endif

/*
 * Cuts a segmentation image with a curved plane. The tool manager supplies the reference image and
 * the working point set, the deformable plane is prepared for them, and a plane-based resection
 * generator splits the image with the plane's thin-plate-spline geometry. The result becomes a
 * label image node under the working node, carrying the generator's descriptor, a lookup table
 * built from the descriptor's labels and a level window spanning them. Each resection surface
 * becomes a child node of that image node. Errors are logged, never thrown, and FlipPlaneSides
 * hands the working node to DeformablePlane.
 */
#include "vemoCutWithPlaneTool.h"

#include <algorithm>

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include "vemoColorProperty.h"
#include "vemoCoreObjectFactory.h"
#include "vemoExceptionText.h"
#include "vemoGroupTagProperty.h"
#include "vemoInteractionConst.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLogger.h"
#include "vemoLookupTableProperty.h"
#include "vemoNodePredicateDataType.h"
#include "vemoNodePredicateProperty.h"
#include "vemoPlaneBasedRPG.h"
#include "vemoProperties.h"
#include "vemoRenderingManager.h"
#include "vemoSurface.h"
#include "vemoToolManager.h"

namespace vemo
{
namespace
{
/* XPM */
const char * const CutWithPlaneIcon[] = { "19 17 132 2",
                                          "aa c None",
                                          "ab c #0E1F50",
                                          "ac c #0E2052",
                                          "ad c #0E2155",
                                          "ae c #0F2257",
                                          "af c #0F2359",
                                          "ag c #10245C",
                                          "ah c #10245E",
                                          "ai c #102560",
                                          "aj c #112663",
                                          "ak c #112765",
                                          "al c #122867",
                                          "am c #12296A",
                                          "an c #122A6C",
                                          "ao c #132B6E",
                                          "ap c #132C71",
                                          "aq c #142D73",
                                          "ar c #142E75",
                                          "as c #142F78",
                                          "at c #152F7A",
                                          "au c #15307C",
                                          "av c #16317F",
                                          "aw c #163281",
                                          "ax c #163383",
                                          "ay c #173486",
                                          "az c #173588",
                                          "aA c #18368A",
                                          "aB c #18378D",
                                          "aC c #18388F",
                                          "aD c #193991",
                                          "aE c #193A94",
                                          "aF c #1A3A96",
                                          "aG c #1A3B98",
                                          "aH c #1B3C9B",
                                          "aI c #1B3D9D",
                                          "aJ c #1B3E9F",
                                          "aK c #1C3FA2",
                                          "aL c #1C40A4",
                                          "aM c #1D41A6",
                                          "aN c #1D42A9",
                                          "aO c #1D43AB",
                                          "aP c #1E44AD",
                                          "aQ c #1E44B0",
                                          "aR c #1F45B2",
                                          "aS c #1F46B4",
                                          "aT c #1F47B7",
                                          "aU c #2048B9",
                                          "aV c #2049BB",
                                          "aW c #214ABE",
                                          "aX c #214BC0",
                                          "aY c #214CC2",
                                          "aZ c #224DC5",
                                          "a0 c #224EC7",
                                          "a1 c #234FC9",
                                          "a2 c #234FCC",
                                          "a3 c #2350CE",
                                          "a4 c #2451D0",
                                          "a5 c #2452D3",
                                          "a6 c #2553D5",
                                          "a7 c #2554D7",
                                          "a8 c #2555DA",
                                          "a9 c #2656DC",
                                          "ba c #2657DE",
                                          "bb c #2758E1",
                                          "bc c #2759E3",
                                          "bd c #285AE6",
                                          "be c #50110E",
                                          "bf c #52120E",
                                          "bg c #55120E",
                                          "bh c #57130F",
                                          "bi c #59130F",
                                          "bj c #5C1410",
                                          "bk c #5E1410",
                                          "bl c #601510",
                                          "bm c #631511",
                                          "bn c #651611",
                                          "bo c #671612",
                                          "bp c #6A1712",
                                          "bq c #6C1712",
                                          "br c #6E1813",
                                          "bs c #711813",
                                          "bt c #731914",
                                          "bu c #751914",
                                          "bv c #781A14",
                                          "bw c #7A1A15",
                                          "bx c #7C1B15",
                                          "by c #7F1B16",
                                          "bz c #811C16",
                                          "bA c #831C16",
                                          "bB c #861D17",
                                          "bC c #881D17",
                                          "bD c #8A1E18",
                                          "bE c #8D1E18",
                                          "bF c #8F1F18",
                                          "bG c #911F19",
                                          "bH c #942019",
                                          "bI c #96201A",
                                          "bJ c #98211A",
                                          "bK c #9B211B",
                                          "bL c #9D221B",
                                          "bM c #9F221B",
                                          "bN c #A2231C",
                                          "bO c #A4231C",
                                          "bP c #A6241D",
                                          "bQ c #A9241D",
                                          "bR c #AB251D",
                                          "bS c #AD251E",
                                          "bT c #B0261E",
                                          "bU c #B2261F",
                                          "bV c #B4271F",
                                          "bW c #B7271F",
                                          "bX c #B92820",
                                          "bY c #BB2820",
                                          "bZ c #BE2921",
                                          "b0 c #C02921",
                                          "b1 c #C22A21",
                                          "b2 c #C52A22",
                                          "b3 c #C72B22",
                                          "b4 c #C92B23",
                                          "b5 c #CC2C23",
                                          "b6 c #CE2C23",
                                          "b7 c #D02D24",
                                          "b8 c #D32D24",
                                          "b9 c #D52E25",
                                          "ca c #D72E25",
                                          "cb c #DA2F25",
                                          "cc c #DC2F26",
                                          "cd c #DE3026",
                                          "ce c #E13027",
                                          "cf c #E33127",
                                          "cg c #E63228",
                                          "ch c #F2F2F2",
                                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                          "aaaaaaaaaaaachbwbybybwbubqaaaaaaaaaaaa",
                                          "aaaaaaaaasaxchbGbHbHbGbEbAbvbpaaaaaaaa",
                                          "aaaaaaauaAaFchchbQbQbPbMbJbEbybqaaaaaa",
                                          "aaaaataAaGaMaPchbWbWbVbTbPbKbEbxboaaaa",
                                          "aaaaayaFaMaRaUchchb1b0bYbUbPbJbCbtaaaa",
                                          "aaasaBaJaPaUaYa0chb5b4b1bYbTbNbFbxbnaa",
                                          "aaauaDaLaRaWa0a2chchb6b3bZbVbPbHbzbpaa",
                                          "aaavaDaLaRaWa0a3a4chb6b3b0bVbPbHbzbpaa",
                                          "aaataCaJaQaVaZa1a3chchb2bYbUbNbGbxboaa",
                                          "aaaqazaHaNaSaWaYa0a0chbZbWbRbLbDbvblaa",
                                          "aaaaavaCaIaNaRaUaVaVchchbRbMbGbzbqaaaa",
                                          "aaaaaoawaCaHaLaOaPaPaOchbLbGbAbtbkaaaa",
                                          "aaaaaaaoavaAaDaGaHaHaGchchbybsblaaaaaa",
                                          "aaaaaaaaalaqauaxayayaxavchbpbjaaaaaaaa",
                                          "aaaaaaaaaaaaajamananamakchaaaaaaaaaaaa",
                                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" };

/** A colour table over the label values 0..largest label: each described
 * label in its descriptor colour at opacity 0.4, everything else clear. */
LookupTable::Pointer
LabelLookupTable(const ResectionProposalDescriptorProperty & descriptor, int & largestLabel)
{
  // The largest label of the label set, 0 if the set is empty or holds only negative labels;
  // labels {1, 2, 5} give 5 and thus a table of 6 entries.
  largestLabel = 0;
  for (const int label : descriptor.GetLabelSet())
  {
    largestLabel = std::max(largestLabel, label);
  }
  auto table = vtkSmartPointer<vtkLookupTable>::New();
  // One entry per integer value 0..largestLabel, with the range set to match, so value v maps onto
  // entry v.
  table->SetNumberOfTableValues(largestLabel + 1);
  table->SetTableRange(0.0, largestLabel);
  // Every entry is made fully transparent first, so values without a descriptor entry (3 and 4 in
  // the example) stay invisible.
  for (int value = 0; value <= largestLabel; ++value)
  {
    table->SetTableValue(value, 0.0, 0.0, 0.0, 0.0);
  }
  for (const auto & label : descriptor.GetLabelDesriptorSet())
  {
    // Negative labels have no table entry and are skipped.
    if (label.label >= 0)
    {
      table->SetTableValue(label.label, label.r, label.g, label.b, 0.4);
    }
  }
  auto lookupTable = LookupTable::New();
  lookupTable->SetVtkLookupTable(table);
  return lookupTable;
}
} // namespace

// As with ITK objects, the raw new starts with one reference and the smart pointer adds a second;
// UnRegister drops the first, so the returned Pointer is the only owner.
CutWithPlaneTool::Pointer
CutWithPlaneTool::New()
{
  Pointer tool = new CutWithPlaneTool;
  tool->UnRegister();
  return tool;
}

// Prefers point sets as working data and nodes whose "segmentation" is true as reference data.
CutWithPlaneTool::CutWithPlaneTool()
  : Tool(DummyPattern)
  , m_DeformablePlane(DeformablePlane::New())
{
  auto working = NodePredicateDataType::New("PointSet");
  m_WorkingDataPreference = working.GetPointer();
  auto reference = NodePredicateProperty::New("segmentation", BoolProperty::New(true));
  m_ReferenceDataPreference = reference.GetPointer();
}

const char * const *
CutWithPlaneTool::GetXPM() const
{
  return CutWithPlaneIcon;
}

void
CutWithPlaneTool::FlipPlaneSides()
{
  // Does nothing when there is no tool manager or no working node.
  const ToolManager * manager = this->GetToolManager();
  if (DataNode * node = manager != nullptr ? manager->GetWorkingData(0) : nullptr)
  {
    DeformablePlane::FlipPlaneSides(node);
  }
}

void
CutWithPlaneTool::CutWithPlane(const std::string & name)
{
  // Returns silently when there is no tool manager, the reference is not an Image, or there is no
  // working point set.
  ToolManager * manager = this->GetToolManager();
  if (manager == nullptr)
  {
    return;
  }
  const DataNode * reference = manager->GetReferenceData(0);
  auto * image = reference != nullptr ? dynamic_cast<Image *>(reference->GetData()) : nullptr;
  PointSet * pointSet = manager->GetWorkingPointSet();
  DataNode * workingNode = manager->GetWorkingData(0);
  if (image == nullptr || pointSet == nullptr)
  {
    return;
  }
  DataStorage * storage = manager->GetDataStorage();
  // The plane is prepared again on each cut for the current node, point set and image, so IsGood
  // judges the current data.
  m_DeformablePlane->PreparePlane(storage, workingNode, pointSet, image);
  if (!m_DeformablePlane->IsGood())
  {
    ornlog_error << "Not good: no cutting plane for the point set \"" << workingNode->GetName() << "\"";
    return;
  }

  try
  {
    // GetBoolProperty leaves the default when the property is missing, so an unset "invert
    // normals" counts as false.
    bool invertNormals = false;
    workingNode->GetBoolProperty("invert normals", invertNormals);
    auto generator = PlaneBasedRPG::New();
    generator->SetInput(image);
    generator->SetClippingGeometry(m_DeformablePlane->GetTPSGeometry());
    // The flag is passed negated: "invert normals" false hands true to the generator, and true
    // hands false.
    generator->SetInvertGeometry(!invertNormals);
    generator->Update();

    Image::Pointer resection = generator->GetResectionImage();
    // Detaches the result from the generator so it keeps its data once the generator is gone or
    // updated again.
    resection->DisconnectPipeline();
    auto imageNode = DataNode::New();
    imageNode->SetName(name);
    imageNode->SetData(resection);
    imageNode->SetColor(1.0f, 1.0f, 1.0f);
    imageNode->SetBoolProperty("use color", false);
    imageNode->SetOpacity(0.3f);

    ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
    // Without labels the cut ends before anything has been added to the storage, so no node of
    // this cut appears.
    if (descriptor == nullptr || descriptor->GetNumberOfLabels() == 0)
    {
      ornlog_error << "No resection proposal descriptor found for the cut \"" << name << "\"";
      return;
    }
    descriptor->SetResectionProposalName(name);
    imageNode->SetProperty("ResectionProposalDescriptor", descriptor);
    int largestLabel = 0;
    // LabelLookupTable also sets largestLabel, so the level window can only be built after it:
    // labels {1, 2, 5} give the bounds 0..5, which map each label value onto its table entry.
    imageNode->SetProperty("LookupTable", LookupTableProperty::New(LabelLookupTable(*descriptor, largestLabel)));
    LevelWindow levelWindow;
    levelWindow.SetWindowBounds(0.0, largestLabel);
    imageNode->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
    // The image and every surface of one cut carry a group tag under the cut's name, which ties
    // them together.
    imageNode->SetProperty(name, GroupTagProperty::New());
    imageNode->SetIntProperty("layer", 500);
    // Without a data storage the nodes are still built, but none is added.
    if (storage != nullptr)
    {
      // The image node becomes a child of the working node.
      storage->Add(imageNode, workingNode);
    }

    // One node per resection surface. The descriptor maps the surface index to a label, and the
    // label gives the colour, volume and a name: cut "Cut1" with label name "Left" gives "Cut1 -
    // Left".
    for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
    {
      Surface::Pointer surface = generator->GetResectionSurface(i);
      surface->DisconnectPipeline();
      const int label = descriptor->GetLabelForSurfaceIndex(i);
      const auto color = descriptor->GetColor(label);
      auto surfaceNode = DataNode::New();
      surfaceNode->SetData(surface);
      // Defaults are applied first, so the settings below override them.
      CoreObjectFactory::GetInstance()->SetDefaultProperties(surfaceNode);
      surfaceNode->SetBoolProperty("scalar visibility", false);
      surfaceNode->SetName(name + " - " + descriptor->GetLabelName(label));
      surfaceNode->SetColor(color[0], color[1], color[2]);
      surfaceNode->SetFloatProperty("volume", static_cast<float>(descriptor->GetVolume(label)));
      surfaceNode->SetOpacity(0.3f);
      surfaceNode->SetProperty(name, GroupTagProperty::New());
      if (storage != nullptr)
      {
        storage->Add(surfaceNode, imageNode);
      }
    }
    // A single redraw request once all nodes are in place.
    RenderingManager::GetInstance()->RequestUpdateAll();
  }
  catch (const itk::ExceptionObject & e)
  {
    // ITK exceptions are formatted by ExceptionText and standard ones by what(). Nodes added
    // before the throw stay in the storage.
    ornlog_error << "The cut \"" << name << "\" failed: " << ExceptionText(e);
  }
  catch (const std::exception & e)
  {
    ornlog_error << "The cut \"" << name << "\" failed: " << e.what();
  }
}

void
CutWithPlaneTool::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  // Prints the base class state and then the address of the deformable plane.
  Superclass::PrintSelf(os, indent);
  os << indent << "Deformable plane: " << m_DeformablePlane.GetPointer() << "\n";
}
} // namespace vemo

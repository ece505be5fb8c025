#include "vemoCasePlan.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

#include "vemoCombineSteps.h"
#include "vemoDataStorage.h"
#include "vemoExceptionText.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoImageAccess.h"
#include "vemoPlanningReport.h"
#include "vemoPlanningSceneParts.h"
#include "vemoPlanningScreenshots.h"
#include "vemoResectionVolumetry.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
namespace
{
/** Runs the steps, timing each and telling the observer. */
class StepRunner
{
public:
  StepRunner(CasePlan::Result & result, CasePlan::StepObserver observer, void * context)
    : m_Result(result)
    , m_Observer(observer)
    , m_Context(context)
  {
  }

  void
  Run(const std::string & step, const std::function<void()> & work)
  {
    if (m_Observer)
    {
      m_Observer(step, m_Context);
    }
    const auto start = std::chrono::steady_clock::now();
    try
    {
      work();
    }
    catch (...)
    {
      Record(step, start);
      throw;
    }
    Record(step, start);
  }

  /** Runs a step that only one proposal needs: its failure on this case's
   * data is recorded as a skipped step and the plan goes on. */
  bool
  RunOptional(const std::string & step, const std::function<void()> & work)
  {
    try
    {
      Run(step, work);
      return true;
    }
    catch (const itk::ExceptionObject & e)
    {
      Skip(step, "failed: " + ExceptionText(e));
    }
    catch (const std::exception & e)
    {
      Skip(step, std::string("failed: ") + e.what());
    }
    return false;
  }

  void
  Skip(const std::string & step, const std::string & reason)
  {
    m_Result.skipped.push_back({ step, reason });
  }

private:
  void
  Record(const std::string & step, std::chrono::steady_clock::time_point start)
  {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    m_Result.timings.push_back({ step, elapsed.count() });
  }

  CasePlan::Result & m_Result;
  CasePlan::StepObserver m_Observer;
  void * m_Context;
};

/** Writes one step's files on a thread of its own while the next step
 * computes: the files of a step only read what that step made, which no later
 * step changes. One write at a time: Start() and Finish() first wait for the
 * one in flight, whose failure then counts as its step's (skipped, as when
 * the step itself fails). */
class BackgroundWrite
{
public:
  explicit BackgroundWrite(StepRunner & steps)
    : m_Steps(steps)
  {
  }
  ~BackgroundWrite()
  {
    if (m_Thread.joinable())
    {
      m_Thread.join();
    }
  }
  BackgroundWrite(const BackgroundWrite &) = delete;
  BackgroundWrite &
  operator=(const BackgroundWrite &) = delete;

  void
  Start(const std::string & step, std::function<void()> write)
  {
    this->Finish();
    m_Step = step;
    m_Thread = std::thread(
      [this, write = std::move(write)]
      {
        try
        {
          write();
        }
        catch (const itk::ExceptionObject & e)
        {
          m_Failure = "failed: " + ExceptionText(e);
        }
        catch (const std::exception & e)
        {
          m_Failure = std::string("failed: ") + e.what();
        }
      });
  }

  void
  Finish()
  {
    if (!m_Thread.joinable())
    {
      return;
    }
    m_Thread.join();
    if (!m_Failure.empty())
    {
      m_Steps.Skip(m_Step, m_Failure);
      m_Failure.clear();
    }
  }

private:
  StepRunner & m_Steps;
  std::thread m_Thread;
  std::string m_Step;
  std::string m_Failure;
};

std::string
MarginName(double millimetres)
{
  char text[64];
  std::snprintf(text, sizeof(text), "safety margin (%g mm)", millimetres);
  return text;
}

/** The scene node name of a proposal key. */
std::string
SceneNameOf(const std::string & key)
{
  if (key == "couinaud")
  {
    return "Couinaud proposal";
  }
  if (key == "status")
  {
    return "resection-status proposal";
  }
  return "cutting-plane proposal";
}

CasePlan::ProposalFigures
FiguresOf(const std::string & key, const VolumetryReport & report)
{
  CasePlan::ProposalFigures figures;
  figures.key = key;
  if (const auto * resected = report.Find(ResectionProposalDescriptorProperty::ResectedPart))
  {
    figures.resectedMl = resected->volume;
  }
  if (const auto * remnant = report.Find(ResectionProposalDescriptorProperty::RemainingPart))
  {
    figures.remnantMl = remnant->volume;
    figures.remnantPercent = remnant->sharePercent;
  }
  return figures;
}

/** The case as a scene: masks, trees with their colours, supply areas, margin
 * and the proposals with their surfaces, with their source relations. Gives
 * the storage saved. */
DataStorage::Pointer
SaveScene(const CasePlan::Inputs & inputs,
          const CasePlan::Options & options,
          const CasePlan::Result & result,
          const std::string & sceneFile)
{
  auto storage = DataStorage::New();
  auto binary = [](DataNode * node, float r, float g, float b)
  {
    node->SetBoolProperty("binary", true);
    node->SetBoolProperty("segmentation", true);
    node->SetColor(r, g, b);
  };
  if (inputs.ct)
  {
    HostScene::Add(storage, inputs.ct, "ct");
  }
  auto liverNode = HostScene::Add(storage, inputs.liver, "liver");
  binary(liverNode, 0.8f, 0.4f, 0.3f);
  DataNode::Pointer tumourNode;
  if (inputs.tumour)
  {
    tumourNode = HostScene::Add(storage, inputs.tumour, "tumor");
    binary(tumourNode, 1.0f, 1.0f, 0.0f);
  }
  DataNode::Pointer portalNode;
  if (result.portal)
  {
    portalNode = HostScene::Add(storage, result.portal, "portal vein");
  }
  DataNode::Pointer hepaticNode;
  if (result.hepatic)
  {
    hepaticNode = HostScene::Add(storage, result.hepatic, "hepatic veins");
  }
  if (result.areas)
  {
    // The supply areas as a coloured label overlay, shown on request.
    auto areasNode = HostScene::AddSupplyAreas(storage,
                                               result.areas,
                                               "supply areas by segment",
                                               result.portal,
                                               portalNode,
                                               VascularSupplyAreasCalculator::OnlyDefinedPortaBySegment);
    areasNode->SetVisibility(false);
  }
  DataNode::Pointer marginNode;
  if (result.margin)
  {
    marginNode = HostScene::AddMargin(storage, result.margin, MarginName(options.marginMm), tumourNode);
  }
  if (result.couinaud)
  {
    HostScene::AddProposal(storage, result.couinaud, SceneNameOf("couinaud"), marginNode);
  }
  if (result.status)
  {
    HostScene::AddProposal(storage, result.status, SceneNameOf("status"), hepaticNode);
  }
  if (result.plane)
  {
    auto planeNode = HostScene::AddPlaneProposal(
      storage, *result.plane, inputs.liver, inputs.landmarks, SceneNameOf("plane"), liverNode);
    if (result.cutFeedback)
    {
      // The cut in the bands of its distance to the tumour, and where vessels cross it.
      CutFeedbackSteps::AddToStorage(storage, planeNode, SceneNameOf("plane"), *result.cutFeedback, options.marginMm);
    }
  }
  HostScene::Save(storage, sceneFile);
  return storage;
}
} // namespace

const CasePlan::ProposalFigures *
CasePlan::Result::Find(const std::string & key) const
{
  for (const auto & figures : proposals)
  {
    if (figures.key == key)
    {
      return &figures;
    }
  }
  return nullptr;
}

const std::vector<std::string> &
CasePlan::ProposalKeys()
{
  static const std::vector<std::string> keys = { "couinaud", "status", "plane" };
  return keys;
}

double
CasePlan::MaskMl(const Image * mask)
{
  if (!mask || !mask->IsInitialized() || mask->GetDimension() != 3)
  {
    throw std::runtime_error("the volume needs a 3D mask");
  }
  std::size_t inside = 0;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(mask,
                                              [&](auto * image)
                                              {
                                                const auto * voxels = image->GetBufferPointer();
                                                const std::size_t count =
                                                  image->GetLargestPossibleRegion().GetNumberOfPixels();
                                                for (std::size_t i = 0; i < count; ++i)
                                                {
                                                  inside += voxels[i] > 0 ? 1 : 0;
                                                }
                                              });
  const Vector3D spacing = mask->GetGeometry(0)->GetSpacing();
  return static_cast<double>(inside) * spacing[0] * spacing[1] * spacing[2] / 1000.0;
}

CasePlan::Result
CasePlan::Run(const Inputs & inputs,
              const Options & options,
              const std::string & directory,
              StepObserver observer,
              void * context)
{
  if (!inputs.liver)
  {
    throw std::runtime_error("the case has no liver mask");
  }
  Result result;
  result.organMl = MaskMl(inputs.liver);
  if (result.organMl <= 0.0)
  {
    throw std::runtime_error("the liver mask is empty");
  }
  IOUtil::MakeDirectory(directory);
  const std::string base = directory + "/";
  StepRunner steps(result, observer, context);
  // The supply areas' and the Couinaud and status proposals' files are
  // written while the next step computes, all before the combined proposal.
  BackgroundWrite writing(steps);

  // Trees: a given tree wins; else the tree of the vessel mask.
  struct TreeRole
  {
    const char * name;
    VesselTreeData::Pointer given;
    Image::Pointer mask;
    VesselClassification::BloodVesselType type;
    VesselTreeData::Pointer * into;
  };
  for (TreeRole role :
       { TreeRole{ "portal", inputs.portal, inputs.portalMask, VesselClassification::VT_PortalVein, &result.portal },
         TreeRole{
           "hepatic", inputs.hepatic, inputs.hepaticMask, VesselClassification::VT_HepaticVein, &result.hepatic } })
  {
    if (role.given)
    {
      *role.into = role.given;
      continue;
    }
    const std::string step = std::string(role.name) + " tree from its mask";
    if (!role.mask)
    {
      steps.Skip(step, std::string("no ") + role.name + " tree or mask");
      continue;
    }
    steps.RunOptional(step,
                      [&]
                      {
                        PlanningSteps::SkeletonizationOptions skeletonization;
                        skeletonization.type = role.type;
                        auto tree = PlanningSteps::TreeFromMask(role.mask, skeletonization);
                        VesselTreeFiles::Write(tree->GetVesselTreeData(0), base + role.name + "_from_mask.ves");
                        *role.into = tree;
                      });
  }

  if (result.portal)
  {
    steps.RunOptional("supply areas",
                      [&]
                      {
                        result.areas = PlanningSteps::SupplyAreas(
                          inputs.liver, result.portal, VascularSupplyAreasCalculator::OnlyDefinedPortaBySegment);
                        writing.Start("supply areas",
                                      [areas = result.areas, file = base + "supply_segments.nii.gz"]
                                      { IOUtil::WriteImage(areas, file); });
                      });
  }
  else
  {
    steps.Skip("supply areas", "no portal tree");
  }

  std::vector<const Image *> tumours;
  if (inputs.tumour)
  {
    tumours.push_back(inputs.tumour.GetPointer());
    steps.Run("safety margin",
              [&]
              {
                result.margin = PlanningSteps::SafetyMargin(inputs.tumour, options.marginMm);
                IOUtil::WriteImage(result.margin, base + "margin.nii.gz");
              });
  }
  else
  {
    steps.Skip("safety margin", "no tumour");
  }

  if (!result.portal)
  {
    steps.Skip("couinaud proposal", "no portal tree");
  }
  else if (!result.margin)
  {
    steps.Skip("couinaud proposal", "no tumour, so no safety margin");
  }
  else
  {
    steps.RunOptional("couinaud proposal",
                      [&]
                      {
                        result.couinaud =
                          PlanningSteps::Propose("couinaud", inputs.liver, result.portal, result.margin, tumours);
                        writing.Start("couinaud proposal",
                                      [generator = result.couinaud, folder = base + "couinaud"]
                                      { PlanningSteps::WriteProposal(generator, folder); });
                      });
  }

  if (result.hepatic)
  {
    steps.RunOptional("status proposal",
                      [&]
                      {
                        result.status =
                          PlanningSteps::Propose("status", inputs.liver, result.hepatic, nullptr, tumours);
                        writing.Start("status proposal",
                                      [generator = result.status, folder = base + "status"]
                                      { PlanningSteps::WriteProposal(generator, folder); });
                      });
  }
  else
  {
    steps.Skip("status proposal", "no hepatic tree");
  }

  if (!inputs.landmarks.empty())
  {
    steps.RunOptional("plane proposal",
                      [&]
                      {
                        // The side holding the tumour is resected.
                        auto plane =
                          PlanningSteps::ProposeByPlane(inputs.liver, inputs.landmarks, false, tumours, result.margin);
                        // What the cut passes: its distance to the tumour and the vessels it severs.
                        std::vector<VesselTreeHandle> trees;
                        for (const auto & tree : { result.portal, result.hepatic })
                        {
                          if (tree)
                          {
                            trees.push_back(tree->GetVesselTreeData(0));
                          }
                        }
                        auto feedback = CutFeedbackSteps::Measure(plane.cut, inputs.liver, tumours, trees);
                        CutFeedbackSteps::Record(feedback, plane.generator->GetRPDescriptor());
                        PlanningSteps::WriteProposal(plane.generator, base + "plane");
                        CutFeedbackSteps::WriteMesh(feedback, base + "plane/cutting_surface.vtp");
                        PlanningSteps::WriteCut(plane, base + "plane");
                        result.plane = plane;
                        result.cutFeedback = feedback;
                      });
  }
  else
  {
    steps.Skip("plane proposal", "no landmarks");
  }
  // The combined proposal reads the status proposal's labels, the functional
  // remnants read the proposals' folders.
  writing.Finish();

  if (result.plane && result.status)
  {
    // The cut and the resection-status proposal as one plan.
    steps.RunOptional(
      "combined proposal",
      [&]
      {
        result.combined = CombineSteps::Combine(
          inputs.liver,
          { { result.plane->generator->GetResectionImage(),
              result.plane->generator->GetRPDescriptor(),
              "cutting-plane proposal" },
            { result.status->GetResectionImage(), result.status->GetRPDescriptor(), "resection-status proposal" } });
        PlanningSteps::WriteProposal(result.combined, base + "combined");
      });
  }

  std::vector<std::pair<std::string, ResectionProposalSource *>> made;
  if (result.couinaud)
  {
    made.emplace_back("couinaud", result.couinaud.GetPointer());
  }
  if (result.status)
  {
    made.emplace_back("status", result.status.GetPointer());
  }
  if (result.plane)
  {
    made.emplace_back("plane", result.plane->generator.GetPointer());
  }

  steps.Run("volumetry",
            [&]
            {
              auto volumetry = ResectionVolumetry::New();
              // The largest body weights at the report's remnant-to-body-weight threshold.
              volumetry->SetMinimumLivermass(VolumetryReport::RemnantThresholds{}.MinimumLivermass());
              for (const auto & [key, generator] : made)
              {
                volumetry->SetRPDescriptor(generator->GetRPDescriptor());
                result.volumetry.emplace_back(key, VolumetryReport::Of(*volumetry));
                result.proposals.push_back(FiguresOf(key, result.volumetry.back().second));
              }
            });

  // Which parts of each remnant lose their portal inflow or hepatic outflow,
  // written beside each proposal (remnant/).
  if (result.portal || result.hepatic)
  {
    for (auto & figures : result.proposals)
    {
      steps.RunOptional(
        figures.key + " functional remnant",
        [&]
        {
          const VesselTreeHandle portal = result.portal ? result.portal->GetVesselTreeData(0) : VesselTreeHandle();
          const VesselTreeHandle hepatic = result.hepatic ? result.hepatic->GetVesselTreeData(0) : VesselTreeHandle();
          // On the proposal in memory, as the report computes
          // it from the scene: the plane proposal's side by the
          // cut through the landmarks.
          ResectionProposalSource * generator = nullptr;
          for (const auto & [key, source] : made)
          {
            if (key == figures.key)
            {
              generator = source;
            }
          }
          const std::vector<Point3D> cutPoints = figures.key == "plane" ? inputs.landmarks : std::vector<Point3D>();
          auto remnant = RemnantStep::Compute(
            generator->GetResectionImage(), generator->GetRPDescriptor(), cutPoints, portal, hepatic);
          RemnantStep::Write(remnant, base + figures.key + "/remnant");
          // Only the figures are kept: the labels are in the
          // files, and the volumes held through the drawing
          // would raise its memory peak.
          remnant.remnant->ReleaseVoxels();
          figures.functionalRemnantMl = remnant.Figures().functionalMl;
          result.remnants.emplace_back(figures.key, remnant);
        });
    }
  }
  else if (!result.proposals.empty())
  {
    steps.Skip("functional remnant", "no portal or hepatic tree");
  }

  // The scene as saved, drawn below without reading it back: its nodes hold
  // the very data its files were written from.
  DataStorage::Pointer scene;
  steps.Run("scene",
            [&]
            {
              IOUtil::MakeDirectory(base + "scene");
              result.sceneFile = base + "scene/case.rs";
              scene = SaveScene(inputs, options, result, result.sceneFile);
            });

  if (options.draw)
  {
    steps.Run("screenshots and report",
              [&]
              {
                const auto parts = PlanningSceneParts::Find(scene);
                result.pictures = PlanningScreenshots::Write(scene, parts, base + "screenshots", {}, {});
                result.reportFile = base + "report.html";
                // The report shows the anatomical pictures just written and
                // the functional remnants computed above.
                PlanningReport::Inputs reportInputs;
                reportInputs.sceneFile = result.sceneFile;
                reportInputs.dataFiles = HostScene::DataFiles(result.sceneFile);
                for (const auto & [key, remnant] : result.remnants)
                {
                  reportInputs.functionalRemnants.emplace_back(SceneNameOf(key), remnant);
                }
                PlanningReport::Write(scene, parts, reportInputs, result.reportFile, {}, result.pictures);
              });
  }
  return result;
}
} // namespace vemo

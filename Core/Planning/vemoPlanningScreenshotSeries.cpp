/*
 * Draws a planning scene's screenshot series one PNG per WriteNext call. Prepare first checks the
 * options and proposal names and makes the folder. It then copies every node of the given storage
 * into a private storage, and wires an off-screen renderer, a PNG writer and a
 * ResectionScreenshotGenerator to those copies. m_Groups lists the series (an empty name for the
 * anatomy, then each proposal name), and only the count of written files decides which series and
 * view come next. WriteNext must follow Prepare and stop once IsComplete holds.
 */
#include "vemoPlanningScreenshotSeries.h"

#include <map>
#include <stdexcept>

#include <vtkPNGWriter.h>

#include "vemoIOUtil.h"
#include "vemoResectionScreenshotGenerator.h"

namespace vemo
{
PlanningScreenshotSeries::PlanningScreenshotSeries() = default;

PlanningScreenshotSeries::~PlanningScreenshotSeries() = default;

void
PlanningScreenshotSeries::Prepare(DataStorage * storage,
                                  const PlanningSceneParts & parts,
                                  const std::string & folder,
                                  const std::vector<std::string> & proposalNames,
                                  const PlanningScreenshots::Options & options)
{
  // Both limits are inclusive: 16 x 16 and 8192 x 8192 pass, while 15 or 8193 on either axis
  // throws.
  if (options.width < 16 || options.height < 16 || options.width > 8192 || options.height > 8192)
  {
    throw std::runtime_error("picture size " + std::to_string(options.width) + " x " + std::to_string(options.height) +
                             " is out of range (16 to 8192)");
  }
  if (options.magnification < 1 || options.magnification > 16)
  {
    throw std::runtime_error("magnification " + std::to_string(options.magnification) + " is out of range (1 to 16)");
  }
  // Every name is checked before anything is made, so one unknown name leaves the folder unmade.
  for (const auto & name : proposalNames)
  {
    if (!parts.FindProposal(name))
    {
      throw std::runtime_error("the scene holds no proposal named \"" + name + "\"");
    }
  }
  IOUtil::MakeDirectory(folder);

  // The pictures are drawn from nodes of their own that share the data:
  // mappers belong to nodes, and a mapper drawn in this renderer's OpenGL
  // context and in a view's would share graphics resources between contexts.
  m_Storage = DataStorage::New();
  // Maps each scene node to its copy, so that the scene parts, which point at scene nodes, can be
  // redirected to the copies below.
  std::map<const DataNode *, DataNode::Pointer> copies;
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    auto copy = DataNode::New();
    copy->SetData(node->GetData());
    // The copy's list starts empty, so concatenating with replacement gives the copy every
    // property of the scene node and the pictures look like the scene.
    copy->GetPropertyList()->ConcatenatePropertyList(node->GetPropertyList(), true);
    m_Storage->Add(copy);
    copies[node] = copy;
  }
  // A part whose node is not in the storage, a null part included, is passed on unchanged, because
  // find gives end() for it.
  auto copyOf = [&copies](const DataNode::Pointer & node) -> DataNode::Pointer
  {
    const auto found = copies.find(node.GetPointer());
    return found != copies.end() ? found->second : node;
  };

  m_Renderer = VtkPropRenderer::New("PlanningScreenshots", DataNode::Standard3D);
  m_Renderer->SetOffScreenRendering(true);
  m_Renderer->SetSize(options.width, options.height);
  m_Renderer->SetDataStorage(m_Storage);
  m_Writer = vtkSmartPointer<vtkPNGWriter>::New();

  m_Generator = ResectionScreenshotGenerator::New();
  m_Generator->SetRenderer(m_Renderer);
  m_Generator->SetWriter(m_Writer);
  m_Generator->SetTargetPath(folder);
  m_Generator->SetMagnificationFactor(options.magnification);
  // The patient is read from the original storage; PatientOf turns name and ID into one line each.
  m_Generator->SetCornerText(PlanningScreenshots::PatientOf(storage).GetText());
  m_Generator->SetLiverSurface(copyOf(parts.liverSurface));
  m_Generator->SetTumorSurface(copyOf(parts.tumorSurface));
  m_Generator->SetSafetyMarginSurface(copyOf(parts.marginSurface));
  m_Generator->SetArterialTree(copyOf(parts.arterialTree));
  m_Generator->SetVenousTree(copyOf(parts.venousTree));
  m_Generator->SetPortalVeinTree(copyOf(parts.portalVeinTree));
  m_Generator->SetBileDuctTree(copyOf(parts.bileDuctTree));

  // The anatomy is the group without a proposal's name.
  m_Groups.assign(options.anatomy ? 1 : 0, std::string());
  m_Groups.insert(m_Groups.end(), proposalNames.begin(), proposalNames.end());
  m_WrittenFiles.clear();
  // The largest size_t marks that no series is prepared yet, so the first WriteNext calls
  // PrepareDataObjects even for series 0.
  m_PreparedSeries = static_cast<std::size_t>(-1);
}

std::size_t
PlanningScreenshotSeries::GetNumberOfPictures() const
{
  // Before Prepare this is 0, which makes IsComplete true. Example: anatomy on, two proposals and
  // six views give 3 x 6 = 18 pictures.
  return m_Generator ? m_Groups.size() * ResectionScreenshotGenerator::GetViewNames().size() : 0;
}

std::string
PlanningScreenshotSeries::WriteNext()
{
  if (!m_Generator)
  {
    throw std::logic_error("the screenshot series was not prepared");
  }
  if (this->IsComplete())
  {
    throw std::logic_error("the screenshot series is complete");
  }
  // The written count is the position in the whole series: with six views, index 7 falls in series
  // 1 (the first proposal when anatomy is on) at view 7 % 6 = 1.
  const std::size_t views = ResectionScreenshotGenerator::GetViewNames().size();
  const std::size_t index = m_WrittenFiles.size();
  const std::size_t series = index / views;
  const std::string & group = m_Groups[series];
  if (series != m_PreparedSeries)
  {
    // Each series shows its own nodes: the anatomy, or one proposal's parts.
    m_Generator->PrepareDataObjects(group);
    m_PreparedSeries = series;
  }
  const std::string word = group.empty() ? std::string("anatomy") : PlanningScreenshots::FileWordOf(group);
  const std::string file = m_Generator->TakeScreenshot(word, index % views);
  // The file is recorded only after TakeScreenshot returns, so if it throws the count stays put
  // and the next call retries the same view.
  m_WrittenFiles.push_back(file);
  return file;
}
} // namespace vemo

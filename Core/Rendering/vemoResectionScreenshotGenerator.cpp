/*
 * Draws a liver scene from each standard camera direction and writes every picture to its own
 * file. The setters only store parts: the renderer, with the data storage it has at that moment,
 * the writer, the folder, the colours, the corner text and the scene nodes. A generate call first
 * sets per-renderer visibility and opacity on every node of the storage, then walks the views in
 * order. For each view, TakeScreenshot fits the camera to the liver, renders, and connects a
 * capture or tiling filter to the writer. WriteOne then writes the file under a temporary name.
 * m_WrittenFiles collects the names of the current series.
 */
#include "vemoResectionScreenshotGenerator.h"

#include <algorithm>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkErrorCode.h>
#include <vtkImageWriter.h>
#include <vtkJPEGWriter.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderLargeImage.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkWindowToImageFilter.h>

#include "vemoAtomicOutput.h"
#include "vemoCameraController.h"
#include "vemoGroupTagProperty.h"
#include "vemoRenderingManager.h"

namespace vemo
{
const std::vector<std::string> &
ResectionScreenshotGenerator::GetViewNames()
{
  // Built once, on first use, from the same Anterior-to-Caudal range that TakeScreenshots walks,
  // so an index into this list matches a view index.
  static const std::vector<std::string> names = []
  {
    std::vector<std::string> result;
    for (int view = CameraController::Anterior; view <= CameraController::Caudal; ++view)
    {
      result.emplace_back(CameraController::GetStandardViewName(static_cast<CameraController::StandardView>(view)));
    }
    return result;
  }();
  return names;
}

void
ResectionScreenshotGenerator::SetRenderer(BaseRenderer * renderer)
{
  m_Renderer = renderer;
  // The storage is read here and only here. A storage given to the renderer later is not seen
  // until SetRenderer is called again.
  m_DataStorage = renderer ? renderer->GetDataStorage() : nullptr;
  this->Modified();
}

void
ResectionScreenshotGenerator::SetWriter(vtkImageWriter * writer)
{
  m_Writer = writer;
  this->Modified();
}

void
ResectionScreenshotGenerator::SetTargetPath(const std::string & path)
{
  m_TargetPath = path;
  this->Modified();
}

void
ResectionScreenshotGenerator::SetBackgroundColor(const ColorType & color)
{
  m_BackgroundColor = color;
  this->Modified();
}

void
ResectionScreenshotGenerator::SetCornerText(const std::string & text)
{
  m_CornerText = text;
  this->Modified();
}

void
ResectionScreenshotGenerator::SetNode(DataNode::Pointer & member, DataNode * node)
{
  member = node;
  this->Modified();
}

void
ResectionScreenshotGenerator::SetLiverSurface(DataNode * node)
{
  this->SetNode(m_LiverSurface, node);
}

void
ResectionScreenshotGenerator::SetTumorSurface(DataNode * node)
{
  this->SetNode(m_TumorSurface, node);
}

void
ResectionScreenshotGenerator::SetSafetyMarginSurface(DataNode * node)
{
  this->SetNode(m_SafetyMarginSurface, node);
}

void
ResectionScreenshotGenerator::SetArterialTree(DataNode * node)
{
  this->SetNode(m_ArterialTree, node);
}

void
ResectionScreenshotGenerator::SetVenousTree(DataNode * node)
{
  this->SetNode(m_VenousTree, node);
}

void
ResectionScreenshotGenerator::SetBileDuctTree(DataNode * node)
{
  this->SetNode(m_BileDuctTree, node);
}

void
ResectionScreenshotGenerator::SetPortalVeinTree(DataNode * node)
{
  this->SetNode(m_PortalVeinTree, node);
}

void
ResectionScreenshotGenerator::GenerateAnatomicalScreenshots()
{
  if (m_Writer && m_Renderer)
  {
    this->PrepareDataObjects("");
    this->TakeScreenshots("anatomy");
  }
}

void
ResectionScreenshotGenerator::GenerateResectionProposalScreenshots(const std::string & groupName,
                                                                   const std::string & fileWord)
{
  if (m_Writer && m_Renderer)
  {
    this->PrepareDataObjects(groupName);
    this->TakeScreenshots(fileWord);
  }
}

void
ResectionScreenshotGenerator::PrepareDataObjects(const std::string & groupName)
{
  if (!m_DataStorage)
  {
    return;
  }
  const BaseRenderer * renderer = m_Renderer;
  const auto all = m_DataStorage->GetAll();
  for (const auto & node : *all)
  {
    // Visibility is set for this renderer alone, so the same nodes keep their display in other
    // windows.
    node->SetVisibility(false, renderer);
  }
  const std::pair<DataNode *, double> surfaces[] = { { m_LiverSurface, m_LiverOpacity },
                                                     { m_TumorSurface, m_TumorOpacity },
                                                     { m_SafetyMarginSurface, m_SafetyMarginOpacity } };
  for (const auto & [node, opacity] : surfaces)
  {
    if (node)
    {
      node->SetVisibility(true, renderer);
      node->SetOpacity(static_cast<float>(opacity), renderer);
    }
  }
  // The trees are shown without an opacity of their own, so they keep whatever opacity they
  // already have in this renderer.
  for (DataNode * tree : { m_ArterialTree.GetPointer(),
                           m_VenousTree.GetPointer(),
                           m_BileDuctTree.GetPointer(),
                           m_PortalVeinTree.GetPointer() })
  {
    if (tree)
    {
      tree->SetVisibility(true, renderer);
    }
  }
  // A proposal series shows the nodes tagged with the group on top of the anatomy, but without the
  // liver. Tagged nodes keep their own opacity.
  if (!groupName.empty())
  {
    if (m_LiverSurface)
    {
      m_LiverSurface->SetVisibility(false, renderer);
    }
    for (const auto & node : *all)
    {
      // Only the property's type counts, not its value. A node with a property of that name but
      // another type stays hidden.
      if (dynamic_cast<const GroupTagProperty *>(node->GetProperty(groupName)) != nullptr)
      {
        node->SetVisibility(true, renderer);
      }
    }
  }
}

std::vector<std::string>
ResectionScreenshotGenerator::TakeScreenshots(const std::string & fileWord)
{
  std::vector<std::string> written;
  for (int view = CameraController::Anterior; view <= CameraController::Caudal; ++view)
  {
    written.push_back(this->TakeScreenshot(fileWord, view - CameraController::Anterior));
  }
  // Replaces the list filled view by view in WriteOne with the same names in order, so the list
  // holds this series alone.
  m_WrittenFiles = written;
  return m_WrittenFiles;
}

std::string
ResectionScreenshotGenerator::TakeScreenshot(const std::string & fileWord, std::size_t viewIndex)
{
  // Each single view starts a fresh list. That way GetWrittenFiles after TakeScreenshot names just
  // that one file.
  m_WrittenFiles.clear();
  if (!m_Renderer || !m_Writer)
  {
    vemoExceptionMacro(<< "screenshots need a renderer and a writer");
  }
  if (m_TargetPath.empty())
  {
    vemoExceptionMacro(<< "no target path for the screenshots");
  }
  if (!m_LiverSurface || !m_LiverSurface->GetData())
  {
    vemoExceptionMacro(<< "no liver surface: the views are fitted to the liver");
  }
  if (viewIndex >= GetViewNames().size())
  {
    vemoExceptionMacro(<< "there is no view " << viewIndex);
  }
  const TimeGeometry * liverGeometry = m_LiverSurface->GetData()->GetTimeGeometry();
  // Checked before any drawing, because a factor of 0 would reach both the tiling filter and the
  // font size.
  if (m_MagnificationFactor == 0)
  {
    vemoExceptionMacro(<< "the magnification factor must be at least 1");
  }

  vtkRenderer * vtk = m_Renderer->GetVtkRenderer();
  vtkRenderWindow * window = m_Renderer->GetRenderWindow();
  vtk->SetBackground(m_BackgroundColor[0], m_BackgroundColor[1], m_BackgroundColor[2]);
  // The camera is reset first, then InitializeView fits the view to the liver's geometry. That is
  // why the liver surface is required even for a proposal series, where it is hidden.
  vtk->ResetCamera();
  auto * manager = RenderingManager::GetInstance();
  if (!manager->InitializeView(window, liverGeometry))
  {
    vemoExceptionMacro(<< "the liver surface is empty: nothing to fit the views to");
  }
  // Magnified pictures are rendered again tile by tile; an unmagnified one is
  // read from the window just drawn, which saves a second rendering per view.
  vtkSmartPointer<vtkAlgorithm> source;
  if (m_MagnificationFactor > 1)
  {
    vtkNew<vtkRenderLargeImage> large;
    large->SetInput(vtk);
    large->SetMagnification(static_cast<int>(m_MagnificationFactor));
    source = large;
  }
  else
  {
    // Reads the back buffer as it is, with no new render. The ForceImmediateUpdate below has
    // already drawn this view there.
    vtkNew<vtkWindowToImageFilter> capture;
    capture->SetInput(window);
    capture->SetInputBufferTypeToRGB();
    capture->ReadFrontBufferOff();
    capture->ShouldRerenderOff();
    source = capture;
  }
  m_Writer->SetInputConnection(source->GetOutputPort());

  // The corner text, a 36th of the window's height tall (16 pixels at 800 x
  // 600), on a mostly opaque box of the background colour so that it stays
  // readable where the scene reaches the corner. Tiles of a magnified picture
  // move the text but keep its size in pixels, so the size is magnified here.
  vtkNew<vtkTextActor> corner;
  if (!m_CornerText.empty())
  {
    const int * size = window->GetSize();
    // Example: a window 600 pixels high gives 600 / 36 = 16 points and a margin of 8. Very small
    // or very large windows are held to between 8 and 48 points.
    const int fontSize = std::clamp(size[1] / 36, 8, 48);
    const int margin = std::max(2, fontSize / 2);
    corner->SetInput(m_CornerText.c_str());
    vtkTextProperty * text = corner->GetTextProperty();
    text->SetFontFamilyToArial();
    // At magnification 3, a 16-point font is set to 48 so the text keeps its share of the larger
    // picture.
    text->SetFontSize(fontSize * static_cast<int>(m_MagnificationFactor));
    text->SetJustificationToLeft();
    text->SetVerticalJustificationToTop();
    // Rec. 709 luminance picks the letter colour: for white, (1, 1, 1), the sum is 1.0, which is
    // at least 0.5, so the letters are black.
    const double luminance =
      0.2126 * m_BackgroundColor[0] + 0.7152 * m_BackgroundColor[1] + 0.0722 * m_BackgroundColor[2];
    const double letters = luminance >= 0.5 ? 0.0 : 1.0;
    text->SetColor(letters, letters, letters);
    text->SetBackgroundColor(m_BackgroundColor[0], m_BackgroundColor[1], m_BackgroundColor[2]);
    text->SetBackgroundOpacity(0.7);
    // Display y counts upward from the bottom, so height minus margin, with top justification,
    // hangs the text just below the top edge.
    corner->SetDisplayPosition(margin, size[1] - margin);
    vtk->AddViewProp(corner);
  }

  std::string fileName = m_TargetPath;
  // The target path is known to be non-empty here, so back() is defined.
  if (fileName.back() != '/')
  {
    fileName += "/";
  }
  // Turns the index back into the enum value. Index 0 is Anterior, and the loop in TakeScreenshots
  // passes view minus Anterior.
  const auto standard = static_cast<CameraController::StandardView>(CameraController::Anterior + viewIndex);
  fileName += fileWord + "_" + CameraController::GetStandardViewName(standard);
  if (vtkPNGWriter::SafeDownCast(m_Writer))
  {
    fileName += ".png";
  }
  else if (vtkJPEGWriter::SafeDownCast(m_Writer))
  {
    fileName += ".jpg";
  }

  try
  {
    m_Renderer->GetCameraController()->SetStandardView(standard);
    manager->ForceImmediateUpdate(window);
    // The filter is marked modified because the window's pixels changed without the pipeline being
    // told. Otherwise the writer could reuse the previous view's image.
    source->Modified();
    this->WriteOne(fileName);
  }
  catch (...)
  {
    m_Writer->SetInputConnection(nullptr);
    vtk->RemoveViewProp(corner);
    throw;
  }
  m_Writer->SetInputConnection(nullptr);
  vtk->RemoveViewProp(corner);
  return fileName;
}

void
ResectionScreenshotGenerator::WriteOne(const std::string & fileName)
{
  // Raises the exception both for a VTK error caught below and for any failure AtomicOutput
  // reports, whatever its stage.
  const auto failure = [this, &fileName](const std::string & problem, AtomicOutput::Stage)
  { vemoExceptionMacro(<< "cannot write \"" << fileName << "\": " << problem); };
  AtomicOutput::WriteFile(
    fileName,
    [&](const std::string & temporaryPath)
    {
      // VTK reports a failed write as an error event; catching it keeps the
      // message for the exception instead of printing it.
      std::string vtkMessage;
      // The observer catches the error text of this one write and is removed right after, so other
      // writes are left alone.
      vtkNew<vtkCallbackCommand> onError;
      onError->SetClientData(&vtkMessage);
      onError->SetCallback(
        [](vtkObject *, unsigned long, void * clientData, void * callData)
        {
          if (callData != nullptr)
          {
            *static_cast<std::string *>(clientData) = static_cast<const char *>(callData);
          }
        });
      const unsigned long observer = m_Writer->AddObserver(vtkCommand::ErrorEvent, onError);
      m_Writer->SetFileName(temporaryPath.c_str());
      m_Writer->Write();
      m_Writer->RemoveObserver(observer);
      // After the temporary file is written, the writer's name is set to the final path.
      m_Writer->SetFileName(fileName.c_str());
      // Either an error code or a caught message counts as failure. The message is added to the
      // code's text.
      if (m_Writer->GetErrorCode() != vtkErrorCode::NoError || !vtkMessage.empty())
      {
        failure(vtkErrorCode::GetStringFromErrorCode(m_Writer->GetErrorCode()) + std::string(" ") + vtkMessage,
                AtomicOutput::Stage::Writing);
      }
    },
    failure);
  // Recorded only once WriteFile returns without throwing, so a failed file never appears in the
  // list.
  m_WrittenFiles.push_back(fileName);
}

void
ResectionScreenshotGenerator::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "TargetPath: " << m_TargetPath << "\n";
  os << indent << "MagnificationFactor: " << m_MagnificationFactor << "\n";
  os << indent << "Writer: " << (m_Writer ? m_Writer->GetClassName() : "(none)") << "\n";
  os << indent << "Renderer: " << (m_Renderer ? m_Renderer->GetName() : "(none)") << "\n";
  os << indent << "BackgroundColor: " << m_BackgroundColor[0] << " " << m_BackgroundColor[1] << " "
     << m_BackgroundColor[2] << "\n";
  os << indent << "LiverOpacity: " << m_LiverOpacity << "\n";
  os << indent << "TumorOpacity: " << m_TumorOpacity << "\n";
  os << indent << "SafetyMarginOpacity: " << m_SafetyMarginOpacity << "\n";
  os << indent << "CornerText: " << m_CornerText << "\n";
  os << indent << "LiverSurface: " << (m_LiverSurface ? "set" : "(none)") << "\n";
}
} // namespace vemo

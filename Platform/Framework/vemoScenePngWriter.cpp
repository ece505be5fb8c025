/*
 * Renders a framework renderer, or a temporary off-screen 3D renderer built for a data storage,
 * from a standard view. It then reads the back buffer into an RGB image. WritePng lets
 * AtomicOutput write a PNG to a temporary path and rename it. Errors from VTK or from the output
 * are thrown as itk exceptions that name the file.
 */
#include "vemoScenePngWriter.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include "vemoAtomicOutput.h"
#include "vemoDataStorage.h"
#include "vemoVtkPropRenderer.h"

namespace vemo
{
vtkSmartPointer<vtkImageData>
ScenePngWriter::RenderToImage(BaseRenderer * renderer, const Options & options)
{
  if (renderer == nullptr)
  {
    vemoGenericExceptionMacro(<< "ScenePngWriter: no renderer given");
  }
  if (options.width <= 0 || options.height <= 0)
  {
    vemoGenericExceptionMacro(<< "ScenePngWriter: invalid image size " << options.width << " x " << options.height);
  }
  // Size, background and camera are set on the caller's renderer and stay changed after the call.
  renderer->SetSize(options.width, options.height);
  renderer->GetVtkRenderer()->SetBackground(options.background.data());
  // SetStandardView returns false when there is nothing to fit the view to. The call throws before
  // anything is drawn.
  if (!renderer->GetCameraController()->SetStandardView(options.view))
  {
    vemoGenericExceptionMacro(<< "ScenePngWriter: nothing visible in renderer \"" << renderer->GetName()
                              << "\" to fit the " << CameraController::GetStandardViewName(options.view) << " view to");
  }
  renderer->Render();

  vtkNew<vtkWindowToImageFilter> capture;
  capture->SetInput(renderer->GetRenderWindow());
  capture->SetInputBufferTypeToRGB();
  // The capture reads the back buffer that Render just filled and does not draw again, so the
  // image is exactly the frame rendered above.
  capture->ReadFrontBufferOff();
  capture->ShouldRerenderOff();
  capture->Update();
  // The smart pointer keeps the image alive after the capture filter is destroyed at the end of
  // the function.
  vtkSmartPointer<vtkImageData> image = capture->GetOutput();
  return image;
}

vtkSmartPointer<vtkImageData>
ScenePngWriter::RenderToImage(DataStorage * storage, const Options & options)
{
  // The renderer is made off-screen before it gets the storage and lives only for this call. The
  // returned image does not depend on it.
  auto renderer = VtkPropRenderer::New("ScenePngWriter", DataNode::Standard3D);
  renderer->SetOffScreenRendering(true);
  renderer->SetDataStorage(storage);
  return RenderToImage(renderer, options);
}

void
ScenePngWriter::Write(BaseRenderer * renderer, const std::string & fileName, const Options & options)
{
  WritePng(RenderToImage(renderer, options), fileName);
}

void
ScenePngWriter::Write(DataStorage * storage, const std::string & fileName, const Options & options)
{
  WritePng(RenderToImage(storage, options), fileName);
}

void
ScenePngWriter::WritePng(vtkImageData * image, const std::string & fileName)
{
  if (image == nullptr)
  {
    vemoGenericExceptionMacro(<< "ScenePngWriter: no image to write to \"" << fileName << "\"");
  }
  if (fileName.empty())
  {
    vemoGenericExceptionMacro(<< "ScenePngWriter: empty file name");
  }
  // Written beside the target and renamed when complete. VTK's PNG writer
  // reports every failure to open or write as "out of disk space"; the
  // output's own check gives the real reason for an unwritable folder.
  AtomicOutput::WriteFile(
    fileName,
    [&](const std::string & temporaryPath)
    {
      // VTK reports a failed write as an error event; catching it keeps the
      // message for the exception instead of printing it.
      std::string vtkMessage;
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
      vtkNew<vtkPNGWriter> writer;
      writer->AddObserver(vtkCommand::ErrorEvent, onError);
      writer->SetInputData(image);
      writer->SetFileName(temporaryPath.c_str());
      writer->Write();
      // Either sign counts as a failure: a set error code, or an error event that left its text in
      // vtkMessage.
      if (writer->GetErrorCode() != vtkErrorCode::NoError || !vtkMessage.empty())
      {
        vemoGenericExceptionMacro(<< "ScenePngWriter: cannot write \"" << fileName << "\": "
                                  << vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode()) << " " << vtkMessage);
      }
    },
    [&fileName](const std::string & problem, AtomicOutput::Stage)
    { vemoGenericExceptionMacro(<< "ScenePngWriter: cannot write \"" << fileName << "\": " << problem); });
}
} // namespace vemo

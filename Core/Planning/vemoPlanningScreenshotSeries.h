#ifndef vemoPlanningScreenshotSeries_h
#define vemoPlanningScreenshotSeries_h

#include <string>
#include <vector>

#include <itkObject.h>
#include "vemoMacros.h"
#include <vtkSmartPointer.h>

#include "vemoPlanningSceneParts.h"
#include "vemoPlanningScreenshots.h"
#include "vemoVtkPropRenderer.h"

class vtkPNGWriter;

namespace vemo
{
class ResectionScreenshotGenerator;

/** The screenshot series of a planning scene, drawn one picture per call, so
 * that a host with a window can draw it on its GUI thread (the thread that
 * owns the OpenGL contexts) between events and stop it half way.
 *
 * Takes, in Prepare(), the storage, its parts (PlanningSceneParts), a folder
 * and the names of the proposals whose series are wanted, with the picture
 * options of PlanningScreenshots. Gives, per WriteNext(), one PNG file: the
 * anatomical series ("anatomy_VIEW.png") first, then per proposal its series
 * ("WORD_VIEW.png"), in the order of the views; GetWrittenFiles() lists the
 * files so far. Draws off screen in a renderer of its own, white background,
 * from nodes of its own that share the scene's data and properties, so that
 * nothing drawn for the pictures is shared with the views of a window (their
 * mappers hold graphics resources of another OpenGL context). The patient of
 * the storage is written in the upper-left corner, as PlanningScreenshots does.
 *
 * Refuses in Prepare() (std::runtime_error, before the folder is made when
 * missing) an unknown proposal name and a size or magnification out of
 * range; WriteNext() passes the generator's errors (itk::ExceptionObject)
 * and refuses to go past the last picture. Thread: the one that draws
 * (with a window, the GUI thread). */
class PlanningScreenshotSeries : public itk::Object
{
public:
  vemoClassMacro(PlanningScreenshotSeries, itk::Object);
  vemoNewMacro(Self);

  void
  Prepare(DataStorage * storage,
          const PlanningSceneParts & parts,
          const std::string & folder,
          const std::vector<std::string> & proposalNames,
          const PlanningScreenshots::Options & options);

  /** Pictures of the whole series (six views per series). */
  std::size_t
  GetNumberOfPictures() const;
  std::size_t
  GetNumberWritten() const
  {
    return m_WrittenFiles.size();
  }
  bool
  IsComplete() const
  {
    return this->GetNumberWritten() >= this->GetNumberOfPictures();
  }

  /** Draws and writes the next picture; returns its file. */
  std::string
  WriteNext();

  const std::vector<std::string> &
  GetWrittenFiles() const
  {
    return m_WrittenFiles;
  }

protected:
  PlanningScreenshotSeries();
  ~PlanningScreenshotSeries() override;

private:
  /** Nodes of its own sharing the scene's data (see Prepare). */
  DataStorage::Pointer m_Storage;
  VtkPropRenderer::Pointer m_Renderer;
  vtkSmartPointer<vtkPNGWriter> m_Writer;
  itk::SmartPointer<ResectionScreenshotGenerator> m_Generator;
  /** The group of each series: "" for the anatomy, then the proposal names. */
  std::vector<std::string> m_Groups;
  std::vector<std::string> m_WrittenFiles;
  std::size_t m_PreparedSeries = static_cast<std::size_t>(-1);
};
} // namespace vemo

#endif

#ifndef vemoResectionScreenshotGenerator_h
#define vemoResectionScreenshotGenerator_h

#include <array>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "vemoBaseRenderer.h"
#include "vemoDataNode.h"

#include <vtkImageWriter.h>

namespace vemo
{
/** Writes the six anatomical views of a liver planning scene to image files.
 *
 * Takes a framework renderer (its render window is the one captured, its
 * data storage the scene), a VTK image writer, a target folder and the nodes
 * of the scene that belong in the picture: liver, tumour and safety margin
 * surfaces and the vessel trees. Gives one file per view, taken in the order
 * anterior, posterior, sinister, dexter, cranial, caudal and named
 * TARGET/WORD_VIEW plus ".png" for a PNG writer, ".jpg" for a JPEG writer and
 * no extension for other writers (WORD is "anatomy" for the anatomical
 * series). A view is drawn once and read from the window; with a
 * magnification factor above 1 it is rendered again in tiles, so that the
 * picture may be larger than the window. The background colour is applied.
 *
 * A corner text (the patient, set by the host) is drawn in the upper-left
 * corner of every picture, in dark letters on a light background and light
 * letters on a dark one; an empty text draws nothing.
 *
 * Only the chosen nodes are shown, through properties of this renderer alone
 * ("visible", "opacity"): other windows keep their display; the settings stay
 * after a run. The proposal series hides the liver and shows every node
 * tagged (GroupTagProperty) with the proposal's group name.
 *
 * Without a writer or renderer the generate operations do nothing. Refuses
 * with itk::ExceptionObject an empty target path and a missing liver surface
 * (node or data), before anything is written; a file that cannot be written
 * also throws. Each file is written under a temporary name and renamed when
 * complete. GUI thread only. */
class ResectionScreenshotGenerator : public itk::Object
{
public:
  vemoClassMacro(ResectionScreenshotGenerator, itk::Object);
  vemoNewMacro(Self);

  using ColorType = std::array<float, 3>;

  /** The view directions, in the order taken; also the words of the file names. */
  static const std::vector<std::string> &
  GetViewNames();

  /** The renderer to capture; takes its data storage too (none for null). */
  void
  SetRenderer(BaseRenderer * renderer);
  BaseRenderer *
  GetRenderer() const
  {
    return m_Renderer;
  }
  void
  SetWriter(vtkImageWriter * writer);
  vtkImageWriter *
  GetWriter() const
  {
    return m_Writer;
  }
  void
  SetTargetPath(const std::string & path);
  void
  SetTargetPath(const char * path)
  {
    this->SetTargetPath(std::string(path ? path : ""));
  }
  itkGetStringMacro(TargetPath);
  itkSetMacro(MagnificationFactor, unsigned int);
  itkGetConstMacro(MagnificationFactor, unsigned int);
  /** RGB from 0 to 1, applied to the renderer when screenshots are taken (default white). */
  void
  SetBackgroundColor(const ColorType & color);
  const ColorType &
  GetBackgroundColor() const
  {
    return m_BackgroundColor;
  }

  /** The text drawn in the upper-left corner of every picture (UTF-8; one
   * line); empty (the default) for none. */
  void
  SetCornerText(const std::string & text);
  const std::string &
  GetCornerText() const
  {
    return m_CornerText;
  }

  void
  SetLiverSurface(DataNode * node);
  void
  SetTumorSurface(DataNode * node);
  void
  SetSafetyMarginSurface(DataNode * node);
  void
  SetArterialTree(DataNode * node);
  void
  SetVenousTree(DataNode * node);
  void
  SetBileDuctTree(DataNode * node);
  /** The liver's portal venous tree, shown like the other trees. */
  void
  SetPortalVeinTree(DataNode * node);
  itkSetMacro(LiverOpacity, double);
  itkGetConstMacro(LiverOpacity, double);
  itkSetMacro(TumorOpacity, double);
  itkGetConstMacro(TumorOpacity, double);
  itkSetMacro(SafetyMarginOpacity, double);
  itkGetConstMacro(SafetyMarginOpacity, double);

  /** PrepareDataObjects("") then TakeScreenshots("anatomy"), when a writer
   * and a renderer are set. */
  void
  GenerateAnatomicalScreenshots();
  /** PrepareDataObjects(groupName) then TakeScreenshots(fileWord), when a
   * writer and a renderer are set. */
  void
  GenerateResectionProposalScreenshots(const std::string & groupName, const std::string & fileWord);

  /** Shows the chosen nodes in this renderer and hides all others; with a
   * group name, hides the liver and shows the nodes of that group. */
  virtual void
  PrepareDataObjects(const std::string & groupName);
  /** Renders and writes the six views with the file word; returns the files
   * written, in order. */
  virtual std::vector<std::string>
  TakeScreenshots(const std::string & fileWord);
  /** Renders and writes one view (its index in GetViewNames()) with the file
   * word; returns the file written. A series can so be drawn one view at a
   * time, between events of the thread that owns the drawing. */
  std::string
  TakeScreenshot(const std::string & fileWord, std::size_t viewIndex);

  /** The files of the last TakeScreenshots, in order. */
  const std::vector<std::string> &
  GetWrittenFiles() const
  {
    return m_WrittenFiles;
  }

protected:
  ResectionScreenshotGenerator() = default;
  ~ResectionScreenshotGenerator() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  void
  SetNode(DataNode::Pointer & member, DataNode * node);
  void
  WriteOne(const std::string & fileName);

  unsigned int m_MagnificationFactor = 1;
  vtkSmartPointer<vtkImageWriter> m_Writer;
  BaseRenderer::Pointer m_Renderer;
  ColorType m_BackgroundColor{ { 1.0f, 1.0f, 1.0f } };
  DataNode::Pointer m_LiverSurface;
  DataNode::Pointer m_TumorSurface;
  DataNode::Pointer m_SafetyMarginSurface;
  DataNode::Pointer m_ArterialTree;
  DataNode::Pointer m_VenousTree;
  DataNode::Pointer m_BileDuctTree;
  DataNode::Pointer m_PortalVeinTree;
  std::string m_TargetPath;
  std::string m_CornerText;
  double m_LiverOpacity = 0.5;
  double m_TumorOpacity = 1.0;
  double m_SafetyMarginOpacity = 0.4;
  DataStorage::Pointer m_DataStorage;
  std::vector<std::string> m_WrittenFiles;
};
} // namespace vemo

#endif

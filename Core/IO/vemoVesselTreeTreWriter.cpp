/*
 * Turns time step 0's vessel tree into a group of ITK tube spatial objects, writes it with ITK's
 * spatial-object writer under a temporary name, then reads it back with VesselTreeTreReader to
 * check it. While the tubes are built, every sample is counted in points. The written file is
 * accepted only if the reader finds the same number; otherwise the write callback throws.
 * GenerateData sets success to false first and to true only after the write, so a missing tree or
 * any exception leaves it false.
 */
#include "vemoVesselTreeTreWriter.h"

#include <cmath>
#include <unordered_map>

#include <itkGroupSpatialObject.h>
#include <itkSpatialObjectWriter.h>
#include <itkTubeSpatialObject.h>

#include "vemoExceptionText.h"
#include "vemoStandardStreamCapture.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeTreReader.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
/** The number of points of the tree in a written tube file; 0 when the file
 * cannot be read (a short file fails the reader's checks). */
std::size_t
CountPoints(const std::string & path)
{
  // Any reader refusal, including one caused by a truncated file, is caught and reported as 0
  // points, which never matches a tree that has points.
  try
  {
    auto reader = VesselTreeTreReader::New();
    reader->SetFileName(path);
    reader->Update();
    std::size_t points = 0;
    // Sums the samples of every vessel of time step 0; the parent argument is not needed for
    // counting.
    VesselTreeTools::ForEachVessel(reader->GetOutput()->GetVesselTreeData(0),
                                   [&points](const Vessel & vessel, const Vessel *)
                                   { points += static_cast<std::size_t>(vessel.getSize()); });
    return points;
  }
  catch (const itk::ExceptionObject &)
  {
    return 0;
  }
}
} // namespace

std::string
VesselTreeTreWriter::GetDefaultFilename()
{
  return "VesselTree.tre";
}

std::string
VesselTreeTreWriter::GetFileDialogPattern()
{
  return "MetaIO tube tree (*.tre)";
}

std::string
VesselTreeTreWriter::GetDefaultExtension()
{
  return ".tre";
}

std::vector<std::string>
VesselTreeTreWriter::GetPossibleFileExtensions()
{
  return { ".tre" };
}

void
VesselTreeTreWriter::GenerateData()
{
  this->SetSuccess(false);
  const VesselTreeHandle tree = this->GetTreeToWrite();
  if (!tree)
  {
    return;
  }
  const std::string & fileName = this->GetFileName();

  using TubeType = itk::TubeSpatialObject<3>;
  auto group = itk::GroupSpatialObject<3>::New();
  // Maps each visited vessel to its tube so that later children can be attached to it. A root
  // vessel, or a child whose parent has not been visited yet, goes straight into the group as a
  // root tube.
  std::unordered_map<const Vessel *, TubeType::Pointer> tubeOf;
  // IDs count up from 0 in visiting order; points counts every sample written, for the read-back
  // check after writing.
  int nextId = 0;
  std::size_t points = 0;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel * parent)
                                 {
                                   auto tube = TubeType::New();
                                   tube->SetId(nextId++);
                                   for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
                                   {
                                     TubeType::TubePointType point;
                                     point.SetPositionInObjectSpace(it->x, it->y, it->z);
                                     // The radius is half the absolute diameter, so a diameter of
                                     // -3 gives a radius of 1.5.
                                     point.SetRadiusInObjectSpace(std::fabs(it->diameter) / 2.0);
                                     tube->AddPoint(point);
                                     ++points;
                                   }
                                   const auto parentTube = parent ? tubeOf.find(parent) : tubeOf.end();
                                   if (parentTube != tubeOf.end())
                                   {
                                     parentTube->second->AddChild(tube);
                                   }
                                   else
                                   {
                                     group->AddChild(tube);
                                   }
                                   tubeOf[&vessel] = tube;
                                 });
  group->Update();

  this->WriteAtomically(fileName,
                        CannotWrite("vessel tree", fileName),
                        [&](const std::string & temporaryPath)
                        {
                          try
                          {
                            const StandardStreamCapture capture("MetaIO tube writer");
                            auto writer = itk::SpatialObjectWriter<3>::New();
                            writer->SetInput(group);
                            writer->SetFileName(temporaryPath);
                            writer->Update();
                          }
                          catch (const itk::ExceptionObject & e)
                          {
                            // ITK write failures are rethrown with the file name and ITK's
                            // message.
                            vemoExceptionMacro(<< "cannot write vessel tree \"" << fileName
                                               << "\": " << ExceptionText(e));
                          }
                          // ITK's MetaIO writer does not check its stream: on a full
                          // disk it leaves a short file without an error. The file is
                          // read back and must hold every point.
                          if (CountPoints(temporaryPath) != points)
                          {
                            vemoExceptionMacro(<< "cannot write vessel tree \"" << fileName
                                               << "\": the written file is incomplete (is the disk full?)");
                          }
                        });
  this->SetSuccess(true);
}
} // namespace vemo

/*
 * Turns time step 0 of a vessel tree into one VTK poly data object and writes it as binary XML.
 * One visit over the tree checks each vessel and appends its samples as points, one polyline cell
 * with its properties as cell values, and its reduced elements to flat field arrays. A refusal
 * found during the visit stops the appending, and the write ends with an exception before VTK is
 * called. The XML is built in memory, and only a complete result reaches the target file, through
 * WriteAtomically.
 */
#include "vemoVesselTreeVtpWriter.h"

#include <unordered_set>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedIntArray.h>
#include <vtkXMLPolyDataWriter.h>

#include "vemoAtomicOutput.h"
#include "vemoVesselTreeTools.h"
#include "vemoVtkErrorCatcher.h"

namespace vemo
{
std::string
VesselTreeVtpWriter::GetDefaultFilename()
{
  return "VesselTree.vtp";
}

std::string
VesselTreeVtpWriter::GetFileDialogPattern()
{
  return "Vessel tree poly data (*.vtp)";
}

std::string
VesselTreeVtpWriter::GetDefaultExtension()
{
  return ".vtp";
}

std::vector<std::string>
VesselTreeVtpWriter::GetPossibleFileExtensions()
{
  return { ".vtp" };
}

void
VesselTreeVtpWriter::GenerateData()
{
  // Success stays false on every early return and exception; only the last line sets it.
  this->SetSuccess(false);
  const VesselTreeHandle tree = this->GetTreeToWrite();
  if (!tree)
  {
    return;
  }
  const std::string & fileName = this->GetFileName();

  vtkNew<vtkPoints> points;
  // Float points match the float "diameters" and the float reduced elements.
  points->SetDataTypeToFloat();
  vtkNew<vtkCellArray> lines;
  auto makeFloat = [](const char * name, int components = 1)
  {
    vtkNew<vtkFloatArray> a;
    a->SetName(name);
    a->SetNumberOfComponents(components);
    return a;
  };
  auto makeInt = [](const char * name)
  {
    vtkNew<vtkIntArray> a;
    a->SetName(name);
    return a;
  };
  auto makeUInt = [](const char * name)
  {
    vtkNew<vtkUnsignedIntArray> a;
    a->SetName(name);
    return a;
  };
  auto diameters = makeFloat("diameters");
  auto pointIds = makeInt("vesselIds");
  auto tags = makeUInt("tags");
  // This has the same name as pointIds, but one goes to point data and the other to cell data, so
  // the two arrays do not collide.
  auto cellIds = makeInt("vesselIds");
  auto parentIds = makeInt("parentIds");
  auto types = makeInt("bloodVesselType");
  auto segments = makeInt("segment");
  auto statuses = makeInt("resectionStatus");
  auto visible = makeInt("visible");
  auto active = makeInt("active");
  auto reducedCounts = makeInt("reducedElementCounts");
  // Each tuple is x, y, z and diameter of one reduced element.
  auto reduced = makeFloat("reducedElements", 4);
  auto reducedTags = makeUInt("reducedElementTags");

  std::unordered_set<int> ids;
  // Only the first refusal is kept: later checks test for an empty string, and later vessels are
  // skipped, so the message names the first bad vessel in visiting order.
  std::string refusal;
  VesselTreeTools::ForEachVessel(
    tree,
    [&](const Vessel & vessel, const Vessel * parent)
    {
      const int id = vessel.getId();
      if (refusal.empty() && id == -1)
      {
        refusal = "vessel id -1 is the root's parent mark in this format";
      }
      // insert() reports false for an id already seen, which catches a duplicate anywhere in the
      // tree, not only among siblings.
      if (refusal.empty() && !ids.insert(id).second)
      {
        refusal = "vessel id " + std::to_string(id) + " appears twice";
      }
      if (refusal.empty() && vessel.getSize() == 0)
      {
        // VTK cannot store a line without points (its cell map breaks on it).
        refusal = "vessel " + std::to_string(id) + " has no sample, and a vessel in this format needs at least one";
      }
      if (!refusal.empty())
      {
        return;
      }
      // The index of this vessel's first point. The cell's point ids are counted from it, because
      // every vessel's points are appended in one run.
      const vtkIdType first = points->GetNumberOfPoints();
      for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
      {
        points->InsertNextPoint(it->x, it->y, it->z);
        diameters->InsertNextValue(it->diameter);
        pointIds->InsertNextValue(id);
        tags->InsertNextValue(it->tag);
      }
      // For example, first = 10 with three samples gives count 3 and the cell 10, 11, 12; with one
      // sample, count 1 gives the two-point cell 10, 10.
      const vtkIdType count = points->GetNumberOfPoints() - first;
      // One sample: the point twice, a polyline VTK can draw; the reader knows it by the repeated point id.
      lines->InsertNextCell(count == 1 ? 2 : count);
      for (vtkIdType k = 0; k < count; ++k)
      {
        lines->InsertCellPoint(first + k);
      }
      if (count == 1)
      {
        lines->InsertCellPoint(first);
      }
      // One value per cell goes into each cell array, in cell order, so entry k of every cell
      // array describes polyline k.
      const auto & p = vessel.getProperties();
      cellIds->InsertNextValue(id);
      // A vessel visited without a parent gets -1, which is why a real vessel id of -1 is refused
      // above.
      parentIds->InsertNextValue(parent ? parent->getId() : -1);
      types->InsertNextValue(p.getBloodVesselType());
      segments->InsertNextValue(p.getSegment());
      statuses->InsertNextValue(p.getResectionStatus());
      visible->InsertNextValue(p.isVisible() ? 1 : 0);
      active->InsertNextValue(p.isActive() ? 1 : 0);
      // The per-cell count lets the flat field arrays be split again. For example, counts 2, 0, 3
      // mean tuples 0 and 1 belong to the first cell, none to the second, and tuples 2 to 4 to the
      // third.
      reducedCounts->InsertNextValue(static_cast<int>(vessel.getReducedEelementsSize()));
      for (auto it = vessel.reducedEelementsBegin(); it != vessel.reducedEelementsEnd(); ++it)
      {
        const float values[4] = { it->x, it->y, it->z, it->diameter };
        reduced->InsertNextTypedTuple(values);
        reducedTags->InsertNextValue(it->tag);
      }
    });
  if (!refusal.empty())
  {
    // This throws before any VTK writer exists, so nothing is written for a refused tree.
    vemoExceptionMacro(<< "cannot write vessel tree \"" << fileName << "\": " << refusal);
  }

  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  // Point arrays are attached only after the visit, so each one holds exactly one value per point.
  for (vtkDataArray * a : { static_cast<vtkDataArray *>(diameters),
                            static_cast<vtkDataArray *>(pointIds),
                            static_cast<vtkDataArray *>(tags) })
  {
    polyData->GetPointData()->AddArray(a);
  }
  for (vtkDataArray * a : { static_cast<vtkDataArray *>(cellIds),
                            static_cast<vtkDataArray *>(parentIds),
                            static_cast<vtkDataArray *>(types),
                            static_cast<vtkDataArray *>(segments),
                            static_cast<vtkDataArray *>(statuses),
                            static_cast<vtkDataArray *>(visible),
                            static_cast<vtkDataArray *>(active),
                            static_cast<vtkDataArray *>(reducedCounts) })
  {
    polyData->GetCellData()->AddArray(a);
  }
  // The reduced elements have their own length, unrelated to the number of points or cells, so
  // they go to field data.
  polyData->GetFieldData()->AddArray(reduced);
  polyData->GetFieldData()->AddArray(reducedTags);

  // Written into memory: VTK's XML writer crashes when its file fills up the
  // disk. The bytes go to a temporary name beside the target, renamed when
  // complete.
  VtkErrorCatcher errors;
  vtkNew<vtkXMLPolyDataWriter> writer;
  // Both the writer and its executive are observed, so errors raised by either one land in the
  // same catcher.
  errors.Observe(writer);
  errors.Observe(writer->GetExecutive());
  writer->WriteToOutputStringOn();
  writer->SetInputData(polyData);
  writer->SetDataModeToBinary();
  // Any one of three signals counts as failure: a return value other than 1, a caught VTK error,
  // or a nonzero error code.
  if (writer->Write() != 1 || errors.HasErrors() || writer->GetErrorCode() != vtkErrorCode::NoError)
  {
    vemoExceptionMacro(<< "cannot write vessel tree \"" << fileName << "\": "
                       << (errors.HasErrors() ? errors.GetMessages()
                                              : vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode())));
  }
  // The string returned by GetOutputString is passed to WriteAtomically together with a ready-made
  // error for a failed write.
  this->WriteAtomically(fileName, CannotWrite("vessel tree", fileName), writer->GetOutputString());
  this->SetSuccess(true);
}
} // namespace vemo

/*
 * Reads a VTK XML polydata file as one vessel tree at time step 0. Each polyline cell becomes a
 * vessel, in cell order. Its points give the samples, per-point arrays give diameters and optional
 * tags, and per-cell arrays give ids, parent ids and properties. Optional field data arrays hold
 * the reduced elements of all vessels back to back. TreeOf checks every array and index and throws
 * Refusal on the first fault; GenerateData turns that into the reader's exception with the file
 * name. CanReadFile claims only files that pass the size checks, load their information without
 * VTK errors and carry vesselIds and parentIds cell arrays.
 */
#include "vemoVesselTreeVtpReader.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArraySelection.h>
#include <vtkExecutive.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedIntArray.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoPolyDataFileReading.h"
#include "vemoVesselTreeTools.h"
#include "vemoVtkErrorCatcher.h"

namespace vemo
{
namespace
{
/** A reading failure; GenerateData turns it into the reader's exception. */
struct Refusal : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// Fetches a named array that must exist with type TArray and the given component count. When
// tuples is not negative, it must also have exactly that many tuples. A double "diameters" array,
// for instance, fails the downcast to vtkFloatArray and is refused as missing or of the wrong
// type.
template<typename TArray>
TArray *
RequireArray(vtkFieldData * data, const char * name, vtkIdType tuples, int components = 1)
{
  auto * array = TArray::SafeDownCast(data->GetAbstractArray(name));
  if (!array)
  {
    throw Refusal(std::string("array \"") + name + "\" is missing or has the wrong type");
  }
  if (array->GetNumberOfComponents() != components || (tuples >= 0 && array->GetNumberOfTuples() != tuples))
  {
    throw Refusal(std::string("array \"") + name + "\" has the wrong size");
  }
  return array;
}

VesselTreeHandle
TreeOf(vtkPolyData * polyData)
{
  // An empty file is refused, and so is any file whose cells are not all lines, since every cell
  // must be a vessel.
  const vtkIdType cells = polyData->GetNumberOfCells();
  if (cells == 0)
  {
    throw Refusal("the file holds no vessel");
  }
  if (cells != polyData->GetNumberOfLines())
  {
    throw Refusal("the file holds cells other than polylines");
  }
  const vtkIdType pointCount = polyData->GetNumberOfPoints();
  auto * cd = polyData->GetCellData();
  auto * pd = polyData->GetPointData();
  // Required arrays: diameters per point, and the six vessel fields per cell.
  auto * diameters = RequireArray<vtkFloatArray>(pd, "diameters", pointCount);
  auto * cellIds = RequireArray<vtkIntArray>(cd, "vesselIds", cells);
  auto * parentIds = RequireArray<vtkIntArray>(cd, "parentIds", cells);
  auto * types = RequireArray<vtkIntArray>(cd, "bloodVesselType", cells);
  auto * segments = RequireArray<vtkIntArray>(cd, "segment", cells);
  auto * statuses = RequireArray<vtkIntArray>(cd, "resectionStatus", cells);
  auto * visible = RequireArray<vtkIntArray>(cd, "visible", cells);
  // Optional arrays; when absent, tags read as 0 and active as false.
  auto * tags = vtkUnsignedIntArray::SafeDownCast(pd->GetAbstractArray("tags"));
  auto * active = vtkIntArray::SafeDownCast(cd->GetAbstractArray("active"));
  auto * reducedCounts = vtkIntArray::SafeDownCast(cd->GetAbstractArray("reducedElementCounts"));
  auto * reduced = vtkFloatArray::SafeDownCast(polyData->GetFieldData()->GetAbstractArray("reducedElements"));
  auto * reducedTags =
    vtkUnsignedIntArray::SafeDownCast(polyData->GetFieldData()->GetAbstractArray("reducedElementTags"));
  if (tags && (tags->GetNumberOfComponents() != 1 || tags->GetNumberOfTuples() != pointCount))
  {
    throw Refusal("array \"tags\" has the wrong size");
  }
  if (active && (active->GetNumberOfComponents() != 1 || active->GetNumberOfTuples() != cells))
  {
    throw Refusal("array \"active\" has the wrong size");
  }
  // The three reduced element arrays come together or not at all: a count per cell, 4-component
  // values, and one tag per value.
  if (reducedCounts || reduced || reducedTags)
  {
    if (!reducedCounts || !reduced || !reducedTags || reducedCounts->GetNumberOfComponents() != 1 ||
        reducedCounts->GetNumberOfTuples() != cells || reduced->GetNumberOfComponents() != 4 ||
        reducedTags->GetNumberOfComponents() != 1 || reducedTags->GetNumberOfTuples() != reduced->GetNumberOfTuples())
    {
      throw Refusal("the reduced element arrays are inconsistent");
    }
  }

  // vessels[i] is cell i; parents[i] is the index of its parent in vessels, or -1 for a root.
  std::vector<VesselHandle> vessels;
  std::vector<long> parents;
  std::unordered_map<int, std::size_t> indexOfId;
  vessels.reserve(cells);
  parents.reserve(cells);
  // Cursor into the reduced arrays, shared by all cells: with counts 2 and 3, cell 0 takes tuples
  // 0 and 1 and cell 1 takes tuples 2 to 4.
  vtkIdType reducedNext = 0;
  vtkNew<vtkIdList> ids;
  vtkCellArray * lines = polyData->GetLines();
  for (vtkIdType c = 0; c < cells; ++c)
  {
    lines->GetCellAtId(c, ids);
    VesselHandle vessel(new Vessel(cellIds->GetValue(c)));
    vtkIdType samples = ids->GetNumberOfIds();
    // A line with two equal point ids stands for a vessel with a single sample; any other line
    // keeps all its ids.
    if (samples == 2 && ids->GetId(0) == ids->GetId(1))
    {
      samples = 1; // one sample, written twice
    }
    for (vtkIdType k = 0; k < samples; ++k)
    {
      const vtkIdType id = ids->GetId(k);
      // Point ids are checked before GetPoint and the diameter lookup, both of which index by id.
      if (id < 0 || id >= pointCount)
      {
        throw Refusal("a cell refers to a point that does not exist");
      }
      double x[3];
      polyData->GetPoint(id, x);
      VesselElement element;
      // Coordinates are narrowed from double to float.
      element.x = static_cast<float>(x[0]);
      element.y = static_cast<float>(x[1]);
      element.z = static_cast<float>(x[2]);
      element.diameter = diameters->GetValue(id);
      if (!std::isfinite(element.diameter))
      {
        throw Refusal("sample " + std::to_string(id) + " has a non-finite diameter");
      }
      element.tag = tags ? tags->GetValue(id) : 0u;
      vessel->getElementsList().add(element);
    }
    auto & p = vessel->getProperties();
    p.setBloodVesselType(types->GetValue(c));
    p.setSegment(segments->GetValue(c));
    p.setResectionStatus(statuses->GetValue(c));
    p.setVisible(visible->GetValue(c) != 0);
    p.setActive(active && active->GetValue(c) != 0);
    if (reducedCounts)
    {
      const int count = reducedCounts->GetValue(c);
      // The bound subtracts the cursor from the tuple count instead of adding count and cursor.
      // With 5 tuples, cursor 3 and count 3, only 2 tuples remain and the file is refused.
      // Negative counts are refused too.
      if (count < 0 || count > reduced->GetNumberOfTuples() - reducedNext)
      {
        throw Refusal("the reduced element arrays are inconsistent");
      }
      for (int k = 0; k < count; ++k, ++reducedNext)
      {
        float values[4];
        reduced->GetTypedTuple(reducedNext, values);
        vessel->getReducedEelementsList().add(
          VesselElement{ values[0], values[1], values[2], values[3], reducedTags->GetValue(reducedNext) });
      }
    }
    // Parent -1 marks a root. Any other parent must be the vessel of an earlier cell, so files
    // must list parents before children. Because a vessel's own id is added only afterwards, a
    // vessel naming itself as parent is refused as well.
    const int parentId = parentIds->GetValue(c);
    if (parentId == -1)
    {
      parents.push_back(-1);
    }
    else
    {
      const auto found = indexOfId.find(parentId);
      if (found == indexOfId.end())
      {
        throw Refusal("vessel " + std::to_string(vessel->getId()) + " names parent " + std::to_string(parentId) +
                      ", which does not come before it");
      }
      parents.push_back(static_cast<long>(found->second));
    }
    // Ids must be unique, since parents are found by id.
    if (!indexOfId.emplace(vessel->getId(), vessels.size()).second)
    {
      throw Refusal("vessel id " + std::to_string(vessel->getId()) + " appears twice");
    }
    vessels.push_back(vessel);
  }
  // Faults found while assembling the tree are reported like every other refusal.
  try
  {
    return VesselTreeTools::FromParentIndices(vessels, parents);
  }
  catch (const std::invalid_argument & error)
  {
    throw Refusal(error.what());
  }
}
} // namespace

bool
VesselTreeVtpReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  std::error_code error;
  // The error_code overload makes a missing or inaccessible path return false instead of throwing.
  if (!HasExtension(fileName, ".vtp", true) || !std::filesystem::is_regular_file(fileName, error))
  {
    return false;
  }
  // VTK's information pass below trusts the file as much as its reading
  // does (a field data array without a known type crashes it): a file the
  // checks refuse is left to the surface reader, which reports why.
  if (!PolyDataFileReading::DeclaredSizeProblem(fileName).empty())
  {
    return false;
  }
  // VTK errors raised by the reader or its executive are collected; any of them means the file is
  // not claimed.
  VtkErrorCatcher errors;
  vtkNew<vtkXMLPolyDataReader> reader;
  errors.Observe(reader);
  errors.Observe(reader->GetExecutive());
  if (!reader->CanReadFile(fileName.c_str()))
  {
    return false;
  }
  reader->SetFileName(fileName.c_str());
  reader->UpdateInformation();
  vtkDataArraySelection * cellArrays = reader->GetCellDataArraySelection();
  // After the information pass, a polydata file without vesselIds and parentIds cell arrays is
  // treated as an ordinary surface and not claimed.
  return !errors.HasErrors() && cellArrays->ArrayExists("vesselIds") && cellArrays->ArrayExists("parentIds");
}

void
VesselTreeVtpReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  // An empty file name is refused before any reading.
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  vtkSmartPointer<vtkPolyData> polyData = PolyDataFileReading::Read(fileName, "vessel tree");
  try
  {
    this->GetOutput()->SetVesselTreeData(TreeOf(polyData), 0);
  }
  catch (const Refusal & refusal)
  {
    vemoExceptionMacro(<< "cannot read vessel tree \"" << fileName << "\": " << refusal.what());
  }
}
} // namespace vemo

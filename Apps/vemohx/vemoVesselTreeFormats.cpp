/*
 * Reads and writes vessel trees in three formats, chosen by file extension. .ves goes through the
 * library's file reader and writer. .vtp is VTK XML poly data with one polyline per vessel and
 * point, cell and field arrays for the vessel properties. .swc is seven-column text with one line
 * per sample. The writers visit vessels through VesselTreeTools::ForEachVessel, which gives each
 * vessel with its parent. The .vtp and .swc readers collect vessels with each parent's index and
 * build the tree in BuildTree. Every failure is a std::runtime_error whose message starts with the
 * file name.
 */
#include "vemoVesselTreeFormats.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedIntArray.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include "vemoIOUtil.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFileReader.h"
#include "vemoVesselTreeFileWriter.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using NodeType = Node<VesselHandle>;
using LinkedNodeType = LinkedNode<VesselHandle>;

// [[noreturn]] lets callers put Fail where a value would otherwise be needed; messages read "FILE:
// what".
[[noreturn]] void
Fail(const std::string & fileName, const std::string & what)
{
  throw std::runtime_error(fileName + ": " + what);
}

bool
EndsWith(const std::string & text, const std::string & suffix)
{
  // The comparison is case-sensitive, so "tree.VES" has no known format.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** Builds a tree from vessels given with their parent's index (-1 for the
 * root) in an order where every parent comes before its children; children
 * keep that order. */
VesselTreeHandle
BuildTree(const std::string & fileName, const std::vector<VesselHandle> & vessels, const std::vector<long> & parents)
{
  // No vessels gives an empty tree rather than an error, as happens for an .swc file with only
  // comment lines.
  if (vessels.empty())
  {
    return VesselTreeHandle(new LinkedVesselTree());
  }
  // nodes[i] is the node of vessels[i] and stays null until it is made, so a parent index that
  // points at a later vessel is found null.
  std::vector<LinkedNodeType *> nodes(vessels.size(), nullptr);
  LinkedNodeType * root = nullptr;
  // The first node owns everything made so far, so a failure frees it all.
  VesselTreeHandle tree;
  for (std::size_t i = 0; i < vessels.size(); ++i)
  {
    const long parent = parents[i];
    if (parent < 0)
    {
      // A second vessel with a negative parent is refused; at that point the first root's tree
      // already owns every node made so far.
      if (root)
      {
        Fail(fileName, "more than one root vessel");
      }
      root = new LinkedNodeType(vessels[i], nullptr);
      tree = VesselTreeHandle(new LinkedVesselTree(root, false));
      nodes[i] = root;
      continue;
    }
    // For example, parents {-1, 2, 0}: vessel 1 names vessel 2, which is not made yet, so the
    // build fails here.
    if (static_cast<std::size_t>(parent) >= vessels.size() || !nodes[parent])
    {
      Fail(fileName, "vessel " + std::to_string(vessels[i]->getId()) + " comes before its parent or has none");
    }
    auto * node = new LinkedNodeType(vessels[i], nodes[parent]);
    nodes[parent]->addChild(node);
    nodes[i] = node;
  }
  if (!root)
  {
    Fail(fileName, "no root vessel");
  }
  return tree;
}

template <typename TArray>
TArray *
RequireArray(const std::string & fileName,
             vtkFieldData * data,
             const char * name,
             vtkIdType tuples,
             int components = 1)
{
  // SafeDownCast gives null both for a missing array and for one of another type, so one message
  // covers both cases.
  auto * array = TArray::SafeDownCast(data->GetAbstractArray(name));
  if (!array)
  {
    Fail(fileName, std::string("array \"") + name + "\" is missing or has the wrong type");
  }
  // A negative tuples skips the count check and checks only the components; every call here passes
  // a count.
  if (array->GetNumberOfComponents() != components || (tuples >= 0 && array->GetNumberOfTuples() != tuples))
  {
    Fail(fileName, std::string("array \"") + name + "\" has the wrong size");
  }
  return array;
}
} // namespace

std::string
VesselTreeFormats::FormatOf(const std::string & fileName)
{
  // Only these three extensions are recognised, and anything else gives an empty string, which
  // Read and Write refuse.
  for (const char * extension : { ".ves", ".vtp", ".swc" })
  {
    if (EndsWith(fileName, extension))
    {
      return extension;
    }
  }
  return std::string();
}

VesselTreeHandle
VesselTreeFormats::Read(const std::string & fileName)
{
  const std::string format = FormatOf(fileName);
  if (format == ".ves")
  {
    return ReadVes(fileName);
  }
  if (format == ".vtp")
  {
    return ReadVtp(fileName);
  }
  if (format == ".swc")
  {
    return ReadSwc(fileName);
  }
  throw std::runtime_error(fileName + ": unknown vessel tree format (use .ves, .vtp or .swc)");
}

void
VesselTreeFormats::Write(const VesselTreeHandle & tree, const std::string & fileName)
{
  const std::string format = FormatOf(fileName);
  if (format == ".ves")
  {
    WriteVes(tree, fileName);
  }
  else if (format == ".vtp")
  {
    WriteVtp(tree, fileName);
  }
  else if (format == ".swc")
  {
    WriteSwc(tree, fileName);
  }
  else
  {
    throw std::runtime_error(fileName + ": unknown vessel tree format (use .ves, .vtp or .swc)");
  }
}

VesselTreeHandle
VesselTreeFormats::ReadVes(const std::string & fileName)
{
  std::error_code error;
  // A missing path or a folder fails here with a plain message; passing the error_code keeps
  // is_regular_file from throwing.
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    Fail(fileName, "cannot be opened for reading");
  }
  auto reader = VesselTreeFileReader::New();
  reader->SetFileName(fileName);
  try
  {
    reader->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    // ITK exceptions from the reader become runtime errors with the file name in front.
    Fail(fileName, e.GetDescription());
  }
  // The reader's output holds the tree at index 0; a null tree there means the file held none.
  const VesselTreeHandle tree = reader->GetOutput()->GetVesselTreeData(0);
  if (!tree)
  {
    Fail(fileName, "holds no vessel tree");
  }
  return tree;
}

void
VesselTreeFormats::WriteVes(const VesselTreeHandle & tree, const std::string & fileName)
{
  // The writer takes a VesselTreeData, so the tree is wrapped at index 0, where ReadVes looks for
  // it.
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  auto writer = VesselTreeFileWriter::New();
  writer->SetInputVesselTree(data);
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    Fail(fileName, "writing failed: " + IOUtil::DescribeError(e));
  }
  // The writer can finish without an exception and still report failure, so both are checked.
  if (!writer->GetSuccess())
  {
    Fail(fileName, "writing failed");
  }
}

void
VesselTreeFormats::WriteVtp(const VesselTreeHandle & tree, const std::string & fileName)
{
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  vtkNew<vtkCellArray> lines;
  auto makeFloat = [](const char * name, int components = 1) {
    vtkNew<vtkFloatArray> a;
    a->SetName(name);
    a->SetNumberOfComponents(components);
    return a;
  };
  auto makeInt = [](const char * name) {
    vtkNew<vtkIntArray> a;
    a->SetName(name);
    return a;
  };
  auto makeUInt = [](const char * name) {
    vtkNew<vtkUnsignedIntArray> a;
    a->SetName(name);
    return a;
  };
  // Point arrays hold one value per sample and cell arrays one value per vessel. The reduced
  // elements of all vessels lie flat in field data, and reducedElementCounts tells how many belong
  // to each vessel.
  auto diameters = makeFloat("diameters");
  // This and cellIds share the name "vesselIds" but go to point data and cell data, so they do not
  // clash.
  auto pointIds = makeInt("vesselIds");
  auto tags = makeUInt("tags");
  auto cellIds = makeInt("vesselIds");
  auto parentIds = makeInt("parentIds");
  auto types = makeInt("bloodVesselType");
  auto segments = makeInt("segment");
  auto statuses = makeInt("resectionStatus");
  auto visible = makeInt("visible");
  auto active = makeInt("active");
  auto reducedCounts = makeInt("reducedElementCounts");
  auto reduced = makeFloat("reducedElements", 4);
  auto reducedTags = makeUInt("reducedElementTags");

  VesselTreeTools::ForEachVessel(tree, [&](const Vessel & vessel, const Vessel * parent) {
    // The cell's size is given first. Each sample is then inserted as a new point and its id
    // appended to the cell, so points are numbered in visiting order.
    lines->InsertNextCell(static_cast<vtkIdType>(vessel.getSize()));
    for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
    {
      lines->InsertCellPoint(points->InsertNextPoint(it->x, it->y, it->z));
      diameters->InsertNextValue(it->diameter);
      pointIds->InsertNextValue(vessel.getId());
      tags->InsertNextValue(it->tag);
    }
    const auto & p = vessel.getProperties();
    cellIds->InsertNextValue(vessel.getId());
    // A root gets parent id -1, which ReadVtp maps back to having no parent.
    parentIds->InsertNextValue(parent ? parent->getId() : -1);
    types->InsertNextValue(p.getBloodVesselType());
    segments->InsertNextValue(p.getSegment());
    statuses->InsertNextValue(p.getResectionStatus());
    visible->InsertNextValue(p.isVisible() ? 1 : 0);
    active->InsertNextValue(p.isActive() ? 1 : 0);
    // For example, counts 2, 0 and 3 mean the vessels own reduced tuples 0-1, none and 2-4; each
    // tuple is x, y, z and diameter.
    reducedCounts->InsertNextValue(static_cast<int>(vessel.getReducedEelementsSize()));
    for (auto it = vessel.reducedEelementsBegin(); it != vessel.reducedEelementsEnd(); ++it)
    {
      const float values[4] = { it->x, it->y, it->z, it->diameter };
      reduced->InsertNextTypedTuple(values);
      reducedTags->InsertNextValue(it->tag);
    }
  });

  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  for (vtkDataArray * a : { static_cast<vtkDataArray *>(diameters), static_cast<vtkDataArray *>(pointIds),
                            static_cast<vtkDataArray *>(tags) })
  {
    polyData->GetPointData()->AddArray(a);
  }
  for (vtkDataArray * a : { static_cast<vtkDataArray *>(cellIds), static_cast<vtkDataArray *>(parentIds),
                            static_cast<vtkDataArray *>(types), static_cast<vtkDataArray *>(segments),
                            static_cast<vtkDataArray *>(statuses), static_cast<vtkDataArray *>(visible),
                            static_cast<vtkDataArray *>(active), static_cast<vtkDataArray *>(reducedCounts) })
  {
    polyData->GetCellData()->AddArray(a);
  }
  polyData->GetFieldData()->AddArray(reduced);
  polyData->GetFieldData()->AddArray(reducedTags);

  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetFileName(fileName.c_str());
  writer->SetInputData(polyData);
  writer->SetDataModeToBinary();
  // Both the return value and the error code are checked, because either one alone can miss a
  // failure.
  if (writer->Write() != 1 || writer->GetErrorCode() != 0)
  {
    Fail(fileName, "writing failed");
  }
}

VesselTreeHandle
VesselTreeFormats::ReadVtp(const std::string & fileName)
{
  vtkNew<vtkXMLPolyDataReader> reader;
  // Refusing early gives a clear message instead of a failed update.
  if (!reader->CanReadFile(fileName.c_str()))
  {
    Fail(fileName, "is not a readable VTK XML poly data file");
  }
  reader->SetFileName(fileName.c_str());
  reader->Update();
  vtkPolyData * polyData = reader->GetOutput();
  if (reader->GetErrorCode() != 0 || !polyData)
  {
    Fail(fileName, "could not be read");
  }
  const vtkIdType cells = polyData->GetNumberOfCells();
  // Vertices or polygons would count as cells but not as lines, and the loop below reads cell c as
  // line c.
  if (cells != polyData->GetNumberOfLines())
  {
    Fail(fileName, "holds cells other than polylines");
  }
  const vtkIdType pointCount = polyData->GetNumberOfPoints();
  auto * cd = polyData->GetCellData();
  auto * pd = polyData->GetPointData();
  // Each required array must exist with the right type, one component, and one tuple per point or
  // per cell.
  auto * diameters = RequireArray<vtkFloatArray>(fileName, pd, "diameters", pointCount);
  auto * cellIds = RequireArray<vtkIntArray>(fileName, cd, "vesselIds", cells);
  auto * parentIds = RequireArray<vtkIntArray>(fileName, cd, "parentIds", cells);
  auto * types = RequireArray<vtkIntArray>(fileName, cd, "bloodVesselType", cells);
  auto * segments = RequireArray<vtkIntArray>(fileName, cd, "segment", cells);
  auto * statuses = RequireArray<vtkIntArray>(fileName, cd, "resectionStatus", cells);
  auto * visible = RequireArray<vtkIntArray>(fileName, cd, "visible", cells);
  // Written by this host; files from elsewhere may lack them.
  auto * tags = vtkUnsignedIntArray::SafeDownCast(pd->GetAbstractArray("tags"));
  auto * active = vtkIntArray::SafeDownCast(cd->GetAbstractArray("active"));
  auto * reducedCounts = vtkIntArray::SafeDownCast(cd->GetAbstractArray("reducedElementCounts"));
  auto * reduced = vtkFloatArray::SafeDownCast(polyData->GetFieldData()->GetAbstractArray("reducedElements"));
  auto * reducedTags =
    vtkUnsignedIntArray::SafeDownCast(polyData->GetFieldData()->GetAbstractArray("reducedElementTags"));
  // The optional arrays are checked for size only when they are present.
  if (tags && tags->GetNumberOfTuples() != pointCount)
  {
    Fail(fileName, "array \"tags\" has the wrong size");
  }
  if (active && active->GetNumberOfTuples() != cells)
  {
    Fail(fileName, "array \"active\" has the wrong size");
  }
  // The three reduced arrays must come together: all of them present and consistent, or none of
  // them.
  if (reducedCounts || reduced || reducedTags)
  {
    if (!reducedCounts || !reduced || !reducedTags || reducedCounts->GetNumberOfTuples() != cells ||
        reduced->GetNumberOfComponents() != 4 || reducedTags->GetNumberOfTuples() != reduced->GetNumberOfTuples())
    {
      Fail(fileName, "the reduced element arrays are inconsistent");
    }
  }

  std::vector<VesselHandle> vessels;
  std::vector<long> parents;
  std::map<int, std::size_t> indexOfId;
  vessels.reserve(cells);
  parents.reserve(cells);
  vtkIdType reducedNext = 0;
  vtkNew<vtkIdList> ids;
  // Lines are traversed in cell order, so the c-th line read belongs to the c-th entry of the cell
  // arrays.
  polyData->GetLines()->InitTraversal();
  for (vtkIdType c = 0; c < cells; ++c)
  {
    polyData->GetLines()->GetNextCell(ids);
    VesselHandle vessel(new Vessel(cellIds->GetValue(c)));
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
    {
      const vtkIdType id = ids->GetId(k);
      if (id < 0 || id >= pointCount)
      {
        Fail(fileName, "a cell refers to a point that does not exist");
      }
      double x[3];
      polyData->GetPoint(id, x);
      VesselElement element;
      element.x = static_cast<float>(x[0]);
      element.y = static_cast<float>(x[1]);
      element.z = static_cast<float>(x[2]);
      element.diameter = diameters->GetValue(id);
      // Without a tags array, every element gets tag 0.
      element.tag = tags ? tags->GetValue(id) : 0u;
      vessel->getElementsList().add(element);
    }
    auto & p = vessel->getProperties();
    p.setBloodVesselType(types->GetValue(c));
    p.setSegment(segments->GetValue(c));
    p.setResectionStatus(statuses->GetValue(c));
    p.setVisible(visible->GetValue(c) != 0);
    // Without an active array, every vessel reads as inactive.
    p.setActive(active && active->GetValue(c) != 0);
    if (reducedCounts)
    {
      const int count = reducedCounts->GetValue(c);
      // reducedNext walks through the flat array. Counts 2 and then 3 read tuples 0-1 and 2-4, and
      // a count that runs past the end is refused.
      if (count < 0 || reducedNext + count > reduced->GetNumberOfTuples())
      {
        Fail(fileName, "the reduced element arrays are inconsistent");
      }
      for (int k = 0; k < count; ++k, ++reducedNext)
      {
        float values[4];
        reduced->GetTypedTuple(reducedNext, values);
        VesselElement element{ values[0], values[1], values[2], values[3], reducedTags->GetValue(reducedNext) };
        vessel->getReducedEelementsList().add(element);
      }
    }
    // Only -1 means a root; any other id must belong to an earlier cell, which enforces the
    // parent-first order BuildTree needs.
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
        Fail(fileName,
             "vessel " + std::to_string(vessel->getId()) + " names parent " + std::to_string(parentId) +
               ", which does not come before it");
      }
      parents.push_back(static_cast<long>(found->second));
    }
    // The id is registered only after its parent has been looked up, so a vessel that names itself
    // as parent fails as not coming before it.
    if (!indexOfId.emplace(vessel->getId(), vessels.size()).second)
    {
      Fail(fileName, "vessel id " + std::to_string(vessel->getId()) + " appears twice");
    }
    vessels.push_back(vessel);
  }
  return BuildTree(fileName, vessels, parents);
}

void
VesselTreeFormats::WriteSwc(const VesselTreeHandle & tree, const std::string & fileName)
{
  std::ofstream out(fileName, std::ios::trunc);
  if (!out)
  {
    Fail(fileName, "cannot be opened for writing");
  }
  // The classic locale keeps the integers free of digit grouping; to_chars writes the shortest
  // text that reads back as the same double, whatever the locale.
  out.imbue(std::locale::classic());
  out << "# vessel tree: sample type x y z radius parent (type = blood vessel type, radius = diameter / 2)\n";
  // SWC sample numbers start at 1 and count on across all vessels.
  long next = 1;
  std::map<const Vessel *, long> lastSampleOf;
  char buffer[64];
  // Returns the text of one number formatted into the shared buffer.
  auto number = [&buffer](double value) {
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
  };
  VesselTreeTools::ForEachVessel(tree, [&](const Vessel & vessel, const Vessel * parentVessel) {
    // A vessel's first sample hangs from its parent vessel's last sample; a root, or a parent not
    // yet written, gives -1.
    long parent = -1;
    if (parentVessel)
    {
      const auto found = lastSampleOf.find(parentVessel);
      parent = found == lastSampleOf.end() ? -1 : found->second;
    }
    for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
    {
      // The type column is the vessel's blood vessel type, and the radius is half the absolute
      // diameter, so a diameter of -3 writes 1.5.
      out << next << ' ' << vessel.getProperties().getBloodVesselType() << ' ' << number(it->x) << ' '
          << number(it->y) << ' ' << number(it->z) << ' ' << number(std::fabs(it->diameter) / 2.0) << ' ' << parent
          << '\n';
      // Each later sample of the vessel hangs from the sample before it.
      parent = next++;
    }
    // A vessel without samples passes its parent's last sample on to its children.
    lastSampleOf[&vessel] = parent;
  });
  // Flushed before the check, so a failure in the buffered output is also caught.
  out.flush();
  if (!out)
  {
    Fail(fileName, "writing failed");
  }
}

VesselTreeHandle
VesselTreeFormats::ReadSwc(const std::string & fileName)
{
  std::ifstream in(fileName);
  if (!in)
  {
    Fail(fileName, "cannot be opened for reading");
  }
  struct Sample
  {
    float x, y, z, radius;
    int type;
    long parent; // index into samples, -1 for a root
    std::vector<long> children;
  };
  std::vector<Sample> samples;
  std::map<long, long> indexOfNumber;
  std::string line;
  long lineNumber = 0;
  while (std::getline(in, line))
  {
    ++lineNumber;
    // Blank lines and lines whose first non-blank character is '#' are skipped.
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#')
    {
      continue;
    }
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    long number = 0;
    long parentNumber = 0;
    int type = 0;
    double x = 0, y = 0, z = 0, radius = 0;
    std::string rest;
    // A line needs exactly seven fields, and any eighth field is refused. For example, "1 3 0 0 0
    // 1.5 -1" is a root sample of type 3 with radius 1.5.
    if (!(fields >> number >> type >> x >> y >> z >> radius >> parentNumber) || (fields >> rest))
    {
      Fail(fileName, "line " + std::to_string(lineNumber) + " does not hold seven numbers");
    }
    long parent = -1;
    // Only -1 marks a root; any other parent number must appear on an earlier line, so samples
    // always arrive parent first.
    if (parentNumber != -1)
    {
      const auto found = indexOfNumber.find(parentNumber);
      if (found == indexOfNumber.end())
      {
        Fail(fileName, "line " + std::to_string(lineNumber) + ": parent sample " + std::to_string(parentNumber) +
                         " does not come before it");
      }
      parent = found->second;
    }
    const long index = static_cast<long>(samples.size());
    // A sample number given twice is refused.
    if (!indexOfNumber.emplace(number, index).second)
    {
      Fail(fileName, "sample " + std::to_string(number) + " appears twice");
    }
    samples.push_back(Sample{ static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                              static_cast<float>(radius), type, parent, {} });
    if (parent >= 0)
    {
      // Children are recorded in file order.
      samples[parent].children.push_back(index);
    }
  }
  // getline stops with failbit or eofbit at the end of the file, so only badbit means that reading
  // failed.
  if (in.bad())
  {
    Fail(fileName, "reading failed");
  }
  long roots = 0;
  for (const auto & s : samples)
  {
    roots += s.parent < 0 ? 1 : 0;
  }
  // Sample 0 is always a root, because no parent can come before the first line, so one root is
  // the only accepted case.
  if (roots > 1)
  {
    Fail(fileName, "holds more than one tree");
  }
  if (samples.empty())
  {
    return VesselTreeHandle(new LinkedVesselTree());
  }

  // A vessel is a run of samples without branching: it starts at the root or
  // at a child of a branching sample and ends at a branching sample or a leaf.
  std::vector<VesselHandle> vessels;
  std::vector<long> parents;
  struct Pending
  {
    long firstSample;
    long parentVessel;
  };
  // The walk starts at sample 0, the root, with no parent vessel.
  std::vector<Pending> stack{ { 0, -1 } };
  while (!stack.empty())
  {
    const Pending pending = stack.back();
    stack.pop_back();
    // Vessel ids are 1, 2, 3 ... in the order the vessels are made.
    VesselHandle vessel(new Vessel(static_cast<int>(vessels.size()) + 1));
    // The vessel takes its type from its first sample; the types of its other samples are dropped.
    vessel->getProperties().setBloodVesselType(samples[pending.firstSample].type);
    long current = pending.firstSample;
    while (true)
    {
      const Sample & s = samples[current];
      vessel->getElementsList().add(VesselElement{ s.x, s.y, s.z, s.radius * 2.0f, 0u });
      // A sample with exactly one child continues the vessel; a leaf or a branch point ends it.
      // For example, samples 1-2-3, where 3 has children 4 and 6, give one vessel 1, 2, 3, and new
      // vessels start at 4 and at 6.
      if (s.children.size() != 1)
      {
        break;
      }
      current = s.children.front();
    }
    const long vesselIndex = static_cast<long>(vessels.size());
    vessels.push_back(vessel);
    parents.push_back(pending.parentVessel);
    const auto & children = samples[current].children;
    // Children are pushed in reverse, so popping takes them in file order; each vessel is made
    // before its children, as BuildTree requires.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
    {
      stack.push_back(Pending{ *child, vesselIndex });
    }
  }
  return BuildTree(fileName, vessels, parents);
}
} // namespace vemo

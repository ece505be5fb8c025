/*
 * Computes per-vessel colours into a VesselTreeLookupTable output. SetInput supplies the
 * VesselTreeData, and SetDataNode optionally names a node whose "VesselTreeLookupTable" property
 * is the colour source. GenerateData hands output 0 to FillLookupTable. That method sizes the vtk
 * table by the largest vessel id, copies the node's colours onto the output, and colours each
 * vessel by activity, resection status, segment or type. It then stores the table back on the
 * node. CanFill, GetColorSource and GetVtkTableOf are shared with subclasses such as the image
 * table filter.
 */
#include "vemoVesselTreeToLookupTableFilter.h"

#include <vtkLookupTable.h>

#include "vemoVesselTreeLookupTableProperty.h"

namespace vemo
{
VesselTreeToLookupTableFilter::VesselTreeToLookupTableFilter()
{
  // The base made a plain lookup table as output 0.
  this->SetNthOutput(0, this->MakeOutput(0));
  this->SetNumberOfRequiredInputs(1);
}

void
VesselTreeToLookupTableFilter::SetInput(const InputType * tree)
{
  // The const_cast is needed because SetNthInput takes a non-const data object.
  this->SetNthInput(0, const_cast<InputType *>(tree));
}

void
VesselTreeToLookupTableFilter::SetInput(const unsigned int & index, const InputType * tree)
{
  // Raises the required count to cover the new index. For example, setting input 2 while one input
  // is indexed makes three inputs required.
  if (this->GetNumberOfIndexedInputs() < index + 1)
  {
    this->SetNumberOfRequiredInputs(index + 1);
  }
  this->SetNthInput(index, const_cast<InputType *>(tree));
}

VesselTreeToLookupTableFilter::InputType *
VesselTreeToLookupTableFilter::GetInput()
{
  return this->GetInput(0);
}

VesselTreeToLookupTableFilter::InputType *
VesselTreeToLookupTableFilter::GetInput(DataObjectPointerArraySizeType index)
{
  if (index >= this->GetNumberOfIndexedInputs())
  {
    return nullptr;
  }
  // Null for an index past the inputs or for an input that is not VesselTreeData.
  return dynamic_cast<InputType *>(this->itk::ProcessObject::GetInput(index));
}

itk::DataObject::Pointer
VesselTreeToLookupTableFilter::MakeOutput(DataObjectPointerArraySizeType)
{
  return OutputType::New().GetPointer();
}

void
VesselTreeToLookupTableFilter::SetDataNode(DataNode * node)
{
  // Modified() runs only on a real change, so setting the same node again does not mark the filter
  // out of date.
  if (m_DataNode != node)
  {
    m_DataNode = node;
    this->Modified();
  }
}

DataNode *
VesselTreeToLookupTableFilter::GetDataNode() const
{
  return m_DataNode;
}

void
VesselTreeToLookupTableFilter::GenerateData()
{
  // Filling needs output 0 to be a VesselTreeLookupTable; any other output only triggers a warning
  // and is left untouched.
  auto * table = dynamic_cast<VesselTreeLookupTable *>(this->itk::ProcessObject::GetOutput(0));
  if (table == nullptr)
  {
    vemoWarningMacro(<< "Associated lookup table is not a vessel tree lookup table!");
    return;
  }
  this->FillLookupTable(table);
}

bool
VesselTreeToLookupTableFilter::CanFill(const VesselTreeLookupTable * table)
{
  // The checks run in order (table, input, tree at time step 0); the first one missing is warned
  // about and stops the fill.
  if (table == nullptr)
  {
    vemoWarningMacro(<< "Sorry, lut is NULL...");
    return false;
  }
  const InputType * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "Sorry, input is NULL...");
    return false;
  }
  if (!input->GetVesselTreeData(0))
  {
    vemoWarningMacro(<< "Sorry, no tree available for lookuptable calculation. Trying to continue...");
    return false;
  }
  return true;
}

const VesselTreeLookupTable *
VesselTreeToLookupTableFilter::GetColorSource(const VesselTreeLookupTable * table) const
{
  // The node's property wins when it holds a table; otherwise the table being filled is its own
  // colour source.
  if (m_DataNode != nullptr)
  {
    const auto * property =
      dynamic_cast<const VesselTreeLookupTableProperty *>(m_DataNode->GetProperty("VesselTreeLookupTable"));
    if (property != nullptr && property->GetValue() != nullptr)
    {
      return property->GetValue();
    }
  }
  return table;
}

vtkSmartPointer<vtkLookupTable>
VesselTreeToLookupTableFilter::GetVtkTableOf(const VesselTreeLookupTable * table)
{
  // Reuses the table's own vtk table so its other settings remain; a new one is made only when
  // there is none.
  vtkSmartPointer<vtkLookupTable> vtkTable = table->GetVtkLookupTable();
  if (vtkTable == nullptr)
  {
    vtkTable = vtkSmartPointer<vtkLookupTable>::New();
  }
  return vtkTable;
}

void
VesselTreeToLookupTableFilter::FillLookupTable(VesselTreeLookupTable * table)
{
  if (!this->CanFill(table))
  {
    return;
  }
  InputType * input = this->GetInput();
  vtkSmartPointer<vtkLookupTable> vtkTable = GetVtkTableOf(table);

  // Ids index the table directly; without vessels (or only negative ids) it
  // is empty. A tree read from a file may carry an id near the top of the
  // integer range: the table stops at MaximumNumberOfEntries, and vessels
  // beyond it keep no colour of their own.
  const int maxId = input->GetMaxVesselId(0);
  // For example, a maxId of 41 gives 42 entries for ids 0 to 41, while ErrorId or a negative id
  // gives 0. The cast comes before the +1 so an id of INT_MAX cannot overflow.
  vtkIdType size = maxId == VesselTreeData::ErrorId || maxId < 0 ? 0 : static_cast<vtkIdType>(maxId) + 1;
  if (size > MaximumNumberOfEntries)
  {
    vemoWarningMacro(<< "vessel id " << maxId << " lies beyond the " << MaximumNumberOfEntries
                     << " entries of a vessel lookup table; vessels with larger ids are not coloured");
    size = MaximumNumberOfEntries;
  }
  vtkTable->SetNumberOfTableValues(size);

  const VesselTreeLookupTable * source = this->GetColorSource(table);
  // When the source is the table itself, its colours are already in place and nothing is copied.
  if (source != table)
  {
    // Take over the colours of the node's previous table.
    table->SetColorForActive(source->GetColorForActive());
    table->SetColorForInvisible(source->GetColorForInvisible());
    table->SetColorForUnknown(source->GetColorForUnknown());
    table->SetColorByType(source->GetColorByType());
    table->SetColorBySegment(source->GetColorBySegment());
    table->SetColorByResectionStatus(source->GetColorByResectionStatus());
    // The material is copied into a new object so the two tables do not share it; when the source
    // has none, a null material is set.
    Material::Pointer material;
    if (const Material * shared = source->GetSharedMaterialProperties())
    {
      material = Material::New();
      material->Initialize(*shared);
    }
    table->SetSharedMaterialProperties(material);
  }

  const VesselTreeLookupTable::ColorType active = table->GetColorForActive();
  const VesselTreeLookupTable::ColorType unknown = table->GetColorForUnknown();
  const VesselTreeLookupTable::ColorListType byType = table->GetColorByType();
  const VesselTreeLookupTable::ColorListType bySegment = table->GetColorBySegment();
  const VesselTreeLookupTable::ColorListType byStatus = table->GetColorByResectionStatus();
  // Guards every list index: negative or too large values fall through to the warning branches and
  // keep the unknown colour.
  const auto within = [](std::int32_t value, const VesselTreeLookupTable::ColorListType & list)
  { return value >= 0 && static_cast<std::size_t>(value) < list.size(); };

  VesselTreeIteratorHandle it(input->GetVesselTreeData(0)->preorderIterator());
  while (it->hasNext())
  {
    // Vessels with a negative id or an id past the table size are skipped and get no entry.
    const VesselHandle vessel = it->next();
    if (!vessel || vessel->getId() < 0 || vessel->getId() >= size)
    {
      continue;
    }
    const VesselProperties & properties = vessel->getProperties();
    const std::int32_t status = properties.getResectionStatus();
    const std::int32_t segment = properties.getSegment();
    const std::int32_t type = properties.getBloodVesselType();
    const VesselTreeLookupTable::ColorType * color = &unknown;
    // Active wins over resection status, status over segment and segment over type. Only an
    // Undefined status or segment falls through to the next criterion; an Unknown or out-of-range
    // value warns and keeps the unknown colour.
    if (properties.isActive())
    {
      color = &active;
    }
    else if (status != VesselClassification::RS_Undefined)
    {
      if (status != VesselClassification::RS_Unknown && within(status, byStatus))
      {
        color = &byStatus[status];
      }
      else
      {
        vemoWarningMacro(<< "unknown resections status(" << status << ") encountered!");
      }
    }
    else if (segment != VesselClassification::S_Undefined)
    {
      if (segment != VesselClassification::S_Unknown && within(segment, bySegment))
      {
        color = &bySegment[segment];
      }
      else
      {
        vemoWarningMacro(<< "unknown segment type(" << segment << ") encountered!");
      }
    }
    else if (within(type, byType))
    {
      color = &byType[type];
    }
    else
    {
      vemoWarningMacro(<< "unknown vessel type(" << type << ") encountered!");
    }
    // The vessel id is the entry index, so when two vessels share an id, the one later in preorder
    // sets the colour.
    vtkTable->SetTableValue(vessel->getId(), color->GetDataPointer());
  }

  table->SetVtkLookupTable(vtkTable);
  table->Modified();
  if (m_DataNode != nullptr)
  {
    // The node keeps this very table, so colours edited on it are the ones
    // the next computation starts from.
    m_DataNode->ReplaceProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(table));
  }
}
} // namespace vemo

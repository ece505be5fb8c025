#ifndef vemoVesselTreeToLookupTableFilter_h
#define vemoVesselTreeToLookupTableFilter_h

#include <vtkType.h>

#include "vemoDataNode.h"
#include "vemoLookupTableSource.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTable.h"

namespace vemo
{
/** Computes the colour of every vessel of a tree into a lookup table indexed
 * by vessel id (table size: largest id + 1), so that a mapper colours the
 * vessels by activation, resection status, segment or type, in this order of
 * precedence.
 *
 * The colours come from the table held by the data node's property
 * "VesselTreeLookupTable" when the node is set and holds one (so the user's
 * colours survive a recomputation), otherwise from the output table itself.
 * The result is the output table; when a data node is set it becomes the
 * node's "VesselTreeLookupTable". Input: the VesselTreeData, time step 0. */
class VesselTreeToLookupTableFilter : public LookupTableSource
{
public:
  vemoClassMacro(VesselTreeToLookupTableFilter, LookupTableSource);
  vemoNewMacro(Self);

  using InputType = VesselTreeData;
  using OutputType = VesselTreeLookupTable;

  /** The largest table the filter makes (4 Mi ids, 16 MiB of colours). */
  static constexpr vtkIdType MaximumNumberOfEntries = vtkIdType(1) << 22;

  virtual void
  SetInput(const InputType * tree);
  /** Raises the number of required inputs to index + 1 when there are fewer inputs. */
  virtual void
  SetInput(const unsigned int & index, const InputType * tree);
  /** Input 0, null when there is none. */
  InputType *
  GetInput();
  /** Input `index`, null when there is none or it is no VesselTreeData. */
  InputType *
  GetInput(DataObjectPointerArraySizeType index);

  /** A new VesselTreeLookupTable for any index. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

  /** The node whose colours are taken over and on which the result is stored
   * (not owned; may be null). */
  virtual void
  SetDataNode(DataNode * node);
  virtual DataNode *
  GetDataNode() const;

  /** Fills the table from the input tree (see the class description). */
  virtual void
  FillLookupTable(VesselTreeLookupTable * table);

protected:
  VesselTreeToLookupTableFilter();
  ~VesselTreeToLookupTableFilter() override = default;

  void
  GenerateData() override;

  /** The checks of every fill: a table, an input and a tree at time step 0.
   * False (after a warning) when the table cannot be filled. */
  bool
  CanFill(const VesselTreeLookupTable * table);
  /** The table the colours come from: the data node's table when there is
   * one, otherwise `table`. */
  const VesselTreeLookupTable *
  GetColorSource(const VesselTreeLookupTable * table) const;
  /** The table's VTK table, or a new one when it has none. */
  static vtkSmartPointer<vtkLookupTable>
  GetVtkTableOf(const VesselTreeLookupTable * table);

private:
  DataNode * m_DataNode = nullptr;
};
} // namespace vemo

#endif

/*
 * Moves the element positions of a vessel tree by the affine matrix of a VTK transform, inside an
 * ITK-style filter. The transform is built through SetVtkTransform, SetTranslation and
 * DeductSpacingFromTransform, or changed directly through GetVtkTransform. GetMTime folds the
 * transform's VTK time into the filter's ITK time, so any such change makes the next update run
 * again. GenerateData reads the top three rows of the matrix once and applies them to every
 * element of the time step 0 tree. It works either on a clone or, in place, on the input's own
 * tree, and in place the input then becomes the output.
 */
#include "vemoTransformVesselTreeFilter.h"

#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include "vemoVesselTreeTools.h"

namespace vemo
{
// m_TransformMTime starts at the new transform's own time, so GetMTime sees no change until the
// transform is altered.
TransformVesselTreeFilter::TransformVesselTreeFilter()
  : m_Transform(vtkSmartPointer<vtkTransform>::New())
  , m_TransformMTime(m_Transform->GetMTime())
{
}

vtkTransform *
TransformVesselTreeFilter::GetVtkTransform() const
{
  return m_Transform;
}

void
TransformVesselTreeFilter::SetVtkTransform(vtkLinearTransform * transform)
{
  if (transform == nullptr)
  {
    vemoWarningMacro(<< "Transform is NULL!");
    return;
  }
  // Copy the matrix, so that later changes of `transform` do not reach the filter.
  m_Transform->Identity();
  m_Transform->Concatenate(transform->GetMatrix());
  this->Modified();
}

void
TransformVesselTreeFilter::SetTranslation(const Vector3D & translation)
{
  // Appends rather than replaces: two calls with (1, 0, 0) give a translation of (2, 0, 0). The
  // filter is not marked modified here; GetMTime notices the transform's new time instead.
  m_Transform->Translate(translation[0], translation[1], translation[2]);
}

Vector3D
TransformVesselTreeFilter::GetTranslation() const
{
  // Update brings the matrix up to date with any concatenated parts before it is read.
  m_Transform->Update();
  const vtkMatrix4x4 * matrix = m_Transform->GetMatrix();
  Vector3D translation;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Column 3 of rows 0 to 2 holds the translation of the homogeneous matrix.
    translation[i] = matrix->GetElement(i, 3);
  }
  return translation;
}

void
TransformVesselTreeFilter::DeductSpacingFromTransform(const Vector3D & spacing)
{
  m_Transform->Update();
  // The divided matrix is set as a whole: changing the elements of the
  // transform's own matrix behind its back makes VTK warn on the next update.
  vtkNew<vtkMatrix4x4> matrix;
  matrix->DeepCopy(m_Transform->GetMatrix());
  for (int row = 0; row < 3; ++row)
  {
    for (int column = 0; column < 3; ++column)
    {
      // Example: with spacing (0.5, 0.5, 2), an element of 4 in column 2 becomes 2, so one index
      // step along z moves as far as 2 mm did before. Column 3 is outside the loop, so the
      // translation is untouched.
      matrix->SetElement(row, column, matrix->GetElement(row, column) / spacing[column]);
    }
  }
  m_Transform->SetMatrix(matrix);
}

itk::ModifiedTimeType
TransformVesselTreeFilter::GetMTime() const
{
  // VTK and ITK count time separately: a change of the transform since the
  // last look is turned into a change of the filter.
  const vtkMTimeType transformTime = m_Transform->GetMTime();
  if (transformTime != m_TransformMTime)
  {
    m_TransformMTime = transformTime;
    // itk::Object::Modified is const and m_TransformMTime is mutable, which lets this bookkeeping
    // run from a const getter.
    this->Modified();
  }
  return Superclass::GetMTime();
}

void
TransformVesselTreeFilter::GenerateOutputInformation()
{
  Superclass::GenerateOutputInformation();
  this->InitializeOutputWithInputTree();
}

void
TransformVesselTreeFilter::GenerateData()
{
  VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "input object is null!");
    return;
  }
  // In place, the handle refers to the input's own tree, so the loop below changes the input
  // itself; otherwise it works on a deep copy.
  const VesselTreeHandle tree =
    m_InPlace ? input->GetVesselTreeData(0) : VesselTreeTools::Clone(input->GetVesselTreeData(0));

  m_Transform->Update();
  const vtkMatrix4x4 * matrix = m_Transform->GetMatrix();
  if (matrix == nullptr)
  {
    vemoWarningMacro(<< "Matrix is NULL!");
    return;
  }
  // The element loop applies p' = R p + t from these twelve values; the bottom row of the matrix
  // is not read.
  double m[3][4];
  for (int row = 0; row < 3; ++row)
  {
    for (int column = 0; column < 4; ++column)
    {
      m[row][column] = matrix->GetElement(row, column);
    }
  }

  if (tree)
  {
    VesselTreeIteratorHandle it(tree->preorderIterator());
    while (it->hasNext())
    {
      const VesselHandle vessel = it->next();
      if (!vessel)
      {
        continue;
      }
      for (auto element = vessel->elementsBegin(); element != vessel->elementsEnd(); ++element)
      {
        // The old coordinates are saved first, because x is overwritten before y and z are
        // computed. Example: a pure translation by (1, 2, 3) moves (0, 0, 0) to (1, 2, 3).
        const double p[3] = { element->x, element->y, element->z };
        element->x = static_cast<float>(m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2] + m[0][3]);
        element->y = static_cast<float>(m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2] + m[1][3]);
        element->z = static_cast<float>(m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2] + m[2][3]);
      }
    }
  }

  if (m_InPlace)
  {
    // Store the tree again so that the input renews its geometry and stamps.
    input->SetVesselTreeData(tree, 0);
    this->SetOutput(input);
    return;
  }
  VesselTreeData * output = this->GetOutput();
  output->SetVesselTreeData(tree, 0);
  TakeOverSelection(input, output);
}

void
TransformVesselTreeFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "InPlace: " << m_InPlace << "\n";
  const vtkMatrix4x4 * matrix = m_Transform->GetMatrix();
  for (int row = 0; row < 4; ++row)
  {
    os << indent << (row == 0 ? "Matrix: " : "        ");
    for (int column = 0; column < 4; ++column)
    {
      os << matrix->GetElement(row, column) << (column < 3 ? " " : "\n");
    }
  }
}
} // namespace vemo

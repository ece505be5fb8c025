/*
 * Smooths a deep copy of the input tree. GenerateOutputInformation first sets the output up from
 * the input tree. GenerateData then clones the tree of time step 0 and runs SmoothTree
 * NumberOfIterations times. Each pass copies every vessel's positions and diameters into vectors,
 * smooths them with SmoothBinomial and writes them back element by element. Finally the tree is
 * stored in the output and the input's selection is copied over.
 */
#include "vemoVesselTreeToSmoothedVesselTreeFilter.h"

#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
/** (2 v[i] + v[i-1] + v[i+1]) / 4 for every interior value, from the input values. */
template<class Value>
std::vector<Value>
SmoothBinomial(const std::vector<Value> & values)
{
  // Starting from a copy keeps the first and last value, which the loop never writes. Example: 0,
  // 4, 8 gives (2·4 + 0 + 8) / 4 = 4 in the middle, so a straight run stays put, while 0, 4, 0
  // flattens to 0, 2, 0.
  std::vector<Value> result = values;
  // Writing i + 1 < size rather than i < size - 1 avoids an unsigned wrap on an empty vector; for
  // fewer than three values the loop does not run at all.
  for (std::size_t i = 1; i + 1 < values.size(); ++i)
  {
    result[i] = (values[i] * 2.0f + values[i - 1] + values[i + 1]) * 0.25f;
  }
  return result;
}
} // namespace

std::vector<VesselTreeToSmoothedVesselTreeFilter::PositionType>
VesselTreeToSmoothedVesselTreeFilter::smoothGaussianPositions(const std::vector<PositionType> & positions)
{
  return SmoothBinomial(positions);
}

std::vector<float>
VesselTreeToSmoothedVesselTreeFilter::smoothGaussianDiameters(const std::vector<float> & diameters)
{
  return SmoothBinomial(diameters);
}

void
VesselTreeToSmoothedVesselTreeFilter::SmoothTree(const VesselTreeHandle & tree)
{
  // A null tree is left alone, so a pass over it does nothing.
  if (!tree)
  {
    return;
  }
  std::vector<PositionType> positions;
  std::vector<float> diameters;
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    if (!vessel)
    {
      continue;
    }
    positions.clear();
    diameters.clear();
    for (auto element = vessel->elementsBegin(); element != vessel->elementsEnd(); ++element)
    {
      PositionType position;
      position[0] = element->x;
      position[1] = element->y;
      position[2] = element->z;
      positions.push_back(position);
      diameters.push_back(element->diameter);
    }
    const std::vector<PositionType> smoothedPositions = smoothGaussianPositions(positions);
    const std::vector<float> smoothedDiameters = smoothGaussianDiameters(diameters);
    // Elements are visited in the same order as when they were collected, so index i always
    // matches the element its values came from.
    std::size_t i = 0;
    for (auto element = vessel->elementsBegin(); element != vessel->elementsEnd(); ++element, ++i)
    {
      element->x = smoothedPositions[i][0];
      element->y = smoothedPositions[i][1];
      element->z = smoothedPositions[i][2];
      element->diameter = smoothedDiameters[i];
    }
  }
}

void
VesselTreeToSmoothedVesselTreeFilter::GenerateOutputInformation()
{
  Superclass::GenerateOutputInformation();
  this->InitializeOutputWithInputTree();
}

void
VesselTreeToSmoothedVesselTreeFilter::GenerateData()
{
  VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "input object is null!");
    return;
  }
  // All passes work on the clone, so the input tree is never changed; with zero iterations the
  // output is an unsmoothed copy.
  const VesselTreeHandle tree = VesselTreeTools::Clone(input->GetVesselTreeData(0));
  for (unsigned int pass = 0; pass < m_NumberOfIterations; ++pass)
  {
    SmoothTree(tree);
  }
  VesselTreeData * output = this->GetOutput();
  output->SetVesselTreeData(tree, 0);
  TakeOverSelection(input, output);
}

void
VesselTreeToSmoothedVesselTreeFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "NumberOfIterations: " << m_NumberOfIterations << "\n";
}
} // namespace vemo

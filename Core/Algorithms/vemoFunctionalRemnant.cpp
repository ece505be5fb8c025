/*
 * Computes which remnant voxels of a resection proposal keep their portal inflow and hepatic
 * outflow. SetProposal, SetCut and SetTree store the inputs. Compute marks remnant voxels
 * Functional in a fresh 8-bit image. It then uses ClassifySamples to walk each tree depth-first
 * and mark every centre-line sample as connected or cut off, with its severed vessel. For each
 * tree, NearestSeedLabeler gives every remnant voxel the severed label of its nearest sample, and
 * a last pass over rows with remnant voxels turns these into output labels, per-vessel loss counts
 * and volumes. The results replace m_Labels and m_Figures only at the end.
 */
#include "vemoFunctionalRemnant.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "vemoImageAccess.h"
#include "vemoNearestSeedLabeler.h"
#include "vemoSuppliedTissueClassifier.h"

namespace vemo
{
namespace
{
using NodeType = Node<VesselHandle>;

/** Per voxel value of a proposal: whether it is a remnant label. Labels are
 * few: a table over the small values, a search for the others. */
class RemnantLabels
{
public:
  // Keeps the nonzero labels of type RemainingPart, then fills the table for 1 to 255. Entry 0
  // stays false from the zero initializer, so a zero voxel is never a remnant voxel.
  explicit RemnantLabels(const ResectionProposalDescriptorProperty & descriptor)
  {
    for (const auto & d : descriptor.GetLabelDesriptorSet())
    {
      if (d.resectionType == ResectionProposalDescriptorProperty::RemainingPart && d.label != 0)
      {
        m_Labels.push_back(d.label);
      }
    }
    for (int l = 1; l < 256; ++l)
    {
      m_Table[l] = this->Search(l);
    }
  }

  template<typename T>
  bool
  Contains(T value) const
  {
    // Only integral values use the table or the search. A float 2.5 comes back from int as 2,
    // compares unequal to 2.5 and is rejected. Values of 256 or more and negative values fall
    // through to the linear search.
    if (value > 0 && value < 256 && static_cast<T>(static_cast<int>(value)) == value)
    {
      return m_Table[static_cast<int>(value)];
    }
    return static_cast<T>(static_cast<int>(value)) == value && this->Search(static_cast<int>(value));
  }

private:
  bool
  Search(int label) const
  {
    // Linear in the number of remnant labels. It fills the table and answers values outside 1 to
    // 255.
    return std::find(m_Labels.begin(), m_Labels.end(), label) != m_Labels.end();
  }

  std::vector<int> m_Labels;
  std::array<bool, 256> m_Table{};
};
} // namespace

const char *
FunctionalRemnant::LabelName(int label)
{
  // Outside and any other value that is not one of the four result labels are reported as outside
  // the remnant.
  switch (label)
  {
    case Functional:
      return "functional";
    case NoInflow:
      return "no inflow";
    case NoOutflow:
      return "no outflow";
    case NoInflowNoOutflow:
      return "no inflow and no outflow";
    default:
      return "outside the remnant";
  }
}

std::array<float, 3>
FunctionalRemnant::LabelColor(int label)
{
  // Outside and unknown values get black.
  switch (label)
  {
    case Functional:
      return { 0.55f, 0.75f, 0.45f };
    case NoInflow:
      return { 0.95f, 0.60f, 0.10f };
    case NoOutflow:
      return { 0.30f, 0.45f, 0.95f };
    case NoInflowNoOutflow:
      return { 0.85f, 0.10f, 0.10f };
    default:
      return { 0.0f, 0.0f, 0.0f };
  }
}

const char *
FunctionalRemnant::TreeName(Tree tree)
{
  // Any value other than Portal names the hepatic tree.
  return tree == Tree::Portal ? "portal" : "hepatic";
}

void
FunctionalRemnant::SetProposal(const Image * labels, const ResectionProposalDescriptorProperty * descriptor)
{
  m_Proposal = labels;
  m_Descriptor = descriptor;
  this->Modified();
}

void
FunctionalRemnant::ReleaseVoxels()
{
  // Only the image pointers are dropped, so a later Compute throws until SetProposal is called
  // again.
  m_Proposal = nullptr;
  m_Labels = nullptr;
}

void
FunctionalRemnant::SetCut(const CuttingSurface * cut, bool resectAbove)
{
  m_Cut = cut;
  m_ResectAbove = resectAbove;
  this->Modified();
}

void
FunctionalRemnant::SetTree(Tree tree, const VesselTreeHandle & vessels)
{
  (tree == Tree::Portal ? m_Portal : m_Hepatic) = vessels;
  this->Modified();
}

FunctionalRemnant::SampleClassification
FunctionalRemnant::ClassifySamples(const VesselTreeHandle & vessels,
                                   const std::function<bool(const Point3D &)> & resected)
{
  SampleClassification result;
  if (!vessels)
  {
    return result;
  }
  // The preorder iterator only supplies the root node; the walk below uses its own stack. A null
  // handle or an empty tree gives no samples and no vessel ids.
  VesselTreeIteratorHandle rootIt(vessels->preorderIterator());
  if (!rootIt->hasNext())
  {
    return result;
  }
  rootIt->next();

  // Depth-first with an explicit stack (tree depth comes from data): each
  // node with the vessel (index into result.vesselIds) it hangs from, -1 for
  // none. A vessel without samples passes its parent on to its children.
  struct VesselSamples
  {
    std::size_t first; // into result.samples
    std::size_t count;
  };
  std::vector<VesselSamples> ranges;
  // Starts with the root and no parent vessel.
  std::vector<std::pair<const NodeType *, int>> stack{ { rootIt->node(), -1 } };
  while (!stack.empty())
  {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    if (node == nullptr)
    {
      continue;
    }
    const VesselHandle vessel = node->get();
    int self = parent;
    // Null vessels and vessels without elements get no index and no range. ranges and vesselIds
    // therefore grow together, and ranges[i] holds the samples of vesselIds[i].
    if (vessel && vessel->getSize() > 0)
    {
      const int index = static_cast<int>(result.vesselIds.size());
      result.vesselIds.push_back(vessel->getId());
      const std::size_t first = result.samples.size();
      for (auto e = vessel->elementsBegin(); e != vessel->elementsEnd(); ++e)
      {
        Sample sample;
        sample.position[0] = e->x;
        sample.position[1] = e->y;
        sample.position[2] = e->z;
        sample.vesselId = vessel->getId();
        // The side test runs once per sample, in depth-first order.
        sample.resected = resected(sample.position);
        result.samples.push_back(sample);
      }
      ranges.push_back({ first, result.samples.size() - first });

      // Upstream: the state of the parent's sample nearest to where this
      // vessel starts (the first such sample on a tie).
      int severed = -1;
      // A parent's samples are all classified before any child is popped, because children are
      // pushed only after their parent is done.
      if (parent >= 0)
      {
        const VesselSamples & up = ranges[parent];
        const Point3D & start = result.samples[first].position;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t k = up.first; k < up.first + up.count; ++k)
        {
          const double squared = start.SquaredEuclideanDistanceTo(result.samples[k].position);
          if (squared < best)
          {
            best = squared;
            severed = result.samples[k].severed;
          }
        }
      }
      // Severed carries down the vessel. The first resected sample severs itself and every later
      // sample at this vessel, unless an ancestor already severed them. Example: if the parent's
      // nearest sample is connected and only the third of five samples is resected, the result is
      // -1, -1, index, index, index.
      for (std::size_t k = first; k < result.samples.size(); ++k)
      {
        if (severed < 0 && result.samples[k].resected)
        {
          severed = index;
        }
        result.samples[k].severed = severed;
      }
      self = index;
    }
    // Children are pushed in reverse so they pop in order 0, 1, 2. This fixes the depth-first
    // order of vesselIds.
    for (int i = node->countChildren() - 1; i >= 0; --i)
    {
      stack.emplace_back(node->getChild(i), self);
    }
  }
  return result;
}

void
FunctionalRemnant::Compute()
{
  // Inputs are checked before anything is allocated, and a throw leaves the earlier labels and
  // figures in place.
  if (!m_Proposal || !m_Proposal->IsInitialized() || m_Proposal->GetDimension() != 3)
  {
    throw std::runtime_error("the functional remnant needs the proposal's 3D label image");
  }
  if (!m_Descriptor)
  {
    throw std::runtime_error("the functional remnant needs the proposal's label descriptions");
  }
  if (!m_Portal && !m_Hepatic)
  {
    throw std::runtime_error("the functional remnant needs a portal or a hepatic vessel tree");
  }
  const Image * proposal = m_Proposal;
  const Geometry3D * geometry = proposal->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  const std::size_t size[3] = { proposal->GetDimension(0), proposal->GetDimension(1), proposal->GetDimension(2) };
  const double frameSpacing[3] = { spacing[0], spacing[1], spacing[2] };
  const std::size_t voxels = size[0] * size[1] * size[2];
  // Cubic mm divided by 1000 gives ml. Example: a spacing of 0.8 × 0.8 × 2 gives 1.28 mm³, or
  // 0.00128 ml per voxel.
  const double voxelMl = spacing[0] * spacing[1] * spacing[2] / 1000.0;

  // The output starts as the remnant mask (Functional on every remnant
  // voxel; its fresh memory is zero elsewhere and stays untouched there),
  // which the labeller takes as its mask; the losses are then filled in.
  auto labels = Image::New();
  labels->Initialize(MakePixelType<unsigned char>(), 3, proposal->GetDimensions());
  labels->SetClonedGeometry(geometry);
  auto * out = static_cast<std::uint8_t *>(labels->GetData());
  const RemnantLabels remnantLabels(*m_Descriptor);
  Figures figures;
  std::size_t organVoxels = 0;
  // A row is one run along x at fixed y and z. Row r covers flat indices r·size[0] up to
  // (r+1)·size[0] - 1, matching the flat index used below.
  const std::size_t rowCount = size[1] * size[2];
  // Lets the final pass skip rows that hold no remnant voxel.
  std::vector<std::uint8_t> remnantRows(rowCount, 0);
  AccessFixedDimensionByItk<AllPixelTypes, 3>(proposal,
                                              [&](auto * image)
                                              {
                                                const auto * voxels = image->GetBufferPointer();
                                                for (std::size_t row = 0; row < rowCount; ++row)
                                                {
                                                  const std::size_t first = row * size[0];
                                                  std::size_t inRemnant = 0;
                                                  for (std::size_t i = first; i < first + size[0]; ++i)
                                                  {
                                                    // Zero is background. Every other value counts
                                                    // towards the organ volume, whether resected or
                                                    // remaining.
                                                    if (voxels[i] == 0)
                                                    {
                                                      continue;
                                                    }
                                                    ++organVoxels;
                                                    if (remnantLabels.Contains(voxels[i]))
                                                    {
                                                      out[i] = Functional;
                                                      ++inRemnant;
                                                    }
                                                  }
                                                  remnantRows[row] = inRemnant > 0;
                                                  figures.remnantVoxels += inRemnant;
                                                }
                                              });

  // Whether a voxel is organ outside the remnant (the accessor shares the
  // proposal's voxels, which outlive this call).
  std::function<bool(std::size_t)> resectedVoxel;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(proposal,
                                              [&](auto * image)
                                              {
                                                const auto * voxels = image->GetBufferPointer();
                                                resectedVoxel = [voxels, &remnantLabels](std::size_t i)
                                                { return voxels[i] != 0 && !remnantLabels.Contains(voxels[i]); };
                                              });

  // The side of a sample: the cut's side test, or the voxel it lies in.
  std::function<bool(const Point3D &)> resected;
  // The cut test captures its inputs by value. The label test below captures geometry, size and
  // resectedVoxel by reference, so it must not be used after Compute returns.
  if (m_Cut)
  {
    const CuttingSurface * cut = m_Cut;
    const bool above = m_ResectAbove;
    resected = [cut, above](const Point3D & p) { return (cut->SideOf(p) > 0.0) == above; };
  }
  else
  {
    resected = [&](const Point3D & p)
    {
      Index3D index;
      geometry->WorldToIndex(p, index);
      for (int a = 0; a < 3; ++a)
      {
        // A sample outside the image grid counts as kept.
        if (index[a] < 0 || static_cast<std::size_t>(index[a]) >= size[a])
        {
          return false;
        }
      }
      // Flat index x + size[0]·(y + size[1]·z).
      return resectedVoxel(index[0] + size[0] * (index[1] + size[1] * static_cast<std::size_t>(index[2])));
    };
  }

  // Per tree, the severed vessel (1-based, 0 when connected) of each remnant
  // voxel's nearest sample.
  struct Free
  {
    void
    operator()(std::uint32_t * p) const
    {
      std::free(p);
    }
  };
  struct TreeResult
  {
    Tree tree;
    SampleClassification samples;
    // Fresh zero memory: the labeller writes only remnant voxels.
    std::unique_ptr<std::uint32_t, Free> severed;
  };
  std::vector<TreeResult> trees;
  for (const auto & [tree, handle] :
       { std::make_pair(Tree::Portal, m_Portal), std::make_pair(Tree::Hepatic, m_Hepatic) })
  {
    if (!handle)
    {
      continue;
    }
    TreeResult r{ tree, ClassifySamples(handle, resected), {} };
    std::vector<NearestSeedLabeler::Seed> seeds;
    std::vector<std::uint32_t> seedLabels;
    seeds.reserve(r.samples.samples.size());
    seedLabels.reserve(r.samples.samples.size());
    std::size_t cutOff = 0;
    for (const Sample & s : r.samples.samples)
    {
      ContinuousIndex3D at;
      geometry->WorldToIndex(s.position, at);
      // Seed positions are continuous voxel indices scaled by the spacing. This puts them in the
      // same frame as frameSpacing, so seed distances match the grid the labeller walks.
      seeds.push_back({ at[0] * spacing[0],
                        at[1] * spacing[1],
                        at[2] * spacing[2],
                        static_cast<std::uint32_t>(SuppliedTissueClassifier::volumeIdOf(s.vesselId)) });
      // Shifted by one so that 0 means connected. Example: severed index 3 becomes label 4, which
      // later counts in lostThrough[t][4] and maps back to vesselIds[3].
      seedLabels.push_back(static_cast<std::uint32_t>(s.severed + 1));
      cutOff += s.severed >= 0;
    }
    (tree == Tree::Portal ? figures.portalSamples : figures.hepaticSamples) = seeds.size();
    (tree == Tree::Portal ? figures.portalCutOffSamples : figures.hepaticCutOffSamples) = cutOff;
    (tree == Tree::Portal ? figures.hasPortal : figures.hasHepatic) = true;
    // calloc gives the zeroed memory that non-remnant voxels keep. At least one element is
    // requested so that an empty image's zero-size request cannot return null and be taken for
    // failure.
    r.severed.reset(static_cast<std::uint32_t *>(std::calloc(std::max<std::size_t>(voxels, 1), sizeof(std::uint32_t))));
    if (!r.severed)
    {
      throw std::runtime_error("cannot allocate the nearest samples of " + std::to_string(voxels) + " voxels");
    }
    // out serves as the mask. For each remnant voxel, the severed label of its nearest seed is
    // written into r.severed.
    NearestSeedLabeler::Label(out,
                              size,
                              frameSpacing,
                              seeds,
                              seedLabels,
                              r.severed.get(),
                              m_NumberOfThreads,
                              {},
                              NearestSeedLabeler::Output::Zeros);
    trees.push_back(std::move(r));
  }

  // One counter per severed label per tree. Slot 0 stays unused because connected voxels are not
  // counted.
  std::vector<std::vector<std::size_t>> lostThrough(trees.size());
  for (std::size_t t = 0; t < trees.size(); ++t)
  {
    lostThrough[t].assign(trees[t].samples.vesselIds.size() + 1, 0);
  }
  for (std::size_t row = 0; row < rowCount; ++row)
  {
    if (!remnantRows[row])
    {
      continue;
    }
    for (std::size_t i = row * size[0]; i < (row + 1) * size[0]; ++i)
    {
      // Voxels still Outside after the first pass are not in the remnant and keep the value 0.
      if (out[i] == Outside)
      {
        continue;
      }
      bool noInflow = false;
      bool noOutflow = false;
      for (std::size_t t = 0; t < trees.size(); ++t)
      {
        const std::uint32_t severed = trees[t].severed.get()[i];
        if (severed != 0)
        {
          ++lostThrough[t][severed];
          (trees[t].tree == Tree::Portal ? noInflow : noOutflow) = true;
        }
      }
      // A voxel lost through both trees becomes NoInflowNoOutflow and counts in both
      // noInflowVoxels and noOutflowVoxels. Only voxels lost through neither tree count as
      // functional.
      out[i] = noInflow ? (noOutflow ? NoInflowNoOutflow : NoInflow) : (noOutflow ? NoOutflow : Functional);
      figures.functionalVoxels += !noInflow && !noOutflow;
      figures.noInflowVoxels += noInflow;
      figures.noOutflowVoxels += noOutflow;
    }
  }
  for (std::size_t t = 0; t < trees.size(); ++t)
  {
    // Starts at 1 to skip the connected slot. Slot v maps to vesselIds[v - 1].
    for (std::size_t v = 1; v < lostThrough[t].size(); ++v)
    {
      if (lostThrough[t][v] > 0)
      {
        figures.byVessel.push_back({ trees[t].tree,
                                     trees[t].samples.vesselIds[v - 1],
                                     lostThrough[t][v],
                                     static_cast<double>(lostThrough[t][v]) * voxelMl });
      }
    }
  }
  // Largest loss first, then portal before hepatic, then the smaller vessel id.
  std::stable_sort(figures.byVessel.begin(),
                   figures.byVessel.end(),
                   [](const SeveredVessel & a, const SeveredVessel & b)
                   {
                     if (a.voxels != b.voxels)
                       return a.voxels > b.voxels;
                     if (a.tree != b.tree)
                       return a.tree == Tree::Portal;
                     return a.vesselId < b.vesselId;
                   });
  // organMl counts every nonzero proposal voxel, resected ones included, so Percent gives shares
  // of the whole organ.
  figures.organMl = static_cast<double>(organVoxels) * voxelMl;
  figures.remnantMl = static_cast<double>(figures.remnantVoxels) * voxelMl;
  figures.functionalMl = static_cast<double>(figures.functionalVoxels) * voxelMl;
  figures.noInflowMl = static_cast<double>(figures.noInflowVoxels) * voxelMl;
  figures.noOutflowMl = static_cast<double>(figures.noOutflowVoxels) * voxelMl;
  // Stored last, so any throw above leaves the previous labels and figures.
  m_Labels = labels;
  m_Figures = std::move(figures);
}
} // namespace vemo

// Speed of the tree stream and of deep copies on a tree of 100,000 vessels
// with 20 samples each.
#include <random>
#include <sstream>
#include <streambuf>

#include <benchmark/benchmark.h>

#include "vemoVesselTree.h"
#include "vemoVesselTreeTools.h"

namespace
{
using namespace vemo;

constexpr int vesselCount = 100000;
constexpr int elementsPerVessel = 20;

/** A random branching tree (each vessel hangs off a random earlier one) with
 * samples spread over a liver-sized box. */
VesselTreeHandle
makeTree()
{
  std::mt19937 random(2000);
  std::uniform_real_distribution<float> position(-200.0f, 200.0f);
  std::uniform_real_distribution<float> diameter(0.5f, 15.0f);
  std::vector<LinkedNode<VesselHandle> *> nodes;
  nodes.reserve(vesselCount);
  for (int i = 0; i < vesselCount; ++i)
  {
    VesselHandle vessel(new Vessel(i));
    vessel->getProperties().setBloodVesselType(i % 5);
    for (int e = 0; e < elementsPerVessel; ++e)
    {
      vessel->getElementsList().add({ position(random), position(random), position(random), diameter(random), 0u });
    }
    LinkedNode<VesselHandle> * parent =
      i == 0 ? nullptr : nodes[std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(random)];
    nodes.push_back(new LinkedNode<VesselHandle>(std::move(vessel), parent));
    if (parent)
    {
      parent->addChild(nodes.back());
    }
  }
  return VesselTreeHandle(new LinkedVesselTree(nodes.front(), false));
}

/** The tree as built: its nodes lie scattered in memory, in no walking order. */
const VesselTreeHandle &
scatteredTree()
{
  static const VesselTreeHandle tree = makeTree();
  return tree;
}

const std::string &
sharedText()
{
  static const std::string text = [] {
    std::ostringstream os;
    os << scatteredTree();
    return os.str();
  }();
  return text;
}

/** The tree as read from a file, which is how trees normally come in. */
const VesselTreeHandle &
sharedTree()
{
  static const VesselTreeHandle tree = [] {
    std::istringstream is(sharedText());
    VesselTreeHandle read;
    is >> read;
    return read;
  }();
  return tree;
}

/** Reads straight from a string's memory, as a file buffer does from its block. */
class MemoryBuffer : public std::streambuf
{
public:
  explicit MemoryBuffer(const std::string & text)
  {
    char * begin = const_cast<char *>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

void
BM_WriteTreeStream(benchmark::State & state)
{
  const VesselTreeHandle & tree = sharedTree();
  std::size_t bytes = 0;
  for (auto _ : state)
  {
    std::ostringstream os;
    os << tree;
    bytes = static_cast<std::size_t>(os.tellp());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteTreeStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void
BM_ReadTreeStream(benchmark::State & state)
{
  const std::string & text = sharedText();
  for (auto _ : state)
  {
    MemoryBuffer buffer(text);
    std::istream is(&buffer);
    VesselTreeHandle tree;
    is >> tree;
    state.PauseTiming();
    if (tree->count() != vesselCount)
    {
      state.SkipWithError("the tree read back is incomplete");
    }
    tree = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadTreeStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void
BM_ReadTreeStreamFromStringStream(benchmark::State & state)
{
  const std::string & text = sharedText();
  for (auto _ : state)
  {
    state.PauseTiming();
    std::istringstream is(text);
    state.ResumeTiming();
    VesselTreeHandle tree;
    is >> tree;
    state.PauseTiming();
    tree = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadTreeStreamFromStringStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void
BM_CloneTree(benchmark::State & state, const VesselTreeHandle & (*source)())
{
  const VesselTreeHandle & tree = source();
  for (auto _ : state)
  {
    VesselTreeHandle copy = VesselTreeTools::Clone(tree);
    benchmark::DoNotOptimize(copy.getPointer());
    state.PauseTiming();
    copy = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_CloneTree, ReadFromFile, &sharedTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CloneTree, Scattered, &scatteredTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void
BM_DeleteTree(benchmark::State & state)
{
  for (auto _ : state)
  {
    state.PauseTiming();
    VesselTreeHandle copy = VesselTreeTools::Clone(sharedTree());
    state.ResumeTiming();
    copy = nullptr;
  }
}
BENCHMARK(BM_DeleteTree)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

// Speed of the tree stream and of deep copies on a tree of 100,000 vessels
// with 20 samples each; walking, writing and reading the extreme shapes: a
// root with 200,000 children and a comb 100,000 levels deep (every level a
// side leaf and the next level), each of which takes time linear in its size.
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
  static const std::string text = []
  {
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
  static const VesselTreeHandle tree = []
  {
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

constexpr int wideChildren = 200000;
constexpr int combLevels = 100000;

/** Shape 0: a root with wideChildren leaves; shape 1: a comb of combLevels
 * levels. Every vessel has two samples. */
VesselTreeHandle
makeShape(int shape)
{
  int id = 0;
  const auto vessel = [&id]
  {
    VesselHandle v(new Vessel(id++));
    v->getElementsList().add({ 0.0f, 0.0f, 0.0f, 2.0f, 0u });
    v->getElementsList().add({ 1.0f, 0.0f, 0.0f, 2.0f, 0u });
    return v;
  };
  auto * root = new LinkedNode<VesselHandle>(vessel(), nullptr);
  LinkedNode<VesselHandle> * spine = root;
  for (int i = 0; i < (shape == 0 ? wideChildren : combLevels); ++i)
  {
    spine->addChild(new LinkedNode<VesselHandle>(vessel(), spine));
    if (shape == 1)
    {
      auto * next = new LinkedNode<VesselHandle>(vessel(), spine);
      spine->addChild(next);
      spine = next;
    }
  }
  return VesselTreeHandle(new LinkedVesselTree(root, false));
}

const VesselTreeHandle &
shape(int which)
{
  static const VesselTreeHandle shapes[] = { makeShape(0), makeShape(1) };
  return shapes[which];
}

const char * const shapeNames[] = { "wide", "comb" };

/** Walks the whole tree: 0 preorder, 1 postorder, 2 level order, 3 leaves. */
void
BM_WalkShape(benchmark::State & state)
{
  const VesselTreeHandle & tree = shape(static_cast<int>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  long long visited = 0;
  for (auto _ : state)
  {
    VesselTreeIteratorHandle it(kind == 0   ? tree->preorderIterator()
                                : kind == 1 ? tree->postorderIterator()
                                : kind == 2 ? tree->levelorderIterator(1 << 30)
                                            : tree->leafIterator());
    visited = 0;
    while (it->hasNext())
    {
      benchmark::DoNotOptimize(it->next().getPointer());
      ++visited;
    }
  }
  static const char * const kinds[] = { "preorder", "postorder", "levelorder", "leaves" };
  state.SetLabel(std::string(shapeNames[state.range(0)]) + " " + kinds[kind]);
  state.counters["nodes"] = static_cast<double>(visited);
}
BENCHMARK(BM_WalkShape)->ArgsProduct({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit(benchmark::kMillisecond)->UseRealTime();

/** Writes the tree as a tree stream and reads it back. */
void
BM_WriteAndReadShape(benchmark::State & state)
{
  const VesselTreeHandle & tree = shape(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state)
  {
    std::stringstream text;
    text << tree;
    bytes = text.str().size();
    VesselTreeHandle back;
    text >> back;
    benchmark::DoNotOptimize(back.getPointer());
  }
  state.SetLabel(shapeNames[state.range(0)]);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteAndReadShape)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

#include "vemoEdgeCollapseDecimation.h"

#include "vemoMacros.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vemo
{
namespace
{
using Vec = std::array<double, 3>;

Vec
Sub(const Vec & a, const Vec & b)
{
  return { a[0] - b[0], a[1] - b[1], a[2] - b[2] };
}
Vec
Cross(const Vec & a, const Vec & b)
{
  return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
double
Dot(const Vec & a, const Vec & b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/** Symmetric 4x4 matrix of a sum of squared plane distances. */
struct Quadric
{
  double a[10] = {};

  void
  AddPlane(const Vec & n, double d, double weight)
  {
    a[0] += weight * n[0] * n[0];
    a[1] += weight * n[0] * n[1];
    a[2] += weight * n[0] * n[2];
    a[3] += weight * n[0] * d;
    a[4] += weight * n[1] * n[1];
    a[5] += weight * n[1] * n[2];
    a[6] += weight * n[1] * d;
    a[7] += weight * n[2] * n[2];
    a[8] += weight * n[2] * d;
    a[9] += weight * d * d;
  }
  void
  Add(const Quadric & q)
  {
    for (int i = 0; i < 10; ++i)
      a[i] += q.a[i];
  }
  double
  Error(const Vec & p) const
  {
    const double x = p[0], y = p[1], z = p[2];
    return a[0] * x * x + 2 * a[1] * x * y + 2 * a[2] * x * z + 2 * a[3] * x + a[4] * y * y + 2 * a[5] * y * z +
           2 * a[6] * y + a[7] * z * z + 2 * a[8] * z + a[9];
  }
};

/** Collapse of vertex `from` into its neighbour `to`. */
struct Candidate
{
  double error;
  std::uint32_t from, to;

  bool
  operator<(const Candidate & other) const
  {
    if (error != other.error)
      return error < other.error;
    if (from != other.from)
      return from < other.from;
    return to < other.to;
  }
};

class Decimator
{
public:
  Decimator(const std::vector<float> & positions, const std::vector<unsigned int> & triangles)
    : m_Triangles(triangles)
  {
    const std::size_t vertexCount = positions.size() / 3;
    m_Positions.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v)
    {
      m_Positions[v] = { positions[3 * v], positions[3 * v + 1], positions[3 * v + 2] };
    }
    const std::size_t triangleCount = triangles.size() / 3;
    m_Triangles.resize(3 * triangleCount);
    m_TriangleAlive.assign(triangleCount, 1);
    m_Alive = triangleCount;

    m_TriangleCount.assign(vertexCount, 0);
    for (unsigned int v : m_Triangles)
      ++m_TriangleCount[v];
    BuildAround();

    m_Quadrics.resize(vertexCount);
    for (std::size_t t = 0; t < triangleCount; ++t)
    {
      const Vec & p0 = m_Positions[m_Triangles[3 * t]];
      const Vec n = Normal(t);
      const double length = std::sqrt(Dot(n, n));
      if (length == 0.0)
        continue;
      const Vec unit = { n[0] / length, n[1] / length, n[2] / length };
      Quadric q;
      q.AddPlane(unit, -Dot(unit, p0), 0.5 * length);
      for (int k = 0; k < 3; ++k)
        m_Quadrics[m_Triangles[3 * t + k]].Add(q);
    }

    m_OwnError.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v)
      m_OwnError[v] = m_Quadrics[v].Error(m_Positions[v]);
    m_Mark.assign(vertexCount, 0);
    m_Locked.assign(vertexCount, 0);
    for (std::size_t v = 0; v < vertexCount; ++v)
      m_Locked[v] = !IsInteriorFan(static_cast<std::uint32_t>(v));
  }

  std::vector<unsigned int>
  Run(std::size_t target)
  {
    // In passes: every vertex's cheapest collapse, cheapest first, up to the
    // median error, each vertex in at most one collapse per pass (sorting
    // once per pass instead of keeping a priority queue of every edge). A
    // vertex's cheapest collapse is computed anew only when its
    // neighbourhood or a neighbour's quadric changed.
    const auto vertexCount = static_cast<std::uint32_t>(m_TriangleCount.size());
    std::vector<std::uint32_t> touched(vertexCount, 0);
    std::vector<Candidate> best(vertexCount);
    m_Dirty.assign(vertexCount, 1);
    std::vector<Candidate> candidates;
    for (std::uint32_t pass = 1; m_Alive > target; ++pass)
    {
      if (pass > 1)
        BuildAround();
      candidates.clear();
      for (std::uint32_t v = 0; v < vertexCount; ++v)
      {
        if (m_Locked[v] || m_TriangleCount[v] == 0)
          continue;
        if (m_Dirty[v])
        {
          best[v] = Cheapest(v);
          m_Dirty[v] = 0;
        }
        if (best[v].to != v)
          candidates.push_back(best[v]);
      }
      if (candidates.empty())
        break;
      const auto median = candidates.begin() + static_cast<std::ptrdiff_t>((candidates.size() - 1) / 2);
      std::nth_element(candidates.begin(), median, candidates.end());
      std::sort(candidates.begin(), median);
      std::size_t collapsed = 0;
      for (auto c = candidates.begin(); c <= median && m_Alive > target; ++c)
      {
        if (touched[c->from] == pass || touched[c->to] == pass || !CanCollapse(c->from, c->to))
          continue;
        touched[c->from] = touched[c->to] = pass;
        Collapse(c->from, c->to);
        ++collapsed;
      }
      if (collapsed == 0)
        break;
    }
    std::vector<unsigned int> kept;
    kept.reserve(3 * m_Alive);
    for (std::size_t t = 0; t < m_TriangleAlive.size(); ++t)
      if (m_TriangleAlive[t])
        kept.insert(kept.end(), m_Triangles.begin() + 3 * t, m_Triangles.begin() + 3 * t + 3);
    return kept;
  }

private:
  /** The collapse of v into the neighbour that leaves the least error (to == v when v has none). */
  Candidate
  Cheapest(std::uint32_t v) const
  {
    Candidate best{ HUGE_VAL, v, v };
    const Quadric & quadric = m_Quadrics[v];
    for (std::uint32_t t : Around(v))
      for (int k = 0; k < 3; ++k)
      {
        const std::uint32_t u = m_Triangles[3 * static_cast<std::size_t>(t) + k];
        if (u == v || m_Locked[u])
          continue;
        // The summed quadric at u: v's part plus u's own error there.
        const Candidate c{ std::max(0.0, quadric.Error(m_Positions[u]) + m_OwnError[u]), v, u };
        if (c < best)
          best = c;
      }
    return best;
  }

  Vec
  Normal(std::size_t t) const
  {
    const Vec & p0 = m_Positions[m_Triangles[3 * t]];
    return Cross(Sub(m_Positions[m_Triangles[3 * t + 1]], p0), Sub(m_Positions[m_Triangles[3 * t + 2]], p0));
  }

  /** The vertices after and before `v` in triangle t (orientation order). */
  void
  NextAndPrevious(std::uint32_t t, std::uint32_t v, std::uint32_t & next, std::uint32_t & previous) const
  {
    const unsigned int * tri = &m_Triangles[3 * static_cast<std::size_t>(t)];
    const int k = tri[0] == v ? 0 : (tri[1] == v ? 1 : 2);
    next = tri[(k + 1) % 3];
    previous = tri[(k + 2) % 3];
  }

  /** The triangles around v form one closed, consistently oriented fan. */
  bool
  IsInteriorFan(std::uint32_t v) const
  {
    const std::uint32_t * around = Around(v).begin();
    const std::size_t size = Around(v).size();
    if (size < 3)
      return false;
    // Walk from the first triangle to the one whose previous vertex is this
    // one's next, until back at the start.
    std::uint32_t next, previous;
    NextAndPrevious(around[0], v, next, previous);
    const std::uint32_t start = previous;
    std::size_t steps = 1;
    while (next != start)
    {
      std::size_t found = size;
      for (std::size_t i = 0; i < size; ++i)
      {
        std::uint32_t n2, p2;
        NextAndPrevious(around[i], v, n2, p2);
        if (p2 == next)
        {
          if (found != size)
            return false; // two triangles continue the fan: not a manifold vertex
          found = i;
        }
      }
      if (found == size || ++steps > size)
        return false;
      std::uint32_t p2;
      NextAndPrevious(around[found], v, next, p2);
    }
    return steps == size;
  }

  bool
  CanCollapse(std::uint32_t from, std::uint32_t to)
  {
    if (m_Locked[from])
      return false;
    // The edge's two triangles and the vertices opposite it.
    std::uint32_t opposite[2];
    int shared = 0;
    for (std::uint32_t t : Around(from))
    {
      const unsigned int * tri = &m_Triangles[3 * static_cast<std::size_t>(t)];
      if (!m_TriangleAlive[t] || (tri[0] != to && tri[1] != to && tri[2] != to))
        continue;
      if (shared == 2)
        return false;
      opposite[shared++] = tri[0] != to && tri[0] != from ? tri[0] : (tri[1] != to && tri[1] != from ? tri[1] : tri[2]);
    }
    if (shared != 2 || opposite[0] == opposite[1])
      return false;
    if (m_TriangleCount[opposite[0]] <= 3 || m_TriangleCount[opposite[1]] <= 3)
      return false;

    // Link condition: the neighbours both vertices share are the two opposite ones.
    ++m_Stamp;
    for (std::uint32_t t : Around(from))
      for (int k = 0; k < 3; ++k)
        if (m_TriangleAlive[t])
          m_Mark[m_Triangles[3 * static_cast<std::size_t>(t) + k]] = m_Stamp;
    std::size_t common = 0;
    const std::uint32_t seen = ++m_Stamp;
    for (std::uint32_t t : Around(to))
      for (int k = 0; k < 3; ++k)
      {
        const std::uint32_t w = m_Triangles[3 * static_cast<std::size_t>(t) + k];
        if (!m_TriangleAlive[t] || w == from || w == to)
          continue;
        if (m_Mark[w] == seen - 1)
        {
          m_Mark[w] = seen;
          ++common;
        }
      }
    if (common != 2)
      return false;

    // No moved triangle may turn over or collapse to a line.
    for (std::uint32_t t : Around(from))
    {
      const unsigned int * tri = &m_Triangles[3 * static_cast<std::size_t>(t)];
      if (!m_TriangleAlive[t] || tri[0] == to || tri[1] == to || tri[2] == to)
        continue;
      const Vec before = Normal(t);
      Vec p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = m_Positions[tri[k] == from ? to : tri[k]];
      const Vec after = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
      const double afterLength2 = Dot(after, after);
      if (afterLength2 == 0.0 || Dot(before, after) <= 0.0)
        return false;
    }
    return true;
  }

  /** Removes `from`: its two triangles with `to` go, its others take `to` instead.
   * The lists of triangles around vertices are not updated until the next
   * pass; until then they may hold removed triangles, and `to` misses the
   * ones it took over (it takes part in no other collapse of the pass). */
  void
  Collapse(std::uint32_t from, std::uint32_t to)
  {
    for (std::uint32_t t : Around(from))
    {
      if (!m_TriangleAlive[t])
        continue;
      unsigned int * tri = &m_Triangles[3 * static_cast<std::size_t>(t)];
      if (tri[0] == to || tri[1] == to || tri[2] == to)
      {
        m_TriangleAlive[t] = 0;
        --m_Alive;
        for (int k = 0; k < 3; ++k)
          --m_TriangleCount[tri[k]];
      }
      else
      {
        for (int k = 0; k < 3; ++k)
          if (tri[k] == from)
            tri[k] = to;
        --m_TriangleCount[from];
        ++m_TriangleCount[to];
      }
    }
    m_Quadrics[to].Add(m_Quadrics[from]);
    m_OwnError[to] = m_Quadrics[to].Error(m_Positions[to]);
    // Their cheapest collapses change: `to` and every neighbour of it now.
    for (const std::uint32_t v : { from, to })
      for (std::uint32_t t : Around(v))
        if (m_TriangleAlive[t])
          for (int k = 0; k < 3; ++k)
            m_Dirty[m_Triangles[3 * static_cast<std::size_t>(t) + k]] = 1;
  }

  /** The triangles around each vertex, as one array in vertex order. */
  void
  BuildAround()
  {
    const std::size_t vertexCount = m_TriangleCount.size();
    m_AroundStart.assign(vertexCount + 1, 0);
    for (std::size_t v = 0; v < vertexCount; ++v)
      m_AroundStart[v + 1] = m_AroundStart[v] + m_TriangleCount[v];
    m_AroundTriangles.resize(m_AroundStart[vertexCount]);
    m_Fill.assign(m_AroundStart.begin(), m_AroundStart.end() - 1);
    for (std::size_t t = 0; t < m_TriangleAlive.size(); ++t)
      if (m_TriangleAlive[t])
        for (int k = 0; k < 3; ++k)
          m_AroundTriangles[m_Fill[m_Triangles[3 * t + k]]++] = static_cast<std::uint32_t>(t);
  }

  struct Range
  {
    const std::uint32_t * first;
    const std::uint32_t * last;
    const std::uint32_t *
    begin() const
    {
      return first;
    }
    const std::uint32_t *
    end() const
    {
      return last;
    }
    std::size_t
    size() const
    {
      return static_cast<std::size_t>(last - first);
    }
  };
  Range
  Around(std::uint32_t v) const
  {
    return { m_AroundTriangles.data() + m_AroundStart[v], m_AroundTriangles.data() + m_AroundStart[v + 1] };
  }

  std::vector<Vec> m_Positions;
  std::vector<unsigned int> m_Triangles;
  std::vector<unsigned char> m_TriangleAlive;
  std::size_t m_Alive = 0;
  std::vector<std::uint32_t> m_TriangleCount; // alive triangles around each vertex
  std::vector<std::size_t> m_AroundStart;
  std::vector<std::uint32_t> m_AroundTriangles;
  std::vector<std::size_t> m_Fill;
  std::vector<Quadric> m_Quadrics;
  std::vector<double> m_OwnError; // each vertex's quadric at its own position
  std::vector<std::uint32_t> m_Mark;
  std::uint32_t m_Stamp = 0;
  std::vector<unsigned char> m_Locked;
  std::vector<unsigned char> m_Dirty;
};
} // namespace

std::vector<unsigned int>
EdgeCollapseDecimation::Decimate(const std::vector<float> & positions,
                                 const std::vector<unsigned int> & triangles,
                                 std::size_t targetTriangles)
{
  const std::size_t vertexCount = positions.size() / 3;
  for (unsigned int index : triangles)
  {
    if (index >= vertexCount)
    {
      vemoGenericExceptionMacro(<< "triangle vertex " << index << " of a surface with " << vertexCount << " vertices");
    }
  }
  Decimator decimator(positions, triangles);
  return decimator.Run(targetTriangles);
}
} // namespace vemo

#include "vemoObjectDistanceMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <itkMacro.h>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
[[noreturn]] void
refuse(const std::string & message)
{
  throw itk::InvalidArgumentError(VEMO_SOURCE_PATH, __LINE__, "ObjectDistanceMap: " + message, ITK_LOCATION);
}

/** The 1D squared distance transform of one run of object voxels with a
 * background voxel (value 0) on either side: out[i] = min over j of
 * f[j] + w2 (i - j)^2, where f[0] and f[m - 1] are the two background voxels
 * and out is written for 1..m-2 only. Lower envelope of parabolas. */
class RunTransform
{
public:
  void
  operator()(const double * f, std::size_t m, double w2, double * out)
  {
    if (m_Vertex.size() < m)
    {
      m_Vertex.resize(m);
      m_Bound.resize(m + 1);
    }
    std::size_t k = 0;
    m_Vertex[0] = 0;
    m_Bound[0] = -std::numeric_limits<double>::infinity();
    m_Bound[1] = std::numeric_limits<double>::infinity();
    for (std::size_t q = 1; q < m; ++q)
    {
      const double fq = f[q] + w2 * static_cast<double>(q) * static_cast<double>(q);
      double s = 0.0;
      for (;;)
      {
        const double v = static_cast<double>(m_Vertex[k]);
        s = (fq - (f[m_Vertex[k]] + w2 * v * v)) / (2.0 * w2 * (static_cast<double>(q) - v));
        if (s > m_Bound[k] || k == 0)
        {
          break;
        }
        --k;
      }
      ++k;
      m_Vertex[k] = q;
      m_Bound[k] = s;
      m_Bound[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (std::size_t q = 1; q + 1 < m; ++q)
    {
      while (m_Bound[k + 1] < static_cast<double>(q))
      {
        ++k;
      }
      const double d = static_cast<double>(q) - static_cast<double>(m_Vertex[k]);
      out[q] = w2 * d * d + f[m_Vertex[k]];
    }
  }

private:
  std::vector<std::size_t> m_Vertex;
  std::vector<double> m_Bound;
};
} // namespace

std::vector<float>
ObjectDistanceMap::Compute(const std::vector<std::uint64_t> & objects,
                           const std::array<std::uint64_t, 3> & extent,
                           const std::array<double, 3> & spacing)
{
  for (double s : spacing)
  {
    if (!std::isfinite(s) || s <= 0.0)
    {
      refuse("the voxel size must be finite and positive");
    }
  }
  const std::uint64_t sx = extent[0];
  const std::uint64_t sy = extent[1];
  const std::uint64_t sz = extent[2];
  const std::size_t n = objects.size();
  if (n == 0)
  {
    return {};
  }
  if (sx == 0 || sy == 0 || sz == 0 || sx > std::numeric_limits<std::uint64_t>::max() / sy ||
      sx * sy > std::numeric_limits<std::uint64_t>::max() / sz)
  {
    refuse("the extent holds no voxels or too many");
  }
  const std::uint64_t plane = sx * sy;
  for (std::size_t k = 0; k < n; ++k)
  {
    if (objects[k] >= plane * sz || (k > 0 && objects[k] <= objects[k - 1]))
    {
      refuse("object voxels must be ascending indices inside the extent");
    }
  }
  if (plane > std::numeric_limits<std::size_t>::max() / 8)
  {
    refuse("the slices are too large");
  }

  if (sz >= std::numeric_limits<std::uint32_t>::max())
  {
    refuse("the volume has too many slices");
  }
  // Slices are numbered from 1 below, so that 0 can mean "none".
  auto slice = [&](std::size_t k) { return static_cast<std::uint32_t>(objects[k] / plane) + 1; };

  // Along z: the distance in voxels to the nearest background voxel of the
  // column, from the start and the end of each run of object voxels.
  std::vector<std::uint32_t> zRun(n);
  {
    std::vector<std::uint32_t> last(plane, 0);    // slice of the column's latest object voxel
    std::vector<std::uint32_t> runEdge(plane, 0); // slice where its run began (or ends)
    for (std::size_t k = 0; k < n; ++k)
    {
      const std::uint32_t z = slice(k);
      const std::uint64_t p = objects[k] % plane;
      if (last[p] == 0 || last[p] + 1 != z)
      {
        runEdge[p] = z;
      }
      last[p] = z;
      zRun[k] = z - runEdge[p] + 1;
    }
    std::fill(last.begin(), last.end(), 0);
    for (std::size_t k = n; k-- > 0;)
    {
      const std::uint32_t z = slice(k);
      const std::uint64_t p = objects[k] % plane;
      if (last[p] == 0 || last[p] != z + 1)
      {
        runEdge[p] = z;
      }
      last[p] = z;
      zRun[k] = std::min(zRun[k], runEdge[p] - z + 1);
    }
  }

  const double wx = spacing[0] * spacing[0];
  const double wy = spacing[1] * spacing[1];
  const double wz = spacing[2] * spacing[2];
  std::vector<float> result(n);
  std::vector<std::uint32_t> stamp(plane, 0); // slice whose object voxels the slice arrays hold
  std::vector<float> alongZ(plane);           // squared distance after the z pass
  std::vector<float> alongZY(plane);          // after the z and y passes
  std::vector<double> line;
  std::vector<double> transformed;
  RunTransform transform;

  std::size_t sliceBegin = 0;
  while (sliceBegin < n)
  {
    const std::uint32_t z = slice(sliceBegin);
    std::size_t sliceEnd = sliceBegin;
    while (sliceEnd < n && slice(sliceEnd) == z)
    {
      const std::uint64_t p = objects[sliceEnd] % plane;
      stamp[p] = z;
      const double d = static_cast<double>(zRun[sliceEnd]);
      alongZ[p] = static_cast<float>(wz * d * d);
      ++sliceEnd;
    }

    // Along y: every run of object voxels of a column, from its first voxel.
    for (std::size_t k = sliceBegin; k < sliceEnd; ++k)
    {
      const std::uint64_t p = objects[k] % plane;
      const std::uint64_t y = p / sx;
      if (y > 0 && stamp[p - sx] == z)
      {
        continue;
      }
      std::uint64_t length = 1;
      while (y + length < sy && stamp[p + length * sx] == z)
      {
        ++length;
      }
      line.assign(length + 2, 0.0);
      transformed.resize(length + 2);
      for (std::uint64_t i = 0; i < length; ++i)
      {
        line[i + 1] = alongZ[p + i * sx];
      }
      transform(line.data(), length + 2, wy, transformed.data());
      for (std::uint64_t i = 0; i < length; ++i)
      {
        alongZY[p + i * sx] = static_cast<float>(transformed[i + 1]);
      }
    }

    // Along x: runs are consecutive entries of the slice.
    std::size_t k = sliceBegin;
    while (k < sliceEnd)
    {
      const std::uint64_t p = objects[k] % plane;
      const std::uint64_t x = p % sx;
      std::size_t length = 1;
      while (k + length < sliceEnd && objects[k + length] == objects[k] + length && x + length < sx)
      {
        ++length;
      }
      line.assign(length + 2, 0.0);
      transformed.resize(length + 2);
      for (std::size_t i = 0; i < length; ++i)
      {
        line[i + 1] = alongZY[p + i];
      }
      transform(line.data(), length + 2, wx, transformed.data());
      for (std::size_t i = 0; i < length; ++i)
      {
        result[k + i] = static_cast<float>(std::sqrt(transformed[i + 1]));
      }
      k += length;
    }
    sliceBegin = sliceEnd;
  }
  return result;
}
} // namespace vemo

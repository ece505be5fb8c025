#ifndef vemoPhantomTreeGrower_h
#define vemoPhantomTreeGrower_h

#include <cstddef>
#include <functional>
#include <vector>

#include "vemoPhantomCase.h"
#include "vemoPhantomPoint.h"
#include "vemoPhantomRandom.h"

namespace vemo
{
/** Builds a vessel tree in physical space and samples it on demand.
 *
 * Every branch keeps its centre line as a dense polyline (FineStep apart) so
 * that branch points and all checks are independent of the sampling step that
 * the image size asks for. Fixed vessels (trunks) are added with AddBranch();
 * the rest grows with GrowSubtree() by recursive bisection of a cloud of
 * attraction points: a branch heads for its cloud, then splits the cloud across
 * its principal axis and hands each part to one of two child branches, until a
 * cloud holds no more than the leaf size. Paths are gently bent; a path that
 * leaves the allowed region is retried straight and towards other points of the
 * cloud, and dropped as a last resort. */
class PhantomTreeGrower
{
public:
  using Predicate = std::function<bool(const PhantomPoint &)>;

  struct Branch
  {
    std::vector<PhantomPoint> path; // path[0] lies on the parent's path
    int parent = -1;
    std::size_t parentIndex = 0; // index of path[0] in the parent's path
    int segment = PhantomCode::SegmentUndefined;
    int resectionStatus = PhantomCode::StatusUndefined;
    int leaves = 1;
    double diameter = 0.0;
    std::vector<int> children;
  };

  static constexpr double FineStep = 0.25; // mm

  PhantomTreeGrower(PhantomRandom & random, std::size_t leafSize);

  /** A quadratic Bezier curve from a to b, sampled FineStep apart (at least two points). */
  static std::vector<PhantomPoint>
  Curve(const PhantomPoint & a, const PhantomPoint & control, const PhantomPoint & b);

  /** Adds a branch with a given centre line; its first point should be
   * parent.path[parentIndex] (parent -1 for the root). Returns the branch index. */
  int
  AddBranch(int parent, std::size_t parentIndex, std::vector<PhantomPoint> path, int segment);

  /** Grows a subtree from the parent towards the attraction points. Every point
   * of its centre lines satisfies reachable(); all of them except the first
   * branch's way into the territory also satisfy territory(). The subtree's
   * branches carry the segment code. Returns the subtree's root branch or -1 when
   * no way into the territory was found. */
  int
  GrowSubtree(int parent,
              const std::vector<PhantomPoint> & points,
              int segment,
              const Predicate & reachable,
              const Predicate & territory);

  /** Diameters by Murray's law: d = leafDiameter * cbrt(number of leaves below). */
  void
  ComputeDiameters(double leafDiameter);

  /** The tree as plain vessels in preorder, one sample about every step mm plus
   * every branch point. */
  PhantomTree
  Sample(double step, int bloodVesselType) const;

  std::size_t
  GetNumberOfBranches() const
  {
    return m_Branches.size();
  }

  const Branch &
  GetBranch(int index) const
  {
    return m_Branches[index];
  }

  void
  SetResectionStatus(int index, int status)
  {
    m_Branches[index].resectionStatus = status;
  }

  /** Index of the point of the branch's path that is nearest to p. */
  std::size_t
  NearestIndex(int branch, const PhantomPoint & p) const;

private:
  int
  Grow(int parent,
       std::size_t parentIndex,
       const std::vector<PhantomPoint> & cloud,
       int segment,
       bool subtreeRoot,
       const Predicate & reachable,
       const Predicate & territory);

  void
  Split(const std::vector<PhantomPoint> & cloud, std::vector<PhantomPoint> & first, std::vector<PhantomPoint> & second);

  std::vector<PhantomPoint>
  Targets(const std::vector<PhantomPoint> & cloud, const PhantomPoint & start) const;

  PhantomRandom & m_Random;
  std::size_t m_LeafSize;
  std::vector<Branch> m_Branches;
};
} // namespace vemo

#endif

#ifndef vemoNearestSeedLabeler_h
#define vemoNearestSeedLabeler_h

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vemo
{

/** \brief Assigns every voxel of an organ mask to the vessel of its nearest seed.
 *
 * A seed is a sample point of a vessel's centre line together with the id of
 * the vessel it belongs to. For every non-zero voxel of the mask the labeler
 * writes the id of the vessel owning the seed nearest to the voxel centre;
 * every zero voxel gets 0, and with no seed at all the whole output is 0.
 *
 * Frame: voxel (i, j, k) lies at (i*sx, j*sy, k*sz) millimetres, each product
 * evaluated in double; seeds are given in the same frame and may lie outside
 * the volume. Distances are Euclidean.
 *
 * The result is exact: it is the one a brute-force search over all seeds
 * gives when it compares the squared distances
 * dx*dx + dy*dy + dz*dz (dx = voxel x - seed x, and so on, in double).
 * Ties: among seeds whose squared distances are exactly equal, the smallest
 * vessel id wins, so the result does not depend on the order of the seeds.
 * Vessel ids should not be 0, which marks voxels outside the organ.
 *
 * Method: the volume is cut into blocks of 16^3 voxels. For a block with
 * organ voxels, the seed nearest to the block centre (found in a k-d tree)
 * is the block's reference: with d its distance and h the half diagonal of
 * the block's voxel centres, only seeds within d + 2h of the centre can be
 * nearest to any voxel of the block, and those are looked up in a grid of
 * cells the seeds are sorted into. Of them, only seeds that are at least as
 * near as the reference to some point of the block are kept (a seed s is
 * nearer than r at a point v where |v-s|^2 - |v-r|^2 < 0, a linear function
 * of v whose minimum over the box lies at a corner). Each block is split into
 * octants recursively; every octant narrows its parent's candidates the same
 * way against the candidate nearest to its own centre, octants without organ
 * voxels are skipped, and an octant whose candidates all carry one value is
 * filled with it at once. The remaining small octants compare each organ
 * voxel with their few candidates. The pruning bounds carry a small relative
 * margin, so rounding can only add candidates, never lose the nearest one.
 *
 * Work is shared between threads row by row of blocks; each thread writes a
 * disjoint part of the output. Extra memory is small (a k-d tree and a
 * grid over the seeds, a few candidate lists per thread). Output voxels outside the
 * organ that hold 0 already are only read, so that output in fresh zeroed
 * memory is written, and its pages taken, only where the organ is; told that
 * the output holds zeros (Output::Zeros), the labeler does not read them
 * either.
 */
class NearestSeedLabeler
{
public:
  /** A centre-line sample in the mask's millimetre frame and its vessel's id. */
  struct Seed
  {
    double x;
    double y;
    double z;
    std::uint32_t id;
  };

  /** Receives the finished fraction (0 to 1). It is called on the thread that
   * called Label(), never concurrently. An exception thrown by it stops all
   * threads and leaves Label() with that exception; the output is then
   * incomplete. */
  using ProgressCallback = std::function<void(double)>;
  /** What the output holds when labelling starts: anything, or zeros only
   * (fresh memory of an image). With zeros, the voxels outside the organ are
   * neither written nor read, and the system takes no pages for them. */
  enum class Output
  {
    Unknown,
    Zeros
  };

  /** Labels the volume.
   *
   * \param mask     size[0]*size[1]*size[2] voxels, x fastest, then y, then z;
   *                 any non-zero value marks an organ voxel.
   * \param size     voxel counts along x, y and z; a zero count labels nothing.
   * \param spacing  voxel size in millimetres along x, y and z; finite and > 0.
   * \param seeds    the seeds; coordinates must be finite.
   * \param out      receives one vessel id per voxel, same layout as the mask.
   * \param threads  number of threads; 0 uses all cores.
   * \param progress optional progress hook.
   * \param output   what `out` holds at the start (see Output).
   *
   * Throws itk::InvalidArgumentError on a null buffer, a bad spacing, a
   * non-finite seed or a voxel count beyond the address space; the output is
   * left untouched then.
   *
   * Instantiated for char, signed char, unsigned char, short, unsigned short,
   * int and unsigned int masks.
   */
  template<typename TMask>
  static void
  Label(const TMask * mask,
        const std::size_t size[3],
        const double spacing[3],
        const std::vector<Seed> & seeds,
        std::uint32_t * out,
        unsigned int threads = 0,
        const ProgressCallback & progress = ProgressCallback(),
        Output output = Output::Unknown);

  /** Labels the volume with a value per seed instead of its vessel id: every
   * non-zero voxel gets labels[s] of the seed s that Label() above finds
   * nearest (ties still go to the smallest vessel id), every zero voxel 0.
   * The result is that of Label() followed by mapping each id through the
   * seeds' labels, without the volume of ids; blocks whose candidates all
   * carry one label are filled at once, even when the vessels differ.
   *
   * Throws itk::InvalidArgumentError as Label() does, and when labels does
   * not hold one value per seed. */
  template<typename TMask>
  static void
  Label(const TMask * mask,
        const std::size_t size[3],
        const double spacing[3],
        const std::vector<Seed> & seeds,
        const std::vector<std::uint8_t> & labels,
        std::uint8_t * out,
        unsigned int threads = 0,
        const ProgressCallback & progress = ProgressCallback(),
        Output output = Output::Unknown);

  /** As above with a 32-bit value per seed, for labels that name a sample
   * or a group of samples rather than one of a few classes (such as the
   * vessel through which a sample lost its connection to the root). Among
   * seeds of one vessel at exactly the same distance, the one given first
   * wins. */
  template<typename TMask>
  static void
  Label(const TMask * mask,
        const std::size_t size[3],
        const double spacing[3],
        const std::vector<Seed> & seeds,
        const std::vector<std::uint32_t> & labels,
        std::uint32_t * out,
        unsigned int threads = 0,
        const ProgressCallback & progress = ProgressCallback(),
        Output output = Output::Unknown);
};

} // namespace vemo

#endif

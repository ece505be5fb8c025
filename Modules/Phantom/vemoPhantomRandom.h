#ifndef vemoPhantomRandom_h
#define vemoPhantomRandom_h

#include <cstdint>
#include <random>

namespace vemo
{
/** Random numbers that are the same on every platform for a given seed.
 *
 * The standard library's distributions are free to differ between library
 * implementations, so values are derived here from the raw output of the
 * Mersenne twister, whose sequence is fixed by the C++ standard (as is the
 * seeding through std::seed_seq). Each part of the phantom draws from its own
 * stream so that changing one part leaves the others as they were. */
class PhantomRandom
{
public:
  PhantomRandom(std::uint32_t seed, std::uint32_t stream)
  {
    std::seed_seq sequence{ seed, stream };
    m_Engine.seed(sequence);
  }

  /** Uniform in [0, 1), 53 random bits. */
  double
  Uniform()
  {
    const double high = static_cast<double>(m_Engine() >> 5);
    const double low = static_cast<double>(m_Engine() >> 6);
    return (high * 67108864.0 + low) * (1.0 / 9007199254740992.0);
  }

  /** Uniform in [low, high). */
  double
  Uniform(double low, double high)
  {
    return low + (high - low) * Uniform();
  }

  /** Uniform integer in [0, count); count > 0. Unbiased (rejection sampling). */
  std::uint32_t
  Below(std::uint32_t count)
  {
    const std::uint32_t limit = static_cast<std::uint32_t>(-count) % count; // 2^32 mod count
    for (;;)
    {
      const std::uint32_t value = m_Engine();
      if (value >= limit)
      {
        return value % count;
      }
    }
  }

private:
  std::mt19937 m_Engine;
};
} // namespace vemo

#endif

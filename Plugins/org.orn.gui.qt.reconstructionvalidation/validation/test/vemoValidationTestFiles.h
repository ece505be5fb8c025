#ifndef vemoValidationTestFiles_h
#define vemoValidationTestFiles_h

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace vemo
{
namespace test
{
/** A fresh folder below the system's temporary folder, removed with its content. */
class TemporaryFolder
{
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder &) = delete;
  TemporaryFolder &
  operator=(const TemporaryFolder &) = delete;

  const std::filesystem::path &
  Path() const
  {
    return m_Path;
  }
  std::string
  operator/(const std::string & relative) const
  {
    return (m_Path / relative).string();
  }

private:
  std::filesystem::path m_Path;
};

/** Writes a text file, creating its folders. */
void
WriteTextFile(const std::string & path, const std::string & text);
std::string
ReadTextFile(const std::string & path);

/** Writes an 8-bit PNG mask of the given size, 255 at the given (column, row)
 * pixels and 0 elsewhere, creating its folders. */
void
WriteMask(const std::string & path,
          unsigned int width,
          unsigned int height,
          const std::vector<std::pair<unsigned int, unsigned int>> & excludedPixels = {});

/** The square [-halfSize, halfSize]² in the plane z = 0 as two triangles. */
vtkSmartPointer<vtkPolyData>
PlaneSurface(double halfSize);

/** Writes a surface as binary STL, creating its folders. */
void
WriteSurface(const std::string & path, vtkPolyData * surface);

/** Writes a point-set file (time step 0) in the framework's layout. */
void
WritePointSetFile(const std::string & path, const std::vector<std::array<double, 3>> & points);
} // namespace test
} // namespace vemo

#endif

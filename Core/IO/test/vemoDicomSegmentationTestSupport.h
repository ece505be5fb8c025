/*
 * Helpers that the reader and writer tests share for comparing images with pydicom's reading of a
 * segmentation. ReadWithPydicom runs read_segmentation.py, parses its keyed text lines into a
 * PydicomView and loads the frame bytes that the script wrote to a raw file. ExpectMaskHoldsFrames
 * then maps every frame pixel of one segment into world space, checks that it lands on a voxel
 * centre of the mask, and checks that the mask equals the union of those frames. Script finds the
 * fixture scripts in the source tree, and PydicomTestFile finds sample files that ship with
 * pydicom.
 */
#ifndef vemoDicomSegmentationTestSupport_h
#define vemoDicomSegmentationTestSupport_h

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vemoImage.h"
#include "vemoSystemPython.h"

namespace vemo
{
namespace DicomSegmentationTest
{
using Vec3 = std::array<double, 3>;

/** The fixture scripts beside the tests. */
inline std::string
Script(const std::string & name)
{
  // VEMO_SOURCE_DIR must be defined by the build; scripts run from the source tree.
  return std::string(VEMO_SOURCE_DIR) + "/Core/IO/test/dicom/" + name;
}

/** A DICOM file that pydicom's Debian package ships, empty when absent. */
inline std::string
PydicomTestFile(const std::string & name)
{
  std::string folder = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
  // The Debian package location is tried first. Only when it is absent is Python asked where
  // pydicom.data lies, and only the text before the first newline is kept.
  if (!std::filesystem::exists(folder) && SystemPython::Has("pydicom"))
  {
    std::string output;
    SystemPython::Run({ "-c", "import pydicom.data,os;print(os.path.dirname(pydicom.data.__file__))" }, output);
    folder = output.substr(0, output.find('\n')) + "/test_files";
  }
  const std::string path = folder + "/" + name;
  // An empty result means absent, and callers skip on it.
  return std::filesystem::exists(path) ? path : std::string();
}

/** What pydicom reads from a segmentation (read_segmentation.py). */
struct PydicomView
{
  struct Segment
  {
    // The segment number that frames refer to; lab is the raw 16-bit DICOM Lab triple, which
    // callers convert with DicomLabColor::ToRgb.
    long number = 0;
    std::array<std::uint16_t, 3> lab{ { 0, 0, 0 } };
    std::string label;
  };
  struct Frame
  {
    // The number of the segment that the frame belongs to; position is the world position of its
    // first pixel.
    long segment = 0;
    Vec3 position{ { 0, 0, 0 } };
  };
  unsigned int frameCount = 0, rows = 0, columns = 0;
  std::vector<Segment> segments;
  std::vector<Frame> frames;
  // Direction cosines along a frame's rows and down its columns, filled from the "orientation"
  // line.
  Vec3 row{ { 0, 0, 0 } }, column{ { 0, 0, 0 } };
  double rowSpacing = 0, columnSpacing = 0;
  /** Inside (1) or not, frame by frame, row by row. */
  std::vector<std::uint8_t> inside;
  /** "patient", "study", "frame-of-reference", "referenced-series", "reference": the rest of their lines. */
  std::map<std::string, std::string> fields;

  // Flat index into inside. With 3 rows and 4 columns, frame 1, row 2, column 3 is (1 * 3 + 2) * 4
  // + 3 = 23. There is no bounds check.
  std::uint8_t
  At(std::size_t frame, unsigned int r, unsigned int c) const
  {
    return inside[(frame * rows + r) * columns + c];
  }
};

/** Reads the file with read_segmentation.py; fails the test (and returns
 * false) when the script does not succeed. */
inline bool
ReadWithPydicom(const std::string & file,
                const std::string & rawFile,
                PydicomView & view,
                const std::string & ctFolder = std::string())
{
  std::vector<std::string> arguments = { Script("read_segmentation.py"), file, rawFile };
  // The CT folder becomes a fourth script argument only when one is given.
  if (!ctFolder.empty())
  {
    arguments.push_back(ctFolder);
  }
  std::string output;
  const int status = SystemPython::Run(arguments, output);
  // A failing script is recorded with its output; false lets the caller stop with ASSERT.
  EXPECT_EQ(status, 0) << output;
  if (status != 0)
  {
    return false;
  }
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
  {
    std::istringstream in(line);
    std::string key;
    in >> key;
    // Known keys fill fixed fields in the order the script prints them. A segment's label is the
    // rest of its line after the whitespace, so it may contain spaces.
    if (key == "shape")
    {
      in >> view.frameCount >> view.rows >> view.columns;
    }
    else if (key == "segment")
    {
      PydicomView::Segment segment;
      in >> segment.number >> segment.lab[0] >> segment.lab[1] >> segment.lab[2] >> std::ws;
      std::getline(in, segment.label);
      view.segments.push_back(segment);
    }
    else if (key == "frame")
    {
      PydicomView::Frame frame;
      in >> frame.segment >> frame.position[0] >> frame.position[1] >> frame.position[2];
      view.frames.push_back(frame);
    }
    else if (key == "orientation")
    {
      in >> view.row[0] >> view.row[1] >> view.row[2] >> view.column[0] >> view.column[1] >> view.column[2];
    }
    else if (key == "spacing")
    {
      in >> view.rowSpacing >> view.columnSpacing;
    }
    else
    {
      std::string rest;
      std::getline(in >> std::ws, rest);
      // Any other key keeps the rest of its line in fields; a repeated key keeps its last line.
      view.fields[key] = rest;
    }
  }
  std::ifstream raw(rawFile, std::ios::binary);
  // One byte per pixel, laid out in the order At expects.
  view.inside.assign(std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>());
  EXPECT_EQ(view.inside.size(), std::size_t(view.frameCount) * view.rows * view.columns);
  EXPECT_EQ(view.frames.size(), view.frameCount);
  // The same checks as the EXPECTs above, returned so that callers stop before At reads past the
  // end of inside.
  return view.inside.size() == std::size_t(view.frameCount) * view.rows * view.columns &&
         view.frames.size() == view.frameCount;
}

/** Expects the mask to hold exactly the union of the frames of one segment
 * as pydicom reads them, each pixel placed by its frame's position, axes
 * and spacing: every frame pixel must fall on a voxel centre of the mask,
 * and voxels no frame covers must be 0. Returns the voxels inside. */
inline std::size_t
ExpectMaskHoldsFrames(const Image * mask, const PydicomView & view, long segmentNumber)
{
  EXPECT_NE(mask, nullptr);
  // A null mask is recorded as a failure and counts no inside voxels.
  if (mask == nullptr)
  {
    return 0;
  }
  const unsigned int nx = mask->GetDimension(0), ny = mask->GetDimension(1), nz = mask->GetDimension(2);
  std::vector<std::uint8_t> expected(std::size_t(nx) * ny * nz, 0);
  const Geometry3D * geometry = mask->GetGeometry(0);
  std::size_t misplaced = 0;
  for (std::size_t f = 0; f < view.frames.size(); ++f)
  {
    if (view.frames[f].segment != segmentNumber)
    {
      continue;
    }
    for (unsigned int r = 0; r < view.rows; ++r)
    {
      for (unsigned int c = 0; c < view.columns; ++c)
      {
        Point3D world;
        for (int a = 0; a < 3; ++a)
        {
          // One column step moves columnSpacing along the row direction, and one row step moves
          // rowSpacing along the column direction.
          world[a] =
            view.frames[f].position[a] + c * view.columnSpacing * view.row[a] + r * view.rowSpacing * view.column[a];
        }
        ContinuousIndex3D index;
        geometry->WorldToIndex(world, index);
        long i[3];
        bool placed = true;
        for (int a = 0; a < 3; ++a)
        {
          i[a] = std::lround(index[a]);
          // A pixel counts as placed only if its index is within 1e-3 of an integer on every axis
          // and lies inside the grid; otherwise it is counted as misplaced and left out.
          placed = placed && std::abs(index[a] - static_cast<double>(i[a])) < 1e-3 && i[a] >= 0;
        }
        placed = placed && i[0] < long(nx) && i[1] < long(ny) && i[2] < long(nz);
        if (!placed)
        {
          ++misplaced;
          continue;
        }
        // The OR forms the union when several frames of the segment cover one voxel; expected is
        // laid out with x fastest.
        expected[(std::size_t(i[2]) * ny + std::size_t(i[1])) * nx + std::size_t(i[0])] |= view.At(f, r, c);
      }
    }
  }
  EXPECT_EQ(misplaced, 0u) << "frame pixels of segment " << segmentNumber << " off the mask's voxel centres";
  // The voxels are read as bytes with x fastest, the same layout as expected.
  const auto * voxels = static_cast<const std::uint8_t *>(const_cast<Image *>(mask)->GetData());
  std::size_t wrong = 0;
  std::size_t inside = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
  {
    wrong += voxels[i] != expected[i] ? 1 : 0;
    // This counts the mask's own non-zero voxels, not the expected ones.
    inside += voxels[i] != 0 ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0u) << "voxels of segment " << segmentNumber << " that differ from pydicom's frames";
  return inside;
}
} // namespace DicomSegmentationTest
} // namespace vemo

#endif

/*
 * Builds in memory malformed poly data files for refusal tests, each paired with a fragment of the
 * expected error message. The hostile helpers encode the raw parts: little-endian header words,
 * base64 text and native float bytes. Vtp holds a valid two-point, one-line tree as replaceable
 * text pieces, and Text joins them into an XML document. HostileVtpFiles starts from that tree and
 * changes one piece per case: compressed and uncompressed binary headers, appended data, counts,
 * cell references and field arrays. HostileSurfaceFiles builds legacy VTK and binary STL files
 * directly, with counts larger than the data behind them.
 */
#ifndef vemoHostilePolyDataFiles_h
#define vemoHostilePolyDataFiles_h

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <vtkBase64Utilities.h>

namespace vemo
{
/** Test helper: small poly data files whose declared sizes lie, that are
 * truncated or whose content is inconsistent, each with a part of the reason
 * it must be refused for. The ".vtp" files carry the arrays of a vessel tree
 * (two points, one line), so that tree and surface readers both take them. */
struct HostilePolyDataFile
{
  // File name under which a test writes the content; its extension chooses the reader.
  std::string name;
  std::string content;
  // Text expected to occur in the refusal message.
  std::string reason;
  /** Refused only once VTK has read it (the declared sizes are plausible). */
  bool afterReading = false;
};

namespace hostile
{
/** Little-endian bytes of header words of `wordSize` bytes. */
inline std::string
Words(std::initializer_list<std::uint64_t> words, std::size_t wordSize = 4)
{
  std::string bytes;
  for (std::uint64_t word : words)
  {
    for (std::size_t k = 0; k < wordSize; ++k)
    {
      // Only the low wordSize bytes are kept; Words({24}) gives the bytes 0x18 0 0 0.
      bytes += static_cast<char>((word >> (8 * k)) & 0xff);
    }
  }
  return bytes;
}

inline std::string
Base64(const std::string & bytes)
{
  // Base64 of n bytes needs 4 * ceil(n / 3) characters, which this size always covers; for 24
  // bytes the buffer holds 40 and 32 are used.
  std::string text(bytes.size() * 4 / 3 + 8, '\0');
  const std::size_t n = vtkBase64Utilities::Encode(
    reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), reinterpret_cast<unsigned char *>(&text[0]));
  // Encode returns the number of characters it wrote, which trims the spare room.
  text.resize(n);
  return text;
}

template<typename T>
std::string
Values(std::initializer_list<T> values)
{
  std::string bytes;
  for (T value : values)
  {
    // Bytes are copied in the machine's own order, matching the file's LittleEndian byte order
    // only on little-endian hosts.
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
  }
  return bytes;
}

/** The parts of a two-point, one-line vessel tree file that cases replace. */
struct Vtp
{
  std::string fileAttributes = R"(header_type="UInt32")";
  std::string fieldData;
  std::string points = "2";
  std::string lines = "1";
  std::string coordinates =
    R"(<DataArray type="Float32" NumberOfComponents="3" format="ascii">0 0 0 1 0 0</DataArray>)";
  std::string diameters = R"(<DataArray type="Float32" Name="diameters" format="ascii">1 1</DataArray>)";
  // Comes after the six cell arrays that Text writes, so an array added here follows them,
  // including one that repeats a name.
  std::string moreCellData; // after the tree's cell arrays
  std::string connectivity = "0 1";
  std::string offsets = "2";
  std::string appended;

  std::string
  Text() const
  {
    std::string cellData;
    // Each cell array holds one value for the single line: vesselIds 1, parentIds -1 and 0 for the
    // rest.
    for (const char * name : { "vesselIds", "parentIds", "bloodVesselType", "segment", "resectionStatus", "visible" })
    {
      cellData += std::string(R"(<DataArray type="Int32" Name=")") + name + R"(" format="ascii">)" +
                  (std::strcmp(name, "vesselIds") == 0   ? "1"
                   : std::strcmp(name, "parentIds") == 0 ? "-1"
                                                         : "0") +
                  "</DataArray>\n";
    }
    cellData += moreCellData;
    // Field data come before the Piece, and appended data after PolyData, just before the closing
    // VTKFile tag.
    return R"(<?xml version="1.0"?>
<VTKFile type="PolyData" version="1.0" byte_order="LittleEndian" )" +
           fileAttributes + ">\n<PolyData>\n" + fieldData + R"(<Piece NumberOfPoints=")" + points +
           R"(" NumberOfVerts="0" NumberOfLines=")" + lines + R"(" NumberOfStrips="0" NumberOfPolys="0">
<PointData>)" +
           diameters + R"(</PointData>
<CellData>
)" + cellData +
           "</CellData>\n<Points>" + coordinates + "</Points>\n<Lines>\n" +
           R"(<DataArray type="Int64" Name="connectivity" format="ascii">)" + connectivity + "</DataArray>\n" +
           R"(<DataArray type="Int64" Name="offsets" format="ascii">)" + offsets + "</DataArray>\n" +
           "</Lines>\n</Piece>\n</PolyData>\n" + appended + "</VTKFile>\n";
  }
};

inline std::string
BinaryCoordinates(const std::string & base64)
{
  // Binary arrays carry their header and data as base64; the cases pass the header and data base64
  // encoded separately and joined.
  return R"(<DataArray type="Float32" NumberOfComponents="3" format="binary">)" + base64 + "</DataArray>";
}

constexpr const char * Zlib = R"(header_type="UInt32" compressor="vtkZLibDataCompressor")";
} // namespace hostile

/** A well-formed tree file of the same layout, as the cases' control. */
inline std::string
ValidHostileBase()
{
  return hostile::Vtp().Text();
}

inline std::vector<HostilePolyDataFile>
HostileVtpFiles()
{
  using namespace hostile;
  // Twenty filler bytes that are not a valid compressed stream.
  const std::string garbage(20, 'x'); // never decompressed: the header is refused first
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<HostilePolyDataFile> files;
  auto add = [&files](const std::string & name, const Vtp & vtp, const std::string & reason, bool afterReading = false)
  {
    files.push_back({ name, vtp.Text(), reason, afterReading });
  };
  Vtp v;
  v.fileAttributes = Zlib;
  // Compressed headers hold the block count, the uncompressed block size, the size of a partial
  // last block and then each block's compressed size; here one block claims 3000000000 bytes from
  // 20.
  v.coordinates = BinaryCoordinates(Base64(Words({ 1, 3000000000u, 3000000000u, 20 })) + Base64(garbage));
  add("block3GB.vtp", v, "more than the limit");
  // One million bytes from 20 compressed bytes is a 50000-to-1 ratio.
  v.coordinates = BinaryCoordinates(Base64(Words({ 1, 1000000, 1000000, 20 })) + Base64(garbage));
  add("blockRatio.vtp", v, "more than its compressor can");
  // 0xffffffff blocks would need that many size words, far more than the data holds.
  v.coordinates = BinaryCoordinates(Base64(Words({ 0xffffffffu, 32768, 0 })) + Base64(garbage));
  add("blockCount.vtp", v, "compressed blocks, more than the file holds");
  // Two blocks of 1000 bytes, with a last block of 2000 bytes that is larger than a full block.
  v.coordinates = BinaryCoordinates(Base64(Words({ 2, 1000, 2000, 20, 20 })) + Base64(garbage));
  add("lastBlock.vtp", v, "a last block larger than its blocks");
  // No blocks, yet the header gives a partial last block of 24 bytes.
  v.coordinates = BinaryCoordinates(Base64(Words({ 0, 32768, 24 })));
  add("lastBlockOfNone.vtp", v, "a partial last block but no blocks");
  // One block declared as 4000 compressed bytes, while only the 20 filler bytes follow.
  v.coordinates = BinaryCoordinates(Base64(Words({ 1, 24, 0, 4000 })) + Base64(garbage));
  add("compressedTruncated.vtp", v, "bytes of compressed data but the file holds");
  v.coordinates = BinaryCoordinates(Base64(Words({ 1, 24, 0, 20 })) + Base64(garbage));
  // All sizes fit (24 bytes, six floats, from the 20 bytes present), so the refusal only comes
  // when the filler fails to decompress during reading.
  add("corruptBlock.vtp", v, "Cannot read points array", true);
  v.fileAttributes = R"(header_type="UInt64" compressor="vtkLZ4DataCompressor")";
  // With a UInt64 header the words are 8 bytes wide; 2 to the 40th is 1099511627776 bytes.
  v.coordinates =
    BinaryCoordinates(Base64(Words({ 1, std::uint64_t(1) << 40, std::uint64_t(1) << 40, 20 }, 8)) + Base64(garbage));
  add("block64bit.vtp", v, "more than the limit");
  v.fileAttributes = R"(header_type="UInt32" compressor="vtkSnappy")";
  // The coordinates stay from the previous case; only the header type and the compressor name
  // change.
  add("compressor.vtp", v, "unknown compressor");

  // Uncompressed data: one header word, the byte count.
  v = Vtp();
  // Uncompressed data have no block structure: 3000000000 bytes are declared while 24 follow.
  v.coordinates = BinaryCoordinates(Base64(Words({ 3000000000u })) + Base64(std::string(24, '\0')));
  add("size3GB.vtp", v, "bytes of data but the file holds");
  // 24 bytes hold six floats; the NaN is the first coordinate of the second point, point 1 counted
  // from 0.
  v.coordinates = BinaryCoordinates(Base64(Words({ 24 })) + Base64(Values<float>({ 0, 0, 0, nan, 0, 0 })));
  add("nan.vtp", v, "point 1 has a non-finite coordinate", true);
  v.coordinates = BinaryCoordinates(Base64(Words({ 24 })) + Base64(Values<float>({ 0, 0, 0, 1, 0, 0 })));
  // 1000 points need 3000 values while the data, still the previous case's six floats, hold 6.
  v.points = "1000";
  add("pointsBeyondData.vtp", v, "declares 3000 values but its data hold 6");

  // Appended data, raw and base64.
  v = Vtp();
  v.fileAttributes = Zlib;
  v.coordinates = R"(<DataArray type="Float32" NumberOfComponents="3" format="appended" offset="0"/>)";
  // Raw appended data start after the underscore, and offset 0 points at the compressed header
  // directly after it.
  v.appended =
    "<AppendedData encoding=\"raw\">_" + Words({ 1, 3000000000u, 3000000000u, 20 }) + garbage + "\n</AppendedData>\n";
  add("appendedRaw.vtp", v, "more than the limit");
  v.fileAttributes = R"(header_type="UInt32")";
  v.appended =
    "<AppendedData encoding=\"base64\">_" + Base64(Words({ 2000000000u })) + Base64(garbage) + "\n</AppendedData>\n";
  add("appendedBase64.vtp", v, "bytes of data but the file holds");
  // The coordinates still refer to appended data at offset 0, but no AppendedData element remains.
  v.appended = "";
  add("appendedMissing.vtp", v, "refers to appended data, but the file has none");

  // Counts.
  v = Vtp();
  v.points = "1000000";
  // 1000000 points need 3000000 values where the ASCII coordinates give 6.
  add("pointsAscii.vtp", v, "declares 3000000 values");
  v.points = "1000000000000";
  add("pointsLimit.vtp", v, "more than the limit");
  v.points = "-1";
  add("pointsNegative.vtp", v, "not a count");
  v = Vtp();
  // Three lines need more offsets than the single one given.
  v.lines = "3";
  add("linesBeyondOffsets.vtp", v, "cell offsets cannot be read");
  v = Vtp();
  // The one offset says the line's point list ends at entry 1000000000 of a two-entry
  // connectivity.
  v.offsets = "1000000000";
  add("offsetsBeyondConnectivity.vtp", v, "the cell offsets reach 1000000000");
  v = Vtp();
  v.connectivity = "0 7";
  // Counts and sizes fit, so only the point index 7 of a two-point set is refused, after reading.
  add("missingPoint.vtp", v, "a cell refers to point 7 of 2", true);
  v = Vtp();
  // The Points element remains, but without any DataArray inside.
  v.coordinates = "";
  add("noCoordinates.vtp", v, "declares 2 points but holds no coordinates");
  // Same six values, declared as two-component tuples.
  v.coordinates = R"(<DataArray type="Float32" NumberOfComponents="2" format="ascii">0 0 0 1 0 0</DataArray>)";
  add("pointComponents.vtp", v, "the point coordinates have 2 components instead of 3");

  // VTK takes every element in FieldData for an array and uses the array it
  // makes from the type and component count unchecked.
  v = Vtp();
  v.fieldData =
    R"(<FieldData><DataArray type="Float14" Name="f" NumberOfTuples="1" format="ascii">1</DataArray></FieldData>)";
  add("fieldType.vtp", v, "an array has the unknown type \"Float14\"");
  v.fieldData = R"(<FieldData><Values Name="f" NumberOfTuples="1">1</Values></FieldData>)";
  add("fieldUntyped.vtp", v, "an array has the unknown type \"\"");
  v.fieldData =
    R"(<FieldData><DataArray type="Int32" Name="f" NumberOfComponents="-1" NumberOfTuples="1" format="ascii">1</DataArray></FieldData>)";
  add("fieldComponents.vtp", v, "NumberOfComponents is \"-1\", not a count");
  v = Vtp();
  // Two point arrays with the same name next to the diameters.
  v.diameters += R"(<DataArray type="Int32" Name="visible" format="ascii">0 0</DataArray>)";
  v.diameters += R"(<DataArray type="Int32" Name="visible" format="ascii">0 0</DataArray>)";
  add("pointArrayTwice.vtp", v, "the point data hold two arrays named \"visible\"");
  v = Vtp();
  // A Float64 array with the name of one of the six Int32 cell arrays.
  v.moreCellData = R"(<DataArray type="Float64" Name="visible" format="ascii">1</DataArray>)";
  add("cellArrayTwice.vtp", v, "the cell data hold two arrays named \"visible\"");
  v = Vtp();
  v.appended = "";
  // 100000 nested, unclosed elements placed where appended data would go.
  for (int level = 0; level < 100000; ++level)
  {
    v.appended += "<a>";
  }
  add("deep.vtp", v, "nested too deeply");
  const std::string valid = Vtp().Text();
  // The first half of the valid text, cut inside the XML, is added directly rather than through
  // add.
  files.push_back({ "truncated.vtp", valid.substr(0, valid.size() / 2), "not a VTK XML poly data file" });
  return files;
}

/** Legacy VTK and STL surfaces. */
inline std::vector<HostilePolyDataFile>
HostileSurfaceFiles()
{
  using namespace hostile;
  const std::string head = "# vtk DataFile Version 3.0\nhostile\nASCII\nDATASET POLYDATA\n";
  const std::string points = "POINTS 3 float\n0 0 0 1 0 0 0 1 0\n";
  std::string stlHeader(80, ' ');
  const std::string triangle = Values<float>({ 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0 }) + std::string(2, '\0');
  // A binary STL triangle is 12 floats (normal and three corners) and a 2-byte attribute, 50
  // bytes; the file has an 80-byte header and a 4-byte triangle count first.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Legacy files use a small valid header with three points; each case then declares far more
  // values than follow.
  return {
    { "points.vtk", head + "POINTS 1000000000 float\n0 0 0\n", "POINTS declares 3000000000 values" },
    { "polygons.vtk", head + points + "POLYGONS 1 400000000\n3 0 1 2\n", "polygons declares 400000000 values" },
    { "scalars.vtk",
      head + points + "POINT_DATA 3\nSCALARS s float 100000000\nLOOKUP_TABLE default\n0 0 0\n",
      "SCALARS declares 300000000 values" },
    { "field.vtk", head + points + "FIELD FieldData 1\nbig 1000 1000000 float\n0\n", "array \"big\" declares" },
    { "negative.vtk", head + "POINTS -3 float\n", "a count is negative" },
    { "binary.vtk",
      "# vtk DataFile Version 3.0\nhostile\nBINARY\nDATASET POLYDATA\nPOINTS 100000000 float\n" +
        Values<float>({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }) + "\n",
      "POINTS declares 300000000 values" },
    { "missingPoint.vtk", head + points + "POLYGONS 1 4\n3 0 1 7\n", "a cell refers to point 7 of 3", true },
    { "triangles.stl",
      stlHeader + Words({ 400000000 }) + triangle,
      "claims 400000000 triangles, which need 20000000084 bytes, but it holds 134 bytes" },
    { "short.stl", std::string(40, '\0'), "shorter than its 84-byte header" },
    { "nan.stl",
      stlHeader + Words({ 1 }) + Values<float>({ 0, 0, 1, 0, 0, 0, nan, 0, 0, 0, 1, 0 }) + std::string(2, '\0'),
      "has a non-finite coordinate",
      true },
  };
}
} // namespace vemo

#endif

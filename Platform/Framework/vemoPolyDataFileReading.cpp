/*
 * Checks mesh files (.vtp, .vtk, .stl, .obj) before and after VTK reads them and turns every
 * failure into an exception with a readable reason. Read first requires a regular file, then
 * DeclaredSizeProblem compares the counts and sizes a .vtp, .vtk or .stl file declares with the
 * file's real size, so that VTK is not asked to allocate for data the file cannot hold. Read then
 * runs the matching VTK reader under a VtkErrorCatcher and finally checks the result with
 * ContentProblem (cell offsets, point indices, finite coordinates). Inside the pre-checks, helpers
 * throw Refusal; DeclaredSizeProblem turns it into text, and Read turns any non-empty text into
 * the exception, prefixed with the file's name.
 */
#include "vemoPolyDataFileReading.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <vtkBase64Utilities.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkLZ4DataCompressor.h>
#include <vtkLZMADataCompressor.h>
#include <vtkNew.h>
#include <vtkOBJReader.h>
#include <vtkPolyDataReader.h>
#include <vtkSTLReader.h>
#include <vtkXMLDataElement.h>
#include <vtkXMLDataParser.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkZLibDataCompressor.h>
#include <vtksys/SystemTools.hxx>

#include "vemoFileReader.h"
#include "vemoMacros.h"
#include "vemoVtkErrorCatcher.h"
#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
/** A refused file; Read turns it into the exception. */
struct Refusal : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

using Count = std::uint64_t;

/** VTK's error messages on one line: without the "ERROR: In <source>, line
 * <n>" lines and the "<class> (0x...): " prefixes. */
std::string
OneLine(const std::string & messages)
{
  // Lines are joined with "; " after dropping the location lines and the object prefixes; a line
  // already contained in the joined text is not repeated.
  std::string joined;
  std::istringstream lines(messages);
  std::string line;
  while (std::getline(lines, line))
  {
    if (line.rfind("ERROR: In ", 0) == 0 || line.rfind("Warning: In ", 0) == 0)
    {
      continue;
    }
    // For example, "vtkXMLDataParser (0x55d0): Error parsing XML" becomes "Error parsing XML".
    const std::size_t prefix = line.find(" (0x");
    const std::size_t colon = prefix == std::string::npos ? prefix : line.find("): ", prefix);
    if (colon != std::string::npos)
    {
      line = line.substr(colon + 3);
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
    {
      line.pop_back();
    }
    if (!line.empty() && joined.find(line) == std::string::npos)
    {
      joined += (joined.empty() ? "" : "; ") + line;
    }
  }
  return joined;
}

/** Counts above this are refused before any product is formed, so products
 * of two counts cannot overflow. */
constexpr Count LargestCount = Count(1) << 40;

Count
ParseCount(const char * text, const std::string & what)
{
  // An absent attribute counts as zero.
  if (text == nullptr)
  {
    return 0;
  }
  const std::string value(text);
  // Only plain digits are accepted, so signs, spaces and empty text are refused; at most 13 digits
  // (below 10^13) keeps std::stoull far from overflow.
  if (value.empty() || value.size() > 13 || !std::all_of(value.begin(), value.end(), ::isdigit))
  {
    throw Refusal(what + " is \"" + value.substr(0, 40) + "\", not a count");
  }
  return std::stoull(value);
}

Count
Product(Count a, Count b)
{
  // Saturates instead of overflowing: 2^30 × 2^20 has b above 2^40 / 2^30 = 1024, so the result is
  // LargestCount.
  if (a > LargestCount || b > LargestCount || (a != 0 && b > LargestCount / a))
  {
    return LargestCount;
  }
  return a * b;
}

// --- VTK XML ---------------------------------------------------------------

/** Bytes of one value of a VTK XML array type; 0 for types whose values have
 * no fixed size (String, Bit). */
std::size_t
WordSize(const std::string & type)
{
  // String and Bit values have no fixed size; callers count them as one byte per value through
  // std::max(wordSize, 1).
  static const std::map<std::string, std::size_t> sizes = {
    { "Int8", 1 },    { "UInt8", 1 },  { "Char", 1 },    { "Int16", 2 }, { "UInt16", 2 },
    { "Int32", 4 },   { "UInt32", 4 }, { "Float32", 4 }, { "Int64", 8 }, { "UInt64", 8 },
    { "Float64", 8 }, { "IdType", 8 }, { "String", 0 },  { "Bit", 0 },
  };
  const auto found = sizes.find(type);
  if (found == sizes.end())
  {
    // A missing type attribute arrives here as "" and is refused too.
    throw Refusal("an array has the unknown type \"" + type.substr(0, 40) + "\"");
  }
  return found->second;
}

int
VtkWordType(const std::string & type)
{
  // IdType maps to 64 bits, as in WordSize; Char, String and Bit are absent, so offsets of those
  // types are refused.
  static const std::map<std::string, int> types = {
    { "Int8", VTK_TYPE_INT8 },       { "UInt8", VTK_TYPE_UINT8 },     { "Int16", VTK_TYPE_INT16 },
    { "UInt16", VTK_TYPE_UINT16 },   { "Int32", VTK_TYPE_INT32 },     { "UInt32", VTK_TYPE_UINT32 },
    { "Int64", VTK_TYPE_INT64 },     { "UInt64", VTK_TYPE_UINT64 },   { "IdType", VTK_TYPE_INT64 },
    { "Float32", VTK_TYPE_FLOAT32 }, { "Float64", VTK_TYPE_FLOAT64 },
  };
  const auto found = types.find(type);
  if (found == types.end())
  {
    throw Refusal("cell offsets have the type \"" + type.substr(0, 40) + "\"");
  }
  return found->second;
}

/** Reads the block headers of binary array data (inline base64, appended raw
 * or base64) from the file, without the data itself. */
class BinaryHeaders
{
public:
  // A single stream serves all arrays in turn; each Seek resets its state and any base64 bytes
  // left over from the previous array.
  BinaryHeaders(const std::string & fileName, Count fileSize, std::size_t headerWordSize, bool bigEndian)
    : m_Stream(fileName, std::ios::binary)
    , m_FileSize(fileSize)
    , m_WordSize(headerWordSize)
    , m_BigEndian(bigEndian)
  {
  }

  /** Starts reading at `position`, skipping leading white space. */
  void
  Seek(Count position, bool base64)
  {
    // A start at or past the end of the file cannot hold even one header word.
    if (position >= m_FileSize)
    {
      throw Refusal("array data start beyond the end of the file");
    }
    // Clears the end-of-file or failure state a previous read may have left, without which seekg
    // would not work.
    m_Stream.clear();
    m_Stream.seekg(static_cast<std::streamoff>(position));
    m_Base64 = base64;
    m_Pending.clear();
    if (base64)
    {
      while (m_Stream && std::isspace(m_Stream.peek()))
      {
        m_Stream.get();
      }
    }
  }

  /** Starts reading the inline (base64) data of the element whose start tag
   * begins at `tagPosition`: after the tag's '>' and white space. */
  void
  SeekInline(Count tagPosition)
  {
    // GetXMLByteIndex points at the start tag, so the tag itself is skipped up to its '>' before
    // the base64 text begins.
    Seek(tagPosition, true);
    char c = 0;
    while (m_Stream.get(c) && c != '>')
    {
    }
    while (m_Stream && std::isspace(m_Stream.peek()))
    {
      m_Stream.get();
    }
  }

  /** The next header word. */
  Count
  Word()
  {
    // Eight bytes hold the largest header word (UInt64); the words are 4 or 8 bytes.
    unsigned char bytes[8] = {};
    Read(bytes, m_WordSize);
    if (m_BigEndian)
    {
      // Big-endian words are reversed into little-endian order, which the loop below assembles:
      // bytes 10 00 00 00 give 16.
      std::reverse(bytes, bytes + m_WordSize);
    }
    Count value = 0;
    for (std::size_t k = m_WordSize; k-- > 0;)
    {
      value = (value << 8) | bytes[k];
    }
    return value;
  }

  /** Bytes of data that can follow the current position: the rest of the
   * file, or three quarters of it for base64. */
  Count
  Available()
  {
    const auto position = m_Stream.tellg();
    if (position < 0)
    {
      // An unknown position yields 0 bytes available, so any declared size is refused.
      return 0;
    }
    const Count rest = m_FileSize - std::min<Count>(m_FileSize, static_cast<Count>(position));
    // Four base64 characters carry three bytes: 400 characters left give at most 300 bytes.
    return m_Base64 ? rest / 4 * 3 : rest;
  }

  std::size_t
  HeaderWordSize() const
  {
    return m_WordSize;
  }

private:
  void
  Read(unsigned char * out, std::size_t count)
  {
    // Decodes whole quads until enough bytes are pending; extra bytes wait for the next word, e.g.
    // a 4-byte word uses two quads and leaves 2 bytes.
    while (m_Base64 && m_Pending.size() < count)
    {
      char quad[4];
      if (!m_Stream.read(quad, 4))
      {
        throw Refusal("array data end inside their header");
      }
      unsigned char decoded[3];
      const int n = vtkBase64Utilities::DecodeTriplet(static_cast<unsigned char>(quad[0]),
                                                      static_cast<unsigned char>(quad[1]),
                                                      static_cast<unsigned char>(quad[2]),
                                                      static_cast<unsigned char>(quad[3]),
                                                      &decoded[0],
                                                      &decoded[1],
                                                      &decoded[2]);
      // DecodeTriplet reports how many bytes a quad yields; none means the quad is not base64.
      if (n <= 0)
      {
        throw Refusal("array data are not valid base64");
      }
      m_Pending.insert(m_Pending.end(), decoded, decoded + n);
    }
    if (m_Base64)
    {
      std::copy(m_Pending.begin(), m_Pending.begin() + count, out);
      m_Pending.erase(m_Pending.begin(), m_Pending.begin() + count);
    }
    else if (!m_Stream.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(count)))
    {
      throw Refusal("array data end inside their header");
    }
  }

  std::ifstream m_Stream;
  Count m_FileSize;
  std::size_t m_WordSize;
  bool m_BigEndian;
  bool m_Base64 = false;
  std::vector<unsigned char> m_Pending;
};

/** Checks the header of one array's binary data and gives the number of
 * bytes the data expand to. `ratio` is the compressor's largest expansion, 0
 * for uncompressed data. */
Count
CheckedPayload(BinaryHeaders & headers, Count ratio, const std::string & array)
{
  if (ratio == 0)
  {
    // Uncompressed data carry a single header word: their byte count.
    const Count bytes = headers.Word();
    if (bytes > headers.Available())
    {
      throw Refusal("array \"" + array + "\" declares " + std::to_string(bytes) + " bytes of data but the file holds " +
                    std::to_string(headers.Available()));
    }
    return bytes;
  }
  // Compressed data start with the block count, the block size and the size of a partial last
  // block, followed by one compressed size per block.
  const Count blocks = headers.Word();
  const Count blockSize = headers.Word();
  const Count lastBlockSize = headers.Word();
  const std::size_t wordSize = headers.HeaderWordSize();
  // The table of compressed sizes must itself fit in the rest of the file.
  if (blocks > headers.Available() / wordSize)
  {
    throw Refusal("array \"" + array + "\" declares " + std::to_string(blocks) +
                  " compressed blocks, more than the file holds");
  }
  // Without blocks VTK takes the size of the partial last block from the
  // missing block table.
  if (blocks == 0 && lastBlockSize != 0)
  {
    throw Refusal("array \"" + array + "\" declares a partial last block but no blocks");
  }
  if (blocks > 0 && lastBlockSize > blockSize)
  {
    throw Refusal("array \"" + array + "\" declares a last block larger than its blocks");
  }
  // With 3 blocks of 32768 and a last block of 100, the total is 2 × 32768 + 100 = 65636; a last
  // size of 0 means a full last block, 98304.
  const Count total =
    blocks == 0 ? 0 : Product(blocks - 1, blockSize) + (lastBlockSize == 0 ? blockSize : lastBlockSize);
  if (total > PolyDataFileReading::MaximumDeclaredBytes)
  {
    throw Refusal("array \"" + array + "\" declares " + std::to_string(total) +
                  " bytes of data, more than the limit of " +
                  std::to_string(PolyDataFileReading::MaximumDeclaredBytes));
  }
  Count compressedTotal = 0;
  for (Count b = 0; b < blocks; ++b)
  {
    const Count compressed = headers.Word();
    const Count expanded = (b + 1 == blocks && lastBlockSize != 0) ? lastBlockSize : blockSize;
    // Each size is clamped so that the sum over the table cannot wrap around.
    compressedTotal += std::min(compressed, LargestCount);
    // A block may expand at most ratio times its compressed size plus 1024 bytes of slack: 10
    // compressed bytes under zlib (1100) allow 12024.
    if (expanded > Product(compressed, ratio) + 1024)
    {
      throw Refusal("array \"" + array + "\" declares a block of " + std::to_string(compressed) +
                    " compressed bytes that expands to " + std::to_string(expanded) + ", more than its compressor can");
    }
  }
  if (compressedTotal > headers.Available())
  {
    throw Refusal("array \"" + array + "\" declares " + std::to_string(compressedTotal) +
                  " bytes of compressed data but the file holds " + std::to_string(headers.Available()));
  }
  // The expanded size, which the caller compares with the declared values.
  return total;
}

/** One DataArray and the number of values the reader allocates for it. */
struct DeclaredArray
{
  // The array's element in the parsed document, used as the key for its payload later.
  vtkXMLDataElement * element;
  // For cell connectivity this is 0: its size follows from the last cell offset, checked after all
  // headers.
  Count values;
  std::string role;
};

// The order of the cell kinds matches both the NumberOf attributes and the element names.
const char * const CellKinds[] = { "Verts", "Lines", "Strips", "Polys" };

std::string
XmlProblem(const std::string & fileName, Count fileSize)
{
  // Nesting depth is checked before VTK's parser reads the document.
  if (const std::string problem = PolyDataFileReading::XmlNestingProblem(fileName); !problem.empty())
  {
    return problem;
  }
  VtkErrorCatcher errors;
  vtkNew<vtkXMLDataParser> parser;
  errors.Observe(parser);
  std::ifstream stream(fileName, std::ios::binary);
  parser->SetStream(&stream);
  // A parser error, a VTK error or a document without a root all mean the file is not accepted as
  // VTK XML.
  if (!parser->Parse() || errors.HasErrors() || parser->GetRootElement() == nullptr)
  {
    return "not a VTK XML poly data file" + (errors.HasErrors() ? ": " + OneLine(errors.GetMessages()) : std::string());
  }
  vtkXMLDataElement * root = parser->GetRootElement();
  const char * type = root->GetAttribute("type");
  vtkXMLDataElement * polyData = root->FindNestedElementWithName("PolyData");
  if (std::strcmp(root->GetName(), "VTKFile") != 0 || type == nullptr || std::strcmp(type, "PolyData") != 0 ||
      polyData == nullptr)
  {
    return "not a VTK XML poly data file";
  }
  const char * headerType = root->GetAttribute("header_type");
  // Header words are 4 bytes unless header_type says UInt64; any other header type is refused.
  std::size_t headerWordSize = 4;
  if (headerType != nullptr && std::strcmp(headerType, "UInt64") == 0)
  {
    headerWordSize = 8;
  }
  else if (headerType != nullptr && std::strcmp(headerType, "UInt32") != 0)
  {
    return std::string("unknown header type \"") + headerType + "\"";
  }
  const char * byteOrder = root->GetAttribute("byte_order");
#ifdef VTK_WORDS_BIGENDIAN
  // Without a byte_order attribute the machine's own order is assumed.
  const bool bigEndian = byteOrder == nullptr || std::strcmp(byteOrder, "LittleEndian") != 0;
#else
  const bool bigEndian = byteOrder != nullptr && std::strcmp(byteOrder, "BigEndian") == 0;
#endif
  // The largest expansion of one block: deflate reaches about 1032:1, LZ4
  // about 255:1; LZMA expands zeros about 7000:1.
  Count ratio = 0;
  vtkSmartPointer<vtkDataCompressor> compressor;
  if (const char * name = root->GetAttribute("compressor"))
  {
    if (std::strcmp(name, "vtkZLibDataCompressor") == 0)
    {
      // Each ratio is a bound above the largest expansion stated for its compressor; data without
      // a compressor keep ratio 0, the uncompressed header layout.
      ratio = 1100;
      compressor = vtkSmartPointer<vtkZLibDataCompressor>::New();
    }
    else if (std::strcmp(name, "vtkLZ4DataCompressor") == 0)
    {
      ratio = 300;
      compressor = vtkSmartPointer<vtkLZ4DataCompressor>::New();
    }
    else if (std::strcmp(name, "vtkLZMADataCompressor") == 0)
    {
      ratio = 8192;
      compressor = vtkSmartPointer<vtkLZMADataCompressor>::New();
    }
    else
    {
      return std::string("unknown compressor \"") + name + "\"";
    }
  }
  vtkXMLDataElement * appended = root->FindNestedElementWithName("AppendedData");
  const char * appendedEncoding = appended ? appended->GetAttribute("encoding") : nullptr;
  // Appended data are base64 unless their encoding is exactly "raw".
  const bool appendedBase64 = appendedEncoding == nullptr || std::strcmp(appendedEncoding, "raw") != 0;

  // What the reader allocates from the declared counts before reading.
  std::vector<DeclaredArray> arrays;
  // VTK takes every element nested in FieldData for an array, whatever its
  // name, and dereferences the array it creates from the type without a
  // check; in point and cell data only DataArray and Array elements count.
  // VTK's data hold one array per name (its writer never repeats one); a
  // repeated cell array name makes its reader use an array it never made.
  auto addArrays = [&arrays](vtkXMLDataElement * parent, Count tuples, const std::string & role)
  {
    // Names must be unique within one parent only; the same name may occur in point and cell data.
    std::set<std::string> names;
    for (int i = 0; parent && i < parent->GetNumberOfNestedElements(); ++i)
    {
      vtkXMLDataElement * array = parent->GetNestedElement(i);
      if (role != "field data" && std::strcmp(array->GetName(), "DataArray") != 0 &&
          std::strcmp(array->GetName(), "Array") != 0)
      {
        continue;
      }
      const char * name = array->GetAttribute("Name");
      if (name != nullptr && !names.insert(name).second)
      {
        throw Refusal("the " + role + " hold two arrays named \"" + std::string(name).substr(0, 40) + "\"");
      }
      const Count components =
        std::max<Count>(1, ParseCount(array->GetAttribute("NumberOfComponents"), "NumberOfComponents"));
      const Count arrayTuples =
        tuples == Count(-1) ? ParseCount(array->GetAttribute("NumberOfTuples"), "NumberOfTuples") : tuples;
      arrays.push_back({ array, Product(arrayTuples, components), role });
    }
  };
  // Field data belong to the whole poly data, not to a piece, so they are read once.
  addArrays(polyData->FindNestedElementWithName("FieldData"), Count(-1), "field data");
  struct CellArrays
  {
    vtkXMLDataElement * offsets;
    vtkXMLDataElement * connectivity;
    Count cells;
  };
  std::vector<CellArrays> cellArrays;
  for (int p = 0; p < polyData->GetNumberOfNestedElements(); ++p)
  {
    vtkXMLDataElement * piece = polyData->GetNestedElement(p);
    if (std::strcmp(piece->GetName(), "Piece") != 0)
    {
      continue;
    }
    // Every Piece is checked on its own; other nested elements are skipped.
    const Count points = ParseCount(piece->GetAttribute("NumberOfPoints"), "NumberOfPoints");
    Count cells = 0;
    for (const char * kind : CellKinds)
    {
      const Count count =
        ParseCount(piece->GetAttribute((std::string("NumberOf") + kind).c_str()), std::string("NumberOf") + kind);
      // The cell data of a piece have one tuple per cell of all four kinds together; clamping
      // keeps the sum from overflowing.
      cells += std::min(count, LargestCount);
      vtkXMLDataElement * element = piece->FindNestedElementWithName(kind);
      if (count > 0 && element == nullptr)
      {
        return "a piece declares " + std::to_string(count) + " " + kind + " cells but holds none";
      }
      if (count > 0)
      {
        CellArrays cellArray{ element->FindNestedElementWithNameAndAttribute("DataArray", "Name", "offsets"),
                              element->FindNestedElementWithNameAndAttribute("DataArray", "Name", "connectivity"),
                              count };
        if (cellArray.offsets == nullptr || cellArray.connectivity == nullptr)
        {
          return std::string("the ") + kind + " cells lack their offsets or connectivity";
        }
        // Offsets hold one value per cell; the connectivity's size is checked through the offsets
        // further down.
        arrays.push_back({ cellArray.offsets, count, std::string(kind) + " offsets" });
        arrays.push_back({ cellArray.connectivity, 0, std::string(kind) + " connectivity" });
        cellArrays.push_back(cellArray);
      }
    }
    vtkXMLDataElement * pointsElement = piece->FindNestedElementWithName("Points");
    vtkXMLDataElement * coordinates = pointsElement ? pointsElement->FindNestedElementWithName("DataArray") : nullptr;
    if (points > 0 && coordinates == nullptr)
    {
      return "a piece declares " + std::to_string(points) + " points but holds no coordinates";
    }
    if (coordinates)
    {
      // VTK refuses other point arrays only while reading their values, and
      // leaks on that path.
      const Count components =
        std::max<Count>(1, ParseCount(coordinates->GetAttribute("NumberOfComponents"), "NumberOfComponents"));
      // An absent component count reads as one, so it is refused here too.
      if (components != 3)
      {
        return "the point coordinates have " + std::to_string(components) + " components instead of 3";
      }
      // Three coordinates per point.
      arrays.push_back({ coordinates, Product(points, 3), "points" });
    }
    addArrays(piece->FindNestedElementWithName("PointData"), points, "point data");
    addArrays(piece->FindNestedElementWithName("CellData"), cells, "cell data");
  }

  BinaryHeaders headers(fileName, fileSize, headerWordSize, bigEndian);
  std::map<vtkXMLDataElement *, Count> payloadValues;
  Count declaredBytes = 0;
  for (const DeclaredArray & array : arrays)
  {
    const char * arrayName = array.element->GetAttribute("Name");
    const std::string name = arrayName ? arrayName : array.role;
    const char * typeName = array.element->GetAttribute("type");
    const std::size_t wordSize = WordSize(typeName ? typeName : "");
    const char * format = array.element->GetAttribute("format");
    const std::string formatName = format ? format : "ascii";
    // For example, 1000 Float32 values declare 4000 bytes.
    const Count bytes = Product(array.values, std::max<std::size_t>(wordSize, 1));
    declaredBytes += bytes;
    // Both each array and the running sum over all arrays must stay within the limit.
    if (bytes > PolyDataFileReading::MaximumDeclaredBytes || declaredBytes > PolyDataFileReading::MaximumDeclaredBytes)
    {
      return "the arrays declare more than the limit of " + std::to_string(PolyDataFileReading::MaximumDeclaredBytes) +
             " bytes";
    }
    Count payload = 0;
    if (formatName == "ascii")
    {
      // Every value takes at least one character.
      payload = fileSize * std::max<std::size_t>(wordSize, 1);
    }
    else if (formatName == "binary" || formatName == "appended")
    {
      if (formatName == "binary")
      {
        headers.SeekInline(static_cast<Count>(std::max<vtkTypeInt64>(0, array.element->GetXMLByteIndex())));
      }
      else
      {
        // The appended data start where the parser found them; each array's offset attribute is
        // counted from there.
        const vtkTypeInt64 start = parser->GetAppendedDataPosition();
        if (appended == nullptr || start <= 0)
        {
          return "array \"" + name + "\" refers to appended data, but the file has none";
        }
        headers.Seek(static_cast<Count>(start) + ParseCount(array.element->GetAttribute("offset"), "offset"),
                     appendedBase64);
      }
      payload = CheckedPayload(headers, ratio, name);
    }
    else
    {
      return "array \"" + name + "\" has the unknown format \"" + formatName.substr(0, 40) + "\"";
    }
    // Sizeless types have no byte count per value to compare.
    if (wordSize > 0 && bytes > payload)
    {
      return "array \"" + name + "\"" + (name == array.role ? "" : " (" + array.role + ")") + " declares " +
             std::to_string(array.values) + " values but its data hold " + std::to_string(payload / wordSize);
    }
    // Stored as values for typed arrays, as bytes for String and Bit.
    payloadValues[array.element] = wordSize > 0 ? payload / wordSize : payload;
  }

  // The reader sizes the connectivity by the last cell offset before reading
  // it: that offset must lie within the connectivity's data.
  parser->SetCompressor(compressor);
  for (const CellArrays & cellArray : cellArrays)
  {
    const char * typeName = cellArray.offsets->GetAttribute("type");
    const int wordType = VtkWordType(typeName ? typeName : "");
    const char * format = cellArray.offsets->GetAttribute("format");
    const bool isAppended = format != nullptr && std::strcmp(format, "appended") == 0;
    const bool isAscii = format == nullptr || std::strcmp(format, "ascii") == 0;
    double last = 0;
    // Reads the offsets at indices cells - 1 and cells: with offsets 0, 3, 6, 9 for 3 cells it
    // reads 6 and 9. Only the first read must succeed; a missing value at index cells leaves the
    // first.
    for (Count word : { cellArray.cells - 1, cellArray.cells })
    {
      std::array<unsigned char, 8> buffer{};
      const std::size_t read =
        isAppended
          ? parser->ReadAppendedData(
              ParseCount(cellArray.offsets->GetAttribute("offset"), "offset"), buffer.data(), word, 1, wordType)
          : parser->ReadInlineData(cellArray.offsets, isAscii ? 1 : 0, buffer.data(), word, 1, wordType);
      if (read != 1)
      {
        if (word == cellArray.cells - 1)
        {
          return "the cell offsets cannot be read";
        }
        break;
      }
      double value = 0;
      switch (wordType)
      {
        // vtkTemplateMacro converts the offset's stored type to double.
        vtkTemplateMacro(value = static_cast<double>(*reinterpret_cast<VTK_TT *>(buffer.data())));
      }
      last = std::max(last, value);
    }
    const Count connectivity = payloadValues[cellArray.connectivity];
    // The negated comparison also catches a NaN from floating-point offsets.
    if (!(last >= 0) || last > static_cast<double>(connectivity))
    {
      return "the cell offsets reach " + std::to_string(static_cast<long long>(last)) + " but the connectivity holds " +
             std::to_string(connectivity) + " values";
    }
  }
  // Reading the offsets may have raised VTK errors that did not show in the returned counts.
  if (errors.HasErrors())
  {
    return OneLine(errors.GetMessages());
  }
  return "";
}

// --- legacy VTK --------------------------------------------------------------

bool
IsInteger(const std::string & token)
{
  // An optional minus sign, then digits; under 20 characters, so the 19 digits at most stay below
  // 2^64 for std::stoull.
  const std::size_t start = !token.empty() && token[0] == '-' ? 1 : 0;
  return token.size() > start && token.size() < 20 &&
         std::all_of(token.begin() + static_cast<long>(start), token.end(), ::isdigit);
}

/** A whitespace-separated token of a legacy file, classified once. */
struct LegacyToken
{
  std::string text;          // its last 64 characters at most
  const char * keyword = ""; // the keyword it is or ends with, lower case
  bool integer = false;
  bool type = false; // a value type name
};

void
Classify(LegacyToken & token)
{
  static const char * const keywords[] = {
    "points",   "vertices",      "lines",        "polygons", "triangle_strips", "point_data",          "cell_data",
    "scalars",  "color_scalars", "lookup_table", "vectors",  "normals",         "texture_coordinates", "tensors",
    "tensors6", "field",         "information"
  };
  static const char * const types[] = { "bit",           "unsigned_char", "char",          "unsigned_short",
                                        "short",         "unsigned_int",  "int",           "unsigned_long",
                                        "long",          "float",         "double",        "vtkidtype",
                                        "string",        "vtktypeint64",  "vtktypeuint64", "vtktypeint32",
                                        "vtktypeuint32", "utf8_string" };
  // Ring slots are reused, so every field is reset before classifying.
  token.keyword = "";
  token.type = false;
  token.integer = false;
  if (token.text.empty())
  {
    return;
  }
  // Most tokens of binary data end in a byte that no keyword, type name or
  // count ends in.
  const unsigned char last = static_cast<unsigned char>(token.text.back());
  if (std::isdigit(last))
  {
    token.integer = IsInteger(token.text);
  }
  // Every keyword and type name ends in a letter or in 6 (tensors6), 4 (the 64-bit types) or 2
  // (the 32-bit types); other tokens stop here.
  if (!std::isalpha(last) && last != '6' && last != '4' && last != '2')
  {
    return;
  }
  // After binary data VTK reads the next keyword wherever it starts, so a
  // keyword may end a token.
  std::string tail = token.text.substr(token.text.size() > 20 ? token.text.size() - 20 : 0);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char * keyword : keywords)
  {
    const std::size_t n = std::strlen(keyword);
    // Later matches overwrite earlier ones, so "color_scalars" wins over "scalars", which it also
    // ends with.
    if (tail.size() >= n && tail.compare(tail.size() - n, n, keyword) == 0)
    {
      token.keyword = keyword;
    }
  }
  // Unlike keywords, a type name must make up the whole tail.
  token.type = std::any_of(std::begin(types), std::end(types), [&tail](const char * type) { return tail == type; });
}

/** Scans every token of a legacy file (text and binary alike: whatever VTK
 * would read as a keyword is seen) and compares the counts that follow
 * keywords, and those of field arrays, with the file's size. */
std::string
LegacyProblem(const std::string & fileName, Count fileSize)
{
  std::ifstream stream(fileName, std::ios::binary);
  // The last five tokens in a ring; w(0) is the oldest.
  std::array<LegacyToken, 5> ring;
  // The slot that the next token overwrites; after a push it holds the oldest token.
  std::size_t oldest = 0;
  // w(0) is the token examined, w(1) to w(4) the tokens that followed it.
  auto w = [&ring, &oldest](std::size_t k) -> const LegacyToken & { return ring[(oldest + k) % ring.size()]; };
  Count attributeCount = 0;
  // A declared number of values is refused when it exceeds the file's size in bytes.
  auto check = [&](Count values, const std::string & what)
  {
    // Every value takes at least one byte of the file.
    if (values > fileSize)
    {
      throw Refusal(what + " declares " + std::to_string(values) + " values, more than the file's " +
                    std::to_string(fileSize) + " bytes can hold");
    }
  };
  // Called only on tokens classified as integers; large counts are clamped so that products stay
  // within Product's range.
  auto count = [](const LegacyToken & token) -> Count
  {
    if (token.text[0] == '-')
    {
      throw Refusal("a count is negative");
    }
    return std::min<Count>(std::stoull(token.text), LargestCount);
  };
  auto examine = [&]()
  {
    // Examined only when w(0) is a keyword or starts a field array line (name, two integers, a
    // type).
    if (*w(0).keyword == '\0' && !(w(1).integer && w(2).integer && w(3).type))
    {
      return;
    }
    const std::string keyword = w(0).keyword;
    if (keyword == "points" && w(1).integer)
    {
      // POINTS n type: n points of three coordinates each.
      check(Product(count(w(1)), 3), "POINTS");
    }
    else if ((keyword == "vertices" || keyword == "lines" || keyword == "polygons" || keyword == "triangle_strips") &&
             w(1).integer && w(2).integer)
    {
      // VERTICES, LINES, POLYGONS and TRIANGLE_STRIPS give the number of cells and the size of
      // their list; each alone must fit.
      check(count(w(1)), keyword);
      check(count(w(2)), keyword);
    }
    else if ((keyword == "point_data" || keyword == "cell_data") && w(1).integer)
    {
      // Kept for the attribute lines that follow, whose value counts are per point or per cell.
      attributeCount = count(w(1));
      check(attributeCount, keyword);
    }
    else if (keyword == "scalars" && w(2).type)
    {
      // SCALARS name type [components]: after POINT_DATA 100, "SCALARS s float 3" declares 300
      // values.
      check(Product(attributeCount, w(3).integer ? count(w(3)) : 1), "SCALARS");
    }
    else if (keyword == "color_scalars" && w(2).integer)
    {
      check(Product(attributeCount, count(w(2))), "COLOR_SCALARS");
    }
    else if (keyword == "lookup_table" && w(2).integer)
    {
      // LOOKUP_TABLE name size: four values per entry.
      check(Product(count(w(2)), 4), "LOOKUP_TABLE");
    }
    else if (keyword == "vectors" || keyword == "normals" || keyword == "tensors" || keyword == "tensors6")
    {
      // Tensors have 9 values per tuple, TENSORS6 6, vectors and normals 3.
      check(Product(attributeCount, keyword == "tensors" ? 9 : keyword == "tensors6" ? 6 : 3), keyword);
    }
    else if (keyword == "texture_coordinates" && w(2).integer)
    {
      check(Product(attributeCount, count(w(2))), "TEXTURE_COORDINATES");
    }
    else if ((keyword == "field" && w(2).integer) || (keyword == "information" && w(1).integer))
    {
      // FIELD name n and INFORMATION n declare how many arrays follow.
      check(count(keyword == "field" ? w(2) : w(1)), keyword);
    }
    // A field array: name, components, tuples, type.
    if (w(1).integer && w(2).integer && w(3).type)
    {
      // Components times tuples, the values this field array declares.
      check(Product(count(w(1)), count(w(2))), "array \"" + w(0).text.substr(0, 40) + "\"");
    }
  };
  auto push = [&](std::string & text)
  {
    // The slot of the oldest token receives the new one; advancing oldest makes it the newest and
    // w(0) the next oldest.
    LegacyToken & newest = ring[oldest];
    oldest = (oldest + 1) % ring.size();
    // Swapping hands over the text without copying; the caller's string is emptied for the next
    // token.
    newest.text.swap(text);
    text.clear();
    Classify(newest);
    examine();
  };
  // Read in 1 MiB chunks; tokens may span chunks, since the token string persists between them.
  std::vector<char> chunk(std::size_t(1) << 20);
  std::string token;
  bool inToken = false;
  while (stream)
  {
    stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::size_t n = static_cast<std::size_t>(stream.gcount());
    for (std::size_t i = 0; i < n; ++i)
    {
      const char c = chunk[i];
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f')
      {
        if (inToken)
        {
          push(token);
          inToken = false;
        }
      }
      else
      {
        if (token.size() >= 128)
        {
          // Keeps a long token between 64 and 128 characters, enough for its end to be classified.
          token.erase(0, 64); // only a token's end can be a keyword
        }
        token += c;
        inToken = true;
      }
    }
  }
  if (inToken)
  {
    push(token);
  }
  // Four empty tokens push the last real tokens into w(0), so each is examined; empty tokens are
  // neither integers nor keywords.
  for (int k = 0; k < 4; ++k)
  {
    token.clear();
    push(token);
  }
  // Problems leave this scan as Refusal exceptions, so reaching the end means none were found.
  return "";
}

// --- STL -----------------------------------------------------------------------

std::string
StlProblem(const std::string & fileName, Count fileSize)
{
  // As VTK decides: a file not recognised as text is read as binary.
  if (vtksys::SystemTools::DetectFileType(fileName.c_str()) == vtksys::SystemTools::FileTypeText)
  {
    return ""; // ASCII STL grows as it is read
  }
  // Binary STL: an 80-byte header, a 4-byte triangle count, then 50 bytes per triangle.
  std::ifstream stream(fileName, std::ios::binary);
  unsigned char header[84];
  if (fileSize < 84 || !stream.read(reinterpret_cast<char *>(header), 84))
  {
    return "a binary STL file of " + std::to_string(fileSize) + " bytes, shorter than its 84-byte header";
  }
  // The count is a little-endian 32-bit value at bytes 80 to 83.
  const Count triangles =
    Count(header[80]) | Count(header[81]) << 8 | Count(header[82]) << 16 | Count(header[83]) << 24;
  // At most 2^32 - 1 triangles, so the product cannot overflow 64 bits; 2 triangles need 84 + 100
  // = 184 bytes.
  const Count needed = 84 + triangles * 50;
  if (needed > fileSize)
  {
    return "the binary STL file claims " + std::to_string(triangles) + " triangles, which need " +
           std::to_string(needed) + " bytes, but it holds " + std::to_string(fileSize) + " bytes";
  }
  return "";
}
} // namespace

std::string
PolyDataFileReading::XmlNestingProblem(const std::string & fileName)
{
  // The XML part: the whole file, or up to the start of raw appended data.
  std::ifstream stream(fileName, std::ios::binary);
  std::string text;
  std::vector<char> chunk(std::size_t(1) << 20);
  std::size_t appended = std::string::npos;
  while (appended == std::string::npos && stream)
  {
    stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // Searching again from 16 bytes before the old end finds a "<AppendedData" tag split across
    // two chunks.
    const std::size_t searchFrom = text.size() > 16 ? text.size() - 16 : 0;
    text.append(chunk.data(), static_cast<std::size_t>(stream.gcount()));
    appended = text.find("<AppendedData", searchFrom);
  }
  if (appended != std::string::npos)
  {
    const std::size_t end = text.find('>', appended);
    // The text is cut after the tag's '>', so raw appended bytes are not scanned as XML.
    text.resize(end == std::string::npos ? text.size() : end + 1);
  }
  if (XmlNestingDepth(text) > MaximumXmlNesting)
  {
    return "the XML elements are nested too deeply (more than " + std::to_string(MaximumXmlNesting) + " levels)";
  }
  return "";
}

std::string
PolyDataFileReading::DeclaredSizeProblem(const std::string & fileName)
{
  std::error_code error;
  // The error_code overload reports a missing or unreadable file without throwing.
  const auto size = std::filesystem::file_size(fileName, error);
  if (error)
  {
    return "the file does not exist or cannot be read";
  }
  try
  {
    if (FileReader::HasExtension(fileName, ".vtp", true))
    {
      // Each check reads only what it needs; other extensions, such as .obj, pass without a size
      // check.
      return XmlProblem(fileName, size);
    }
    if (FileReader::HasExtension(fileName, ".vtk", true))
    {
      return LegacyProblem(fileName, size);
    }
    if (FileReader::HasExtension(fileName, ".stl", true))
    {
      return StlProblem(fileName, size);
    }
  }
  catch (const Refusal & refusal)
  {
    // Refusals thrown by the helpers become the returned text.
    return refusal.what();
  }
  return "";
}

std::string
PolyDataFileReading::ContentProblem(vtkPolyData * polyData)
{
  const vtkIdType points = polyData->GetNumberOfPoints();
  for (vtkCellArray * cells :
       { polyData->GetVerts(), polyData->GetLines(), polyData->GetStrips(), polyData->GetPolys() })
  {
    // Absent or empty cell arrays are skipped.
    if (cells == nullptr || cells->GetNumberOfCells() == 0)
    {
      continue;
    }
    if (!cells->IsValid())
    {
      return "the cell offsets are inconsistent";
    }
    vtkDataArray * connectivity = cells->GetConnectivityArray();
    if (connectivity->GetNumberOfTuples() > 0)
    {
      double range[2];
      // The range of component 0 spans every point index the cells use: with 10 points, an index
      // of 10 yields "a cell refers to point 10 of 10".
      connectivity->GetRange(range, 0);
      if (range[0] < 0 || range[1] >= static_cast<double>(points))
      {
        return "a cell refers to point " + std::to_string(static_cast<long long>(range[0] < 0 ? range[0] : range[1])) +
               " of " + std::to_string(points);
      }
    }
  }
  // Each point is checked, since one non-finite coordinate is enough to refuse the data.
  for (vtkIdType i = 0; i < points; ++i)
  {
    double x[3];
    polyData->GetPoint(i, x);
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2]))
    {
      return "point " + std::to_string(i) + " has a non-finite coordinate";
    }
  }
  return "";
}

vtkSmartPointer<vtkPolyData>
PolyDataFileReading::Read(const std::string & fileName, const std::string & what)
{
  const std::string prefix = "cannot read " + what + " \"" + fileName + "\": ";
  std::error_code error;
  // The error_code overload turns a missing file into false rather than an exception.
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    vemoGenericExceptionMacro(<< prefix << "the file does not exist or is no regular file");
  }
  const std::string sizeProblem = DeclaredSizeProblem(fileName);
  if (!sizeProblem.empty())
  {
    vemoGenericExceptionMacro(<< prefix << "unreadable: " << sizeProblem);
  }

  // Errors that VTK raises while checking or reading become the exception's text.
  VtkErrorCatcher errors;
  // A generic lambda, so each reader keeps its own type for the calls that follow; errors of its
  // executive are caught too.
  auto observed = [&errors](auto reader)
  {
    errors.Observe(reader);
    errors.Observe(reader->GetExecutive());
    return reader;
  };
  vtkSmartPointer<vtkAlgorithm> reader;
  if (FileReader::HasExtension(fileName, ".vtp", true))
  {
    auto xmlReader = observed(vtkSmartPointer<vtkXMLPolyDataReader>::New());
    // Checked before reading, so a file of another XML type gets a clear message.
    if (!xmlReader->CanReadFile(fileName.c_str()))
    {
      vemoGenericExceptionMacro(<< prefix << "unreadable: not a VTK XML poly data file");
    }
    xmlReader->SetFileName(fileName.c_str());
    reader = xmlReader;
  }
  else if (FileReader::HasExtension(fileName, ".vtk", true))
  {
    auto legacyReader = observed(vtkSmartPointer<vtkPolyDataReader>::New());
    legacyReader->SetFileName(fileName.c_str());
    // Needs the file name set before it can open and inspect the header.
    if (!legacyReader->IsFilePolyData())
    {
      vemoGenericExceptionMacro(<< prefix << "unreadable: not a legacy VTK poly data file");
    }
    reader = legacyReader;
  }
  else if (FileReader::HasExtension(fileName, ".stl", true))
  {
    auto stlReader = observed(vtkSmartPointer<vtkSTLReader>::New());
    stlReader->SetFileName(fileName.c_str());
    reader = stlReader;
  }
  else if (FileReader::HasExtension(fileName, ".obj", true))
  {
    auto objReader = observed(vtkSmartPointer<vtkOBJReader>::New());
    objReader->SetFileName(fileName.c_str());
    reader = objReader;
  }
  else
  {
    vemoGenericExceptionMacro(<< prefix << "unknown extension");
  }
  reader->Update();
  // A failure may show only in VTK's messages or only in the error code; either one refuses the
  // file.
  if (errors.HasErrors() || reader->GetErrorCode() != vtkErrorCode::NoError)
  {
    vemoGenericExceptionMacro(<< prefix << "unreadable: "
                              << (errors.HasErrors() ? OneLine(errors.GetMessages())
                                                     : vtkErrorCode::GetStringFromErrorCode(reader->GetErrorCode())));
  }
  // SafeDownCast yields null when the output is not poly data.
  vtkSmartPointer<vtkPolyData> polyData = vtkPolyData::SafeDownCast(reader->GetOutputDataObject(0));
  if (polyData == nullptr)
  {
    vemoGenericExceptionMacro(<< prefix << "unreadable: the file holds no poly data");
  }
  // Runs on the data VTK produced, after the declared sizes were checked against the file.
  const std::string contentProblem = ContentProblem(polyData);
  if (!contentProblem.empty())
  {
    vemoGenericExceptionMacro(<< prefix << "unreadable: " << contentProblem);
  }
  return polyData;
}
} // namespace vemo

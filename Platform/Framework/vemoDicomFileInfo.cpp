/*
 * Turns a DicomFileInfo into a flat byte string and back. Writer appends numbers as they lie in
 * this machine's memory, strings as a 64-bit length followed by their bytes, and arrays element by
 * element. Reader walks the same layout with a cursor and refuses any read that would pass the
 * end. Encode and Decode visit the fields in one fixed order, which must stay identical in both,
 * and Decode also demands that no byte is left over.
 */
#include "vemoDicomFileInfo.h"

#include <cstring>
#include <type_traits>

namespace vemo
{
namespace
{
/** Appends plain values to a byte string. */
class Writer
{
public:
  template<typename T>
  void
  Put(const T & value)
  {
    static_assert(std::is_arithmetic<T>::value, "plain numbers only");
    // Copies the value's bytes as stored in memory, so the encoding follows this machine's byte
    // order and type sizes.
    m_Bytes.append(reinterpret_cast<const char *>(&value), sizeof(T));
  }
  void
  Put(const std::string & text)
  {
    this->Put<std::uint64_t>(text.size());
    m_Bytes += text;
  }
  template<typename T, std::size_t N>
  void
  Put(const std::array<T, N> & values)
  {
    for (const T & value : values)
    {
      this->Put(value);
    }
  }
  std::string
  Bytes() const
  {
    return m_Bytes;
  }

private:
  std::string m_Bytes;
};

/** Reads them back; every Get fails (returns false) once the bytes run out. */
class Reader
{
public:
  explicit Reader(const std::string & bytes)
    : m_Bytes(bytes)
  {
  }
  template<typename T>
  bool
  Get(T & value)
  {
    static_assert(std::is_arithmetic<T>::value, "plain numbers only");
    // m_At never exceeds the size, so this subtraction cannot wrap; it is the count of bytes still
    // unread.
    if (m_Bytes.size() - m_At < sizeof(T))
    {
      return false;
    }
    std::memcpy(&value, m_Bytes.data() + m_At, sizeof(T));
    m_At += sizeof(T);
    return true;
  }
  bool
  Get(bool & value)
  {
    unsigned char byte = 0;
    // Only 0 and 1 are accepted, matching the single byte the free Put writes for a bool.
    if (!this->Get<unsigned char>(byte) || byte > 1)
    {
      return false;
    }
    value = byte == 1;
    return true;
  }
  bool
  Get(std::string & text)
  {
    std::uint64_t size = 0;
    // The length is checked before substr, so a length larger than what remains fails instead of
    // reading past the end.
    if (!this->Get(size) || m_Bytes.size() - m_At < size)
    {
      return false;
    }
    text = m_Bytes.substr(m_At, size);
    m_At += size;
    return true;
  }
  template<typename T, std::size_t N>
  bool
  Get(std::array<T, N> & values)
  {
    for (T & value : values)
    {
      if (!this->Get(value))
      {
        return false;
      }
    }
    return true;
  }
  bool
  AtEnd() const
  {
    return m_At == m_Bytes.size();
  }

private:
  // This is a reference, so the string given to the constructor must outlive the Reader, as
  // Decode's parameter does.
  const std::string & m_Bytes;
  std::size_t m_At = 0;
};

void
Put(Writer & writer, bool value)
{
  // Bools go through here rather than the template, so each one takes exactly one byte, 0 or 1,
  // whatever sizeof(bool) is.
  writer.Put<unsigned char>(value ? 1 : 0);
}
} // namespace

std::string
DicomFileInfo::Encode() const
{
  Writer w;
  for (const std::string * text :
       { &sopClassUid, &seriesUid, &transferSyntaxUid, &imageType, &patientName, &patientId, &tilt, &pixelDataFault })
  {
    w.Put(*text);
  }
  Put(w, hasPixels);
  for (const unsigned int value :
       { rows, columns, samplesPerPixel, bitsAllocated, bitsStored, highBit, pixelRepresentation, numberOfFrames })
  {
    w.Put<std::uint32_t>(value);
  }
  Put(w, functionalGroups);
  w.Put<std::uint64_t>(frames.size());
  for (const DicomFrameInfo & frame : frames)
  {
    Put(w, frame.hasPosition);
    w.Put(frame.position);
    Put(w, frame.hasOrientation);
    w.Put(frame.orientation);
    Put(w, frame.hasSpacing);
    w.Put(frame.spacing);
    w.Put(frame.slope);
    w.Put(frame.intercept);
  }
  w.Put<std::uint64_t>(rawPixelOffset);
  Put(w, bigEndian);
  Put(w, isDirectory);
  w.Put<std::uint64_t>(referencedFiles.size());
  for (const std::string & file : referencedFiles)
  {
    w.Put(file);
  }
  return w.Bytes();
}

bool
DicomFileInfo::Decode(const std::string & bytes)
{
  // Fields read before a failing step keep their new values; only the return value tells whether
  // the whole encoding was taken.
  Reader r(bytes);
  for (std::string * text :
       { &sopClassUid, &seriesUid, &transferSyntaxUid, &imageType, &patientName, &patientId, &tilt, &pixelDataFault })
  {
    if (!r.Get(*text))
    {
      return false;
    }
  }
  if (!r.Get(hasPixels))
  {
    return false;
  }
  for (unsigned int * value : { &rows,
                                &columns,
                                &samplesPerPixel,
                                &bitsAllocated,
                                &bitsStored,
                                &highBit,
                                &pixelRepresentation,
                                &numberOfFrames })
  {
    std::uint32_t number = 0;
    if (!r.Get(number))
    {
      return false;
    }
    *value = number;
  }
  std::uint64_t count = 0;
  // Each frame takes far more than one byte, so a count above the size of the whole input cannot
  // be complete; refusing it keeps assign from allocating a huge number of frames.
  if (!r.Get(functionalGroups) || !r.Get(count) || count > bytes.size())
  {
    return false;
  }
  frames.assign(count, DicomFrameInfo());
  for (DicomFrameInfo & frame : frames)
  {
    if (!r.Get(frame.hasPosition) || !r.Get(frame.position) || !r.Get(frame.hasOrientation) ||
        !r.Get(frame.orientation) || !r.Get(frame.hasSpacing) || !r.Get(frame.spacing) || !r.Get(frame.slope) ||
        !r.Get(frame.intercept))
    {
      return false;
    }
  }
  if (!r.Get(rawPixelOffset) || !r.Get(bigEndian) || !r.Get(isDirectory) || !r.Get(count) || count > bytes.size())
  {
    return false;
  }
  referencedFiles.assign(count, std::string());
  for (std::string & file : referencedFiles)
  {
    if (!r.Get(file))
    {
      return false;
    }
  }
  // Bytes left after the last referenced file mean the input is not an encoding of exactly this
  // layout, so they are refused.
  return r.AtEnd();
}
} // namespace vemo

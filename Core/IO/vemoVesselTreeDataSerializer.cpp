/*
 * Writes the held vessel tree data to a uniquely named .ves file through VesselTreeFileWriter and
 * returns the bare file name, or the empty string on any failure.
 */
#include "vemoVesselTreeDataSerializer.h"

#include "vemoLogger.h"
#include "vemoSafeFileName.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFileWriter.h"

namespace vemo
{
std::string
VesselTreeDataSerializer::Serialize()
{
  const auto * tree = dynamic_cast<const VesselTreeData *>(m_Data.GetPointer());
  if (tree == nullptr)
  {
    ornlog_error << " Object at " << static_cast<const void *>(m_Data.GetPointer())
                 << " is not an vemo::VesselTreeData. Cannot serialize as VesselTreeData.";
    return "";
  }
  // Declared outside the try so the catch can report it; it is still empty when building the name
  // throws.
  std::string fullPath;
  try
  {
    const std::string fileName = GetUniqueFilename() + "_" + MakeSafeFileName(m_FilenameHint) + ".ves";
    fullPath = this->GetFullPath(fileName);
    auto writer = VesselTreeFileWriter::New();
    writer->SetFileName(fullPath);
    // The writer only reads its input.
    writer->SetInputVesselTree(const_cast<VesselTreeData *>(tree));
    writer->Update();
    // The writer reports some failures only through GetSuccess, not by throwing.
    return writer->GetSuccess() ? fileName : std::string();
  }
  catch (const std::exception & exception)
  {
    ornlog_error << " Error serializing object at " << static_cast<const void *>(tree) << " to " << fullPath << ": "
                 << exception.what();
    return "";
  }
}
} // namespace vemo

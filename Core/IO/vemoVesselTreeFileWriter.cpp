/*
 * Writes the vessel tree at time step 0 of input 0 to a .ves file. GenerateData clears the success
 * flag and takes the tree from GetTreeToWrite, which warns and gives a null handle for a missing
 * input, file name or tree, and throws for a tree without vessels. It then writes the tree through
 * WriteAtomically, and the flag is set only when that returns normally. DoWrite is the entry point
 * for framework data and does nothing for data of another type.
 */
#include "vemoVesselTreeFileWriter.h"

#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

#include "vemoAtomicOutput.h"

namespace vemo
{
namespace
{
/** An object error of the writer, located "unknown". */
[[noreturn]] void
ThrowWriterError(const itk::Object * writer, unsigned int line, const std::string & text)
{
  std::ostringstream message;
  // The message carries the class name and object address before the text.
  message << "itk::ERROR: " << writer->GetNameOfClass() << "(" << writer << "): " << text;
  throw itk::ExceptionObject(VEMO_SOURCE_PATH, line, message.str(), "unknown");
}
} // namespace

void
VesselTreeFileWriter::SetInputVesselTree(InputType * tree)
{
  this->SetNthInput(0, tree);
}

VesselTreeFileWriter::InputType *
VesselTreeFileWriter::GetInput()
{
  if (this->GetNumberOfIndexedInputs() == 0)
  {
    return nullptr;
  }
  // Null when input 0 holds something other than VesselTreeData.
  return dynamic_cast<InputType *>(this->itk::ProcessObject::GetInput(0));
}

std::string
VesselTreeFileWriter::GetDefaultFilename()
{
  return "VesselTree.ves";
}

std::string
VesselTreeFileWriter::GetFileDialogPattern()
{
  return "VEMO VesselTree (*.ves)";
}

std::string
VesselTreeFileWriter::GetDefaultExtension()
{
  return ".ves";
}

std::vector<std::string>
VesselTreeFileWriter::GetPossibleFileExtensions()
{
  return { ".ves", ".uvg", ".dvg" };
}

bool
VesselTreeFileWriter::CanWriteBaseDataType(BaseData * data)
{
  return dynamic_cast<InputType *>(data) != nullptr;
}

void
VesselTreeFileWriter::DoWrite(BaseData * data)
{
  // Data of another type is ignored without warning; Update() runs only for vessel trees.
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInputVesselTree(static_cast<InputType *>(data));
    this->Update();
  }
}

VesselTreeHandle
VesselTreeFileWriter::GetTreeToWrite()
{
  InputType * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "Sorry, input to VesselTreeFileWriter is NULL!");
    return VesselTreeHandle();
  }
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoWarningMacro(<< "Sorry, filename has not been set!");
    return VesselTreeHandle();
  }
  const VesselTreeHandle tree = input->GetVesselTreeData(0);
  if (!tree)
  {
    vemoWarningMacro(<< "Sorry, input vessel tree is empty!");
    return VesselTreeHandle();
  }
  // Unlike the cases above, this one throws, so GenerateData leaves through the exception with
  // success still false.
  if (tree->count() == 0)
  {
    vemoExceptionMacro(<< "cannot write vessel tree \"" << fileName
                       << "\": the tree holds no vessel, and a vessel tree file holds at least its root");
  }
  return tree;
}

void
VesselTreeFileWriter::GenerateData()
{
  // Cleared first so every early return or exception leaves GetSuccess false; the serializer
  // relies on this flag.
  this->SetSuccess(false);
  const VesselTreeHandle tree = this->GetTreeToWrite();
  if (!tree)
  {
    return;
  }
  const std::string & fileName = this->GetFileName();
  // Written beside the target under a temporary name and renamed when
  // complete: a failed write leaves an existing file as it was.
  const std::string writeError = "Some error writing vessel tree.";
  const FailureText failure = [&](const std::string &, AtomicOutput::Stage stage)
  {
    // Failures while opening get a message with the file name; every other stage shares
    // writeError.
    return stage == AtomicOutput::Stage::Opening ? "Sorry, file " + fileName + " could not be opened for writing!"
                                                 : writeError;
  };
  this->WriteAtomically(fileName,
                        failure,
                        [&](const std::string & temporaryPath)
                        {
                          // Streamed straight into the file through a large buffer: no
                          // copy of the whole text in memory. A full disk shows when the
                          // stream is flushed or closed, so both are checked.
                          std::vector<char> buffer(1 << 20);
                          std::ofstream stream;
                          stream.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                          // Binary mode writes the text without newline translation; a failed open
                          // leaves the stream failed, so the check below throws.
                          stream.open(temporaryPath, std::ios::binary | std::ios::trunc);
                          stream.imbue(std::locale::classic());
                          stream << tree;
                          stream.flush();
                          // good() after flush catches write errors still in the buffer; fail()
                          // after close catches errors on the final flush.
                          bool written = stream.good();
                          stream.close();
                          written = written && !stream.fail();
                          if (!written)
                          {
                            ThrowWriterError(this, __LINE__, writeError);
                          }
                        });
  // Reached only when WriteAtomically returns without throwing.
  this->SetSuccess(true);
}
} // namespace vemo

/*
 * Base of file writers: the setters store file settings and mark the writer modified only on
 * change, Write drives the ITK pipeline by hand for the single input, and WriteAtomically hands a
 * subclass's output to AtomicOutput and turns its failures into this writer's exceptions.
 */
#include "vemoFileWriterWithInformation.h"

namespace vemo
{
FileWriterWithInformation::FileWriterWithInformation()
{
  // One input and no outputs make the writer a pipeline sink, so Write drives the pipeline itself.
  this->SetNumberOfRequiredInputs(1);
  this->SetNumberOfRequiredOutputs(0);
}

void
FileWriterWithInformation::SetFileName(const char * fileName)
{
  this->SetSetting(m_FileName, fileName);
}

void
FileWriterWithInformation::SetFileName(const std::string & fileName)
{
  this->SetSetting(m_FileName, fileName.c_str());
}

void
FileWriterWithInformation::SetFilePrefix(const char * filePrefix)
{
  this->SetSetting(m_FilePrefix, filePrefix);
}

void
FileWriterWithInformation::SetFilePrefix(const std::string & filePrefix)
{
  this->SetSetting(m_FilePrefix, filePrefix.c_str());
}

void
FileWriterWithInformation::SetFilePattern(const char * filePattern)
{
  this->SetSetting(m_FilePattern, filePattern);
}

void
FileWriterWithInformation::SetFilePattern(const std::string & filePattern)
{
  this->SetSetting(m_FilePattern, filePattern.c_str());
}

void
FileWriterWithInformation::SetSetting(std::string & member, const char * value)
{
  // Null becomes the empty string before comparing, so null and "" count as the same value and
  // neither marks the writer modified after the other.
  const std::string text = value != nullptr ? value : "";
  if (member != text)
  {
    member = text;
    this->Modified();
  }
}

void
FileWriterWithInformation::Write()
{
  itk::DataObject * input = this->GetInput(0);
  if (input == nullptr)
  {
    vemoExceptionMacro(<< "Write:Please specify an input!");
  }
  // Order matters: output information first, then the input's requested region is widened to its
  // largest possible region so the whole data set is written, then the request is propagated
  // upstream before UpdateOutputData runs GenerateData.
  this->UpdateOutputInformation();
  input->SetRequestedRegionToLargestPossibleRegion();
  this->PropagateRequestedRegion(nullptr);
  this->UpdateOutputData(nullptr);
}

void
FileWriterWithInformation::Update()
{
  this->Write();
}

FileWriterWithInformation::FailureText
FileWriterWithInformation::CannotWrite(const std::string & what, const std::string & path)
{
  // The lambda copies what and path, so the text it returns stays valid after the caller's strings
  // are gone; the stage is ignored.
  return [what, path](const std::string & problem, AtomicOutput::Stage)
  { return "cannot write " + what + " \"" + path + "\": " + problem; };
}

void
FileWriterWithInformation::WriteAtomically(const std::string & path,
                                           const FailureText & failure,
                                           const AtomicOutput::WriteFunction & write)
{
  // The failure callback throws from inside WriteFile; it captures this because vemoExceptionMacro
  // puts the writer's class and address in the message.
  AtomicOutput::WriteFile(path,
                          write,
                          [this, &failure](const std::string & problem, AtomicOutput::Stage stage)
                          { vemoExceptionMacro(<< failure(problem, stage)); });
}

void
FileWriterWithInformation::WriteAtomically(const std::string & path,
                                           const FailureText & failure,
                                           const std::string & bytes)
{
  AtomicOutput::WriteFile(path,
                          bytes,
                          [this, &failure](const std::string & problem, AtomicOutput::Stage stage)
                          { vemoExceptionMacro(<< failure(problem, stage)); });
}

std::string
FileWriterWithInformation::FindExtension(const std::string & fileName, const std::vector<std::string> & extensions)
{
  std::string found;
  for (const std::string & extension : extensions)
  {
    // Longest extension that ends the name, the first among equal lengths; empty when none
    // matches.
    if (extension.size() > found.size() && fileName.size() >= extension.size() &&
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0)
    {
      found = extension;
    }
  }
  return found;
}

void
FileWriterWithInformation::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << m_FileName << "\n";
  os << indent << "FilePrefix: " << m_FilePrefix << "\n";
  os << indent << "FilePattern: " << m_FilePattern << "\n";
  os << indent << "Success: " << m_Success << "\n";
}
} // namespace vemo

/*
 * Serialises a PointSet into the XML point set layout and writes it in one step. DoWrite sets the
 * input and runs the ITK pipeline, whose GenerateData builds a TinyXML tree (declaration,
 * point_set_file root, file_version, then one time_series per time step holding one point element
 * per entry), prints the tree to a string and hands that string to WriteAtomically. Success is
 * cleared first and set only at the end, so any exception on the way leaves it false.
 */
#include "vemoPointSetWriter.h"

#include "vemoAtomicOutput.h"
#include "vemoPointSetReader.h"

#include <charconv>

#include <tinyxml.h>

namespace vemo
{
namespace
{
/** The shortest text that reads back to exactly this double ("C" form). */
std::string
FormatReal(double value)
{
  // std::to_chars without a format gives the shortest text that parses back to the same double;
  // even the longest such text, e.g. -2.2250738585072014e-308 at 24 characters, fits in 32.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void
AddTextChild(TiXmlElement * parent, const char * name, const std::string & text)
{
  // LinkEndChild hands ownership to the parent, so these raw allocations are freed with the
  // document.
  auto * child = new TiXmlElement(name);
  child->LinkEndChild(new TiXmlText(text));
  parent->LinkEndChild(child);
}
} // namespace

void
PointSetWriter::SetInput(const PointSet * pointSet)
{
  // ProcessObject's input slots take non-const objects; GenerateData reads the point set only
  // through a const pointer.
  this->SetNthInput(0, const_cast<PointSet *>(pointSet));
}

const PointSet *
PointSetWriter::GetInput()
{
  return dynamic_cast<const PointSet *>(this->itk::ProcessObject::GetInput(0));
}

std::string
PointSetWriter::GetDefaultFilename()
{
  return "PointSet.mps";
}

std::string
PointSetWriter::GetFileDialogPattern()
{
  return "Point sets (*.mps)";
}

std::string
PointSetWriter::GetDefaultExtension()
{
  return ".mps";
}

std::vector<std::string>
PointSetWriter::GetPossibleFileExtensions()
{
  return { ".mps" };
}

bool
PointSetWriter::CanWriteBaseDataType(BaseData * data)
{
  return dynamic_cast<PointSet *>(data) != nullptr;
}

void
PointSetWriter::DoWrite(BaseData * data)
{
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInput(static_cast<PointSet *>(data));
    // Update runs GenerateData; its exceptions reach the caller of DoWrite.
    this->Update();
  }
}

void
PointSetWriter::GenerateData()
{
  // Cleared before any check so that every throw below leaves it false.
  this->SetSuccess(false);
  const PointSet * pointSet = this->GetInput();
  const std::string & path = this->GetFileName();
  if (pointSet == nullptr)
  {
    vemoExceptionMacro(<< "no point set to write to \"" << path << "\"");
  }
  if (path.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }

  TiXmlDocument document;
  document.LinkEndChild(new TiXmlDeclaration("1.0", "ISO-8859-1", ""));
  auto * root = new TiXmlElement("point_set_file");
  document.LinkEndChild(root);
  AddTextChild(root, "file_version", "0.1");
  auto * pointSetElement = new TiXmlElement("point_set");
  root->LinkEndChild(pointSetElement);
  // Empty time steps also get a time_series, so the number of time steps is kept.
  for (unsigned int t = 0; t < pointSet->GetTimeSteps(); ++t)
  {
    auto * series = new TiXmlElement("time_series");
    pointSetElement->LinkEndChild(series);
    AddTextChild(series, "time_series_id", std::to_string(t));
    for (const auto & [id, data] : pointSet->GetPointMap(t))
    {
      auto * point = new TiXmlElement("point");
      series->LinkEndChild(point);
      AddTextChild(point, "id", std::to_string(id));
      // Every point is written with kind 0; selection states are not written.
      AddTextChild(point, PointSetReader::PointKindElement, "0");
      AddTextChild(point, "x", FormatReal(data.position[0]));
      AddTextChild(point, "y", FormatReal(data.position[1]));
      AddTextChild(point, "z", FormatReal(data.position[2]));
    }
  }
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  document.Accept(&printer);
  // The whole file exists as text before the target path is touched.
  const std::string text = printer.Str();

  // Written from memory rather than through TinyXML, which ignores errors
  // when the file is flushed and closed (a full disk); written beside the
  // target and renamed when complete.
  const FailureText failure = [&path](const std::string & problem, AtomicOutput::Stage stage)
  {
    return "cannot write point set \"" + path + "\": " +
           (stage == AtomicOutput::Stage::Opening ? "the file cannot be opened for writing: " : "write error: ") +
           problem;
  };
  this->WriteAtomically(path, failure, text);
  // Reached only when WriteAtomically returned without throwing.
  this->SetSuccess(true);
}
} // namespace vemo

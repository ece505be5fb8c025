/*
 * Writes time step 0 of a point set as CSV or Markups JSON, chosen by the file name's ending, and
 * hands the whole text to WriteAtomically. Success is set false first and true only after the
 * write returns, so any exception leaves it false. The layouts match what the point list reader
 * accepts: a header naming x, y and z for CSV, one LPS markup in millimetres for JSON.
 */
#include "vemoPointListWriter.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "vemoAtomicOutput.h"
#include "vemoFileReader.h"

namespace vemo
{
namespace
{
std::string
FormatReal(double value)
{
  char buffer[32];
  // to_chars without a format gives the shortest text that reads back to the same double, which
  // fits in 32 bytes.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}
} // namespace

void
PointListWriter::SetInput(const PointSet * pointSet)
{
  // The pipeline stores non-const inputs, hence the cast; the writer only reads the point set.
  this->SetNthInput(0, const_cast<PointSet *>(pointSet));
}

const PointSet *
PointListWriter::GetInput()
{
  return dynamic_cast<const PointSet *>(this->itk::ProcessObject::GetInput(0));
}

std::string
PointListWriter::GetDefaultFilename()
{
  return "Points.mrk.json";
}

std::string
PointListWriter::GetFileDialogPattern()
{
  return "Point lists (*.mrk.json *.csv)";
}

std::string
PointListWriter::GetDefaultExtension()
{
  return ".mrk.json";
}

std::vector<std::string>
PointListWriter::GetPossibleFileExtensions()
{
  return { ".mrk.json", ".csv" };
}

bool
PointListWriter::CanWriteBaseDataType(BaseData * data)
{
  return dynamic_cast<PointSet *>(data) != nullptr;
}

void
PointListWriter::DoWrite(BaseData * data)
{
  // Data of another type is passed over without an error.
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInput(static_cast<PointSet *>(data));
    this->Update();
  }
}

void
PointListWriter::GenerateData()
{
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
  std::string text;
  if (FileReader::HasExtension(path, ".csv", true))
  {
    text = "x,y,z\n";
    for (const auto & [id, data] : pointSet->GetPointMap(0))
    {
      text +=
        FormatReal(data.position[0]) + ',' + FormatReal(data.position[1]) + ',' + FormatReal(data.position[2]) + '\n';
    }
  }
  else if (FileReader::HasExtension(path, ".mrk.json", true))
  {
    nlohmann::ordered_json controlPoints = nlohmann::ordered_json::array();
    for (const auto & [id, data] : pointSet->GetPointMap(0))
    {
      nlohmann::ordered_json point;
      // Ids and labels come from the point ids, so gaps in the ids stay visible in the file.
      point["id"] = std::to_string(id);
      point["label"] = "P-" + std::to_string(id);
      point["position"] = { data.position[0], data.position[1], data.position[2] };
      point["positionStatus"] = "defined";
      controlPoints.push_back(point);
    }
    nlohmann::ordered_json markup;
    markup["type"] = "Fiducial";
    markup["coordinateSystem"] = "LPS";
    markup["coordinateUnits"] = "mm";
    markup["controlPoints"] = controlPoints;
    nlohmann::ordered_json document;
    document["markups"] = nlohmann::ordered_json::array({ markup });
    // nlohmann writes doubles in their shortest round-trip form.
    text = document.dump(2) + "\n";
  }
  else
  {
    vemoExceptionMacro(<< "cannot write point list \"" << path << "\": the name ends in neither .mrk.json nor .csv");
  }
  // Nothing is written until the whole text is built, so an error above leaves no file behind.
  this->WriteAtomically(path, CannotWrite("point list", path), text);
  this->SetSuccess(true);
}
} // namespace vemo

/*
 * Parses whitespace-separated records of five numbers (u, v, x, y, z) from a reconstruction
 * stream. It keeps x, y, z of every record that is not at the origin and whose u, v the evaluation
 * mask keeps. A truncated record or an unreadable number throws through the exception macro.
 */
#include "vemoReconstructionPointReader.h"

#include "vemoEvaluationMask.h"
#include "vemoMacros.h"

namespace vemo
{
vtkSmartPointer<vtkPoints>
ReadReconstructionPoints(std::istream & stream, const EvaluationMask & mask)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (long pointNumber = 1;; ++pointNumber)
  {
    float values[5];
    int count = 0;
    while (count < 5 && stream >> values[count])
    {
      ++count;
    }
    // Only a stop before the first value of a record ends the loop cleanly, so trailing whitespace
    // after the last record is accepted.
    if (count == 0 && stream.eof() && !stream.bad())
    {
      break; // normal end of the file
    }
    if (count < 5)
    {
      if (stream.eof())
      {
        vemoGenericExceptionMacro(<< "Reconstruction file ends inside point " << pointNumber);
      }
      vemoGenericExceptionMacro(<< "Reconstruction file holds an unreadable number in point " << pointNumber);
    }
    const float u = values[0], v = values[1], x = values[2], y = values[3], z = values[4];
    // Dropped records still advance pointNumber, so error messages count every record in the file,
    // not only the kept ones.
    if ((x == 0.0f && y == 0.0f && z == 0.0f) || !mask.Keeps(u, v))
    {
      continue;
    }
    points->InsertNextPoint(x, y, z);
  }
  return points;
}
} // namespace vemo

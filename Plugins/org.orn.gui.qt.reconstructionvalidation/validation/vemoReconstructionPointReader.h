#ifndef vemoReconstructionPointReader_h
#define vemoReconstructionPointReader_h

#include <istream>

#include <vtkPoints.h>
#include <vtkSmartPointer.h>

namespace vemo
{
class EvaluationMask;

/** Reads the points of a reconstruction file: five whitespace-separated
 * numbers per point, read as 32-bit floats: u, v (pixel column and row in the
 * camera image), x, y, z (millimetres).
 *
 * Keeps a point unless x, y and z are all 0 (a failed reconstruction) or the
 * mask does not keep its (u, v). Kept points get consecutive indices from 0
 * (double precision). Throws itk::ExceptionObject when the text holds
 * something that is not a number or ends inside a point. */
vtkSmartPointer<vtkPoints>
ReadReconstructionPoints(std::istream & stream, const EvaluationMask & mask);
} // namespace vemo

#endif

#ifndef vemoPointSetFileReader_h
#define vemoPointSetFileReader_h

#include <string>

#include <vtkPoints.h>
#include <vtkSmartPointer.h>

namespace vemo
{
/** Reads the points of time step 0 of a point-set file (".mps", XML):
 *
 *   point_set_file / point_set / time_series (time_series_id 0) / point (id, specification, x, y, z)
 *
 * Files without time series hold their points directly in point_set. Points
 * are ordered by id; a repeated id replaces the earlier point. Throws
 * itk::ExceptionObject naming the file and the problem when the file cannot be
 * parsed, lacks the point set, or a point lacks a readable coordinate. */
vtkSmartPointer<vtkPoints> ReadPointSetFile(const std::string & path);
} // namespace vemo

#endif

#ifndef vemoTypes_h
#define vemoTypes_h

#include <itkContinuousIndex.h>
#include <itkIndex.h>
#include <itkMatrix.h>
#include <itkPoint.h>
#include <itkVector.h>

namespace vemo
{
/** World positions, directions and matrices are in millimetres, as doubles. */
using ScalarType = double;
using Point3D = itk::Point<ScalarType, 3>;
using Point2D = itk::Point<ScalarType, 2>;
using Vector3D = itk::Vector<ScalarType, 3>;
using Vector2D = itk::Vector<ScalarType, 2>;
using Matrix3D = itk::Matrix<ScalarType, 3, 3>;
using Index3D = itk::Index<3>;
using ContinuousIndex3D = itk::ContinuousIndex<ScalarType, 3>;
} // namespace vemo

#endif

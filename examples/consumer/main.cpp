// Uses the module through its package: headers of the module and of the
// framework, and ITK and VTK reached transitively.
#include <iostream>

#include <itkImage.h>
#include <vtkNew.h>
#include <vtkPoints.h>

#include "vemoHXVersion.h"
#include "vemoLogger.h"

int
main()
{
  auto image = itk::Image<unsigned char, 3>::New();
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(1.0, 2.0, 3.0);
  ornlog_info << "consumer linked against VemoHX " << vemo::GetHXVersion();
  std::cout << "VemoHX " << vemo::GetHXVersion() << " points " << points->GetNumberOfPoints() << "\n";
  return image.IsNotNull() && points->GetNumberOfPoints() == 1 ? 0 : 1;
}

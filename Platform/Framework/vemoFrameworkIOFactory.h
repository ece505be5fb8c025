#ifndef vemoFrameworkIOFactory_h
#define vemoFrameworkIOFactory_h

#include "vemoIOFactory.h"

namespace vemo
{
/** Makes the framework's own file readers known to file loading.
 *
 * Registers one override of "vemoIOAdapter" per reader, each made by the
 * reader's `IOAdapter`: images in the Pic format (".pic", ".pic.gz") and in
 * ITK's formats (".nii", ".nii.gz", ".nrrd", ".nhdr", ".mhd", ".mha",
 * ".png"), surfaces (".vtp", ".vtk", ".stl", ".obj"), point sets
 * (".mps"), point lists (".mrk.json", ".csv") and DICOM series (a folder or one of its files; asked last, as
 * it accepts any file with the DICOM preamble).
 *
 * Registers one override of FileWriterRegistry::OverrideName per writer:
 * ImageWriter, SurfaceVtkWriter, PointSetWriter and PointListWriter. */
class FrameworkIOFactory : public IOFactory
{
public:
  vemoClassMacro(FrameworkIOFactory, IOFactory);
  itkFactorylessNewMacro(Self);

protected:
  FrameworkIOFactory();
  ~FrameworkIOFactory() override = default;
};

/** Registers, once per process, ITK's image IO factories for the formats the
 * framework reads and writes (NIfTI, NRRD, MetaImage, PNG) and the
 * FrameworkIOFactory, each at the back of ITK's factory list. Factories
 * already registered (by class name) are not registered again, so calling
 * this repeatedly, or after another part registered some of them, is safe.
 *
 * DataNodeFactory, the image readers and the image writer call it
 * themselves; other code that reads images through ITK directly may call it
 * too. */
void
RegisterFrameworkIOFactories();

/** Registers the factory with ITK's factory list at `where` unless a factory
 * of the same class (by class name) is registered already; true when it
 * registered. Calls of this function and of RegisterFrameworkIOFactories are
 * serialized, so modules register their IO factories once per process through it. */
bool
RegisterIOFactoryOnce(itk::ObjectFactoryBase * factory,
                      itk::ObjectFactoryBase::InsertionPositionEnum where = itk::ObjectFactoryBase::INSERT_AT_BACK);
} // namespace vemo

#endif

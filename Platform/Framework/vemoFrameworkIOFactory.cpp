/*
 * Registers the framework's reader and writer overrides in one ITK object factory, and adds that
 * factory to ITK's global factory list together with ITK's NIfTI, NRRD, MetaImage and PNG image IO
 * factories. Both public registration functions take the same mutex and then go through
 * RegisterUnlocked. RegisterUnlocked skips a factory whose class name is already listed, so
 * repeated or concurrent calls add each factory class at most once.
 */
#include "vemoFrameworkIOFactory.h"

#include <mutex>

#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkPNGImageIOFactory.h>

#include "vemoDicomSeriesReader.h"
#include "vemoImageWriter.h"
#include "vemoItkImageFileReader.h"
#include "vemoPicFileReader.h"
#include "vemoPointListReader.h"
#include "vemoPointListWriter.h"
#include "vemoPointSetReader.h"
#include "vemoPointSetWriter.h"
#include "vemoSurfaceFileReader.h"
#include "vemoSurfaceVtkWriter.h"

namespace vemo
{
namespace
{
// Matches by the GetNameOfClass string, so a second instance of an already listed factory class
// counts as registered.
bool
IsRegistered(const char * className)
{
  for (itk::ObjectFactoryBase * factory : itk::ObjectFactoryBase::GetRegisteredFactories())
  {
    if (std::string(factory->GetNameOfClass()) == className)
    {
      return true;
    }
  }
  return false;
}

// Guards the check-then-register step in RegisterUnlocked; without it, two threads could both see
// a factory as absent and register it twice.
std::mutex registrationMutex;

// The caller must hold registrationMutex. Returns false for a null factory or for a class that is
// already listed; otherwise it returns what RegisterFactory reports.
bool
RegisterUnlocked(itk::ObjectFactoryBase * factory, itk::ObjectFactoryBase::InsertionPositionEnum where)
{
  if (factory == nullptr || IsRegistered(factory->GetNameOfClass()))
  {
    return false;
  }
  return itk::ObjectFactoryBase::RegisterFactory(factory, where);
}

template<typename TFactory>
void
RegisterOnce()
{
  RegisterUnlocked(TFactory::New(), itk::ObjectFactoryBase::INSERT_AT_BACK);
}
} // namespace

// Readers are registered in this order, with the DICOM series reader after all the others.
FrameworkIOFactory::FrameworkIOFactory()
  : IOFactory("Framework IO Factory, allows the loading of images, surfaces and point sets")
{
  RegisterReader<PicFileReader>("vemoPicFileReader", "vemo Pic image IO");
  RegisterReader<ItkImageFileReader>("vemoItkImageFileReader", "vemo ITK image IO");
  RegisterReader<SurfaceFileReader>("vemoSurfaceFileReader", "vemo surface IO");
  RegisterReader<PointSetReader>("vemoPointSetReader", "vemo point set IO");
  RegisterReader<PointListReader>("vemoPointListReader", "vemo point list IO");
  RegisterReader<DicomSeriesReader>("vemoDicomSeriesReader", "vemo DICOM series IO");
  RegisterWriter<ImageWriter>("vemoImageWriter", "vemo image writer");
  RegisterWriter<SurfaceVtkWriter>("vemoSurfaceVtkWriter", "vemo surface writer");
  RegisterWriter<PointSetWriter>("vemoPointSetWriter", "vemo point set writer");
  RegisterWriter<PointListWriter>("vemoPointListWriter", "vemo point list writer");
}

void
RegisterFrameworkIOFactories()
{
  // The lock is held across all five registrations, so a concurrent RegisterIOFactoryOnce waits
  // until all of them are listed.
  const std::lock_guard<std::mutex> lock(registrationMutex);
  RegisterOnce<itk::NiftiImageIOFactory>();
  RegisterOnce<itk::NrrdImageIOFactory>();
  RegisterOnce<itk::MetaImageIOFactory>();
  RegisterOnce<itk::PNGImageIOFactory>();
  // Appended after ITK's four image IO factories.
  RegisterOnce<FrameworkIOFactory>();
}

bool
RegisterIOFactoryOnce(itk::ObjectFactoryBase * factory, itk::ObjectFactoryBase::InsertionPositionEnum where)
{
  const std::lock_guard<std::mutex> lock(registrationMutex);
  // False when the factory is null or its class name is already registered.
  return RegisterUnlocked(factory, where);
}
} // namespace vemo

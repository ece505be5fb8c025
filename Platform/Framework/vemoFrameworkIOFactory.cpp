#include "vemoFrameworkIOFactory.h"

#include <mutex>

#include <itkConfigure.h>
#include <itkCreateObjectFunction.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkPNGImageIOFactory.h>
#include <itkVersion.h>

#include "vemoIOAdapter.h"
#include "vemoItkImageFileReader.h"
#include "vemoPicFileReader.h"
#include "vemoPointSetReader.h"
#include "vemoSurfaceFileReader.h"

namespace vemo
{
namespace
{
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

template <typename TFactory>
void
RegisterOnce()
{
  auto factory = TFactory::New();
  if (!IsRegistered(factory->GetNameOfClass()))
  {
    itk::ObjectFactoryBase::RegisterFactory(factory);
  }
}
} // namespace

template <typename TReader>
void
FrameworkIOFactory::RegisterReader(const char * overrideName, const char * description)
{
  this->RegisterOverride(
    "vemoIOAdapter", overrideName, description, true, itk::CreateObjectFunction<IOAdapter<TReader>>::New());
}

FrameworkIOFactory::FrameworkIOFactory()
{
  RegisterReader<PicFileReader>("vemoPicFileReader", "vemo Pic image IO");
  RegisterReader<ItkImageFileReader>("vemoItkImageFileReader", "vemo ITK image IO");
  RegisterReader<SurfaceFileReader>("vemoSurfaceFileReader", "vemo surface IO");
  RegisterReader<PointSetReader>("vemoPointSetReader", "vemo point set IO");
}

const char *
FrameworkIOFactory::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char *
FrameworkIOFactory::GetDescription() const
{
  return "Framework IO Factory, allows the loading of images, surfaces and point sets";
}

void
RegisterFrameworkIOFactories()
{
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  RegisterOnce<itk::NiftiImageIOFactory>();
  RegisterOnce<itk::NrrdImageIOFactory>();
  RegisterOnce<itk::MetaImageIOFactory>();
  RegisterOnce<itk::PNGImageIOFactory>();
  RegisterOnce<FrameworkIOFactory>();
}
} // namespace vemo

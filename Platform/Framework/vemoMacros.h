#ifndef vemoMacros_h
#define vemoMacros_h

#include <itkMacro.h>
#include <itkObject.h>
#include <itkObjectFactory.h>
#include <itkOutputWindow.h>

#include <sstream>
#include <string>

#include "vemoSourcePath.h"

/** Source path of the current file, relative to the project root and without
 * extension ("Core/IO/vemoVesselTreeFileReader"). Warnings, errors and log
 * lines carry it so that messages do not depend on where the tree was built. */
#define VEMO_SOURCE_PATH (::vemo::SourcePath(__FILE__))

/** The usual typedefs and run-time type information of a framework class. */
#define vemoClassMacro(className, superClassName)                                                                      \
  using Self = className;                                                                                              \
  using Superclass = superClassName;                                                                                   \
  using Pointer = ::itk::SmartPointer<Self>;                                                                           \
  using ConstPointer = ::itk::SmartPointer<const Self>;                                                                \
  itkTypeMacro(className, superClassName)

/** New() asks the object factory for an override by class name first, then
 * creates the class itself; CreateAnother() and Clone() follow ITK. */
#define vemoNewMacro(className) itkNewMacro(className)

/** Framework warning: shown only while ITK's global warning display is on, in
 * ITK's warning form with the file's project-relative source path. */
#define vemoWarningAtMacro(sourcePath, line, x)                                                                        \
  do                                                                                                                   \
  {                                                                                                                    \
    if (::itk::Object::GetGlobalWarningDisplay())                                                                      \
    {                                                                                                                  \
      std::ostringstream vemoWarningStream;                                                                            \
      vemoWarningStream << "WARNING: In " << (sourcePath) << ", line " << (line) << "\n"                               \
                        << this->GetNameOfClass() << " (" << this << "): " x << "\n\n";                                \
      ::itk::OutputWindowDisplayWarningText(vemoWarningStream.str().c_str());                                          \
    }                                                                                                                  \
  } while (0)

#define vemoWarningMacro(x) vemoWarningAtMacro(VEMO_SOURCE_PATH, __LINE__, x)

/** Object error: throws itk::ExceptionObject (or the given kind) whose description
 * reads "itk::ERROR: " + class name + "(" + address + "): " + message. */
#define vemoSpecializedExceptionMacro(ExceptionType, x)                                                                \
  do                                                                                                                   \
  {                                                                                                                    \
    std::ostringstream vemoExceptionStream;                                                                            \
    vemoExceptionStream << "itk::ERROR: " << this->GetNameOfClass() << "(" << this << "): " x;                         \
    throw ExceptionType(VEMO_SOURCE_PATH, __LINE__, vemoExceptionStream.str(), ITK_LOCATION);                          \
  } while (0)

#define vemoExceptionMacro(x) vemoSpecializedExceptionMacro(::itk::ExceptionObject, x)

/** Error outside of an object (free functions, static members). */
#define vemoGenericExceptionMacro(x)                                                                                   \
  do                                                                                                                   \
  {                                                                                                                    \
    std::ostringstream vemoExceptionStream;                                                                            \
    vemoExceptionStream << "itk::ERROR: " x;                                                                           \
    throw ::itk::ExceptionObject(VEMO_SOURCE_PATH, __LINE__, vemoExceptionStream.str(), ITK_LOCATION);                 \
  } while (0)

#endif

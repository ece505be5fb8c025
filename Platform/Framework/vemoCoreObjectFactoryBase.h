#ifndef vemoCoreObjectFactoryBase_h
#define vemoCoreObjectFactoryBase_h

#include <list>
#include <map>
#include <string>

#include "vemoDataNode.h"
#include "vemoFileWriterWithInformation.h"
#include "vemoVtkMapper.h"

namespace vemo
{
/** What a module tells the framework about its data types: the mapper that
 * draws a node, the display properties a new node gets, the file patterns
 * the module reads and writes, and its file writers.
 *
 * Modules derive from this class and hand an instance to
 * CoreObjectFactory::GetInstance()->RegisterExtraFactory(). */
class CoreObjectFactoryBase : public itk::Object
{
public:
  vemoClassMacro(CoreObjectFactoryBase, itk::Object);

  /** File pattern ("*.ves") to description ("Vessel files"), ordered by
   * pattern; equal patterns keep their insertion order. */
  using MultimapType = std::multimap<std::string, std::string>;
  using FileWriterList = std::list<FileWriterWithInformation::Pointer>;

  /** A new mapper for the node in the slot (1 = 2D, 2 = 3D), or null when
   * the node's data is not of this factory's kinds. */
  virtual VtkMapper::Pointer
  CreateMapper(DataNode * node, DataNode::MapperSlotId slot) = 0;
  /** Gives a new node of this factory's kinds its default properties. */
  virtual void
  SetDefaultProperties(DataNode * node) = 0;
  /** The load patterns as a file dialog filter (see CreateFileExtensions). */
  virtual const char *
  GetFileExtensions() = 0;
  virtual MultimapType
  GetFileExtensionsMap() = 0;
  /** The save patterns as a file dialog filter. */
  virtual const char *
  GetSaveFileExtensions() = 0;
  virtual MultimapType
  GetSaveFileExtensionsMap() = 0;

  const FileWriterList &
  GetFileWriters() const
  {
    return m_FileWriters;
  }

  /** Composes a file dialog filter from a pattern map:
   * "all (P1 P2 ...);;Description A (P1 P3);;Description B (P2)": first every
   * pattern once, then one group per description in the order in which the
   * descriptions first appear in the map, each listing its patterns once.
   * An empty map gives the empty string. */
  static void
  CreateFileExtensions(MultimapType fileExtensionsMap, std::string & fileExtensions);

protected:
  CoreObjectFactoryBase() = default;
  ~CoreObjectFactoryBase() override = default;

  FileWriterList m_FileWriters;
};
} // namespace vemo

#endif

#ifndef vemoSorvanSceneReader_h
#define vemoSorvanSceneReader_h

#include <string>
#include <vector>

#include "vemoDataStorage.h"

class TiXmlDocument;

namespace vemo
{
/** Reads one version of the scene file format (see SorvanSceneIO). */
class SorvanSceneReader : public itk::Object
{
public:
  vemoClassMacro(SorvanSceneReader, itk::Object);

  using NodeList = std::vector<DataNode::Pointer>;

  /** Reads the scene objects of the document into new nodes (directory: the
   * scene directory, where the data files are), replaces `nodes` by them and
   * adds them to the storage, when one is given, with their sources. */
  virtual bool
  CreateScene(TiXmlDocument * document, DataStorage * storage, const std::string & directory, NodeList & nodes) = 0;
  /** Sets the properties of the document's top-level property lists on the node. */
  virtual bool
  LoadMaterials(TiXmlDocument * document, DataNode * node) = 0;

protected:
  SorvanSceneReader() = default;
  ~SorvanSceneReader() override = default;
};
} // namespace vemo

#endif

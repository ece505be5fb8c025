#ifndef vemoSorvanSceneReaderV1_h
#define vemoSorvanSceneReaderV1_h

#include <list>
#include <map>

#include "vemoSorvanSceneReader.h"
#include "vemoUIDGenerator.h"

class TiXmlElement;

namespace vemo
{
class BaseRenderer;

/** Reads scene files of version 1.
 *
 * Every top-level "SceneObject" becomes a node: its data file (attribute
 * "file", a plain file name inside the scene directory; other names are
 * refused, and so is a name that is no regular file or whose real path, links
 * resolved, leaves the scene directory; nothing refused is opened) is loaded
 * through a SorvanDataNodeFactory, the node without data is a bare node. The
 * node's identifier is its "DependenyUID" or a fresh "UID_" identifier (also
 * for a repeated one). Properties are read from the "PropertyList" children
 * into the global list or, with "RenderWindow", into the list of the renderer
 * of that name (the global list when no renderer has it).
 *
 * Nodes are added to the storage in document order once their sources
 * ("Source" children) are in it; nodes whose sources never arrive stay out
 * of the storage and are reported in the framework log. Per-node failures are
 * logged and skipped. A reader is used for one load. */
class SorvanSceneReaderV1 : public SorvanSceneReader
{
public:
  vemoClassMacro(SorvanSceneReaderV1, SorvanSceneReader);
  vemoNewMacro(Self);

  bool
  CreateScene(TiXmlDocument * document,
              DataStorage * storage,
              const std::string & directory,
              NodeList & nodes) override;
  bool
  LoadMaterials(TiXmlDocument * document, DataNode * node) override;

  /** The property of one property element (chosen by its tag), or null when
   * the tag is not supported or required values are missing or malformed. */
  static BaseProperty::Pointer
  PropertyFromXml(const TiXmlElement & element);

protected:
  SorvanSceneReaderV1();
  ~SorvanSceneReaderV1() override = default;

private:
  /** The node of one "SceneObject", or null when its data could not be read. */
  DataNode::Pointer
  LoadSceneObject(const TiXmlElement & element, const std::string & directory);
  /** Sets the properties of a "PropertyList" element on the node. */
  static void
  ReadPropertyList(const TiXmlElement & list, DataNode * node);
  /** Adds the nodes to the storage, sources first (see the class description). */
  void
  AddToStorage(const NodeList & nodes, DataStorage * storage);

  std::map<std::string, std::list<std::string>> m_UidToSources;
  std::map<std::string, DataNode::Pointer> m_UidToNode;
  std::map<const DataNode *, std::string> m_NodeToUid;
  UIDGenerator m_UIDGenerator;
};
} // namespace vemo

#endif

#ifndef vemoSorvanSceneIO_h
#define vemoSorvanSceneIO_h

#include <locale>
#include <memory>
#include <set>
#include <string>

#include "vemoDataStorage.h"
#include "vemoNodePredicateBase.h"
#include "vemoSorvanSceneReader.h"

class TiXmlDocument;
class TiXmlElement;

namespace vemo
{
/** Saves and loads planning scenes: one XML scene file plus one data file per
 * node (".pic" images, ".vtp" surfaces, ".mps" point sets, ".ves" vessel
 * trees) in one scene directory; and material description files that hold
 * the visualisation properties of one node.
 *
 * The scene file has an XML declaration, a "Version" element and one
 * "SceneObject" element per node side by side at the top level (no root
 * element). A SceneObject names its data file ("type", "file"), its
 * identifier when other saved nodes derive from it ("DependenyUID"), one
 * "Source" child per saved source and one "PropertyList" child per
 * non-empty renderer-specific property list ("RenderWindow" = renderer name)
 * and for the non-empty global list. The element-by-element reading belongs
 * to SorvanSceneReaderV1.
 *
 * Data file names come from the nodes' "name" properties with path
 * separators and ".." replaced, so every data file stays in the scene
 * directory; an empty directory means the current directory, for saving as
 * for loading.
 *
 * While an object of this class exists, the process's global locale is the
 * classic "C" locale (also for the standard input and output streams); the
 * previous locale is given back when it is destroyed.
 *
 * Messages go to the framework log (errors and progress); no
 * exception leaves the public operations for failures of single nodes.
 * Scene files that are no regular files or nest too deeply are refused
 * before they are parsed. */
class SorvanSceneIO : public itk::Object
{
public:
  vemoClassMacro(SorvanSceneIO, itk::Object);
  vemoNewMacro(Self);

  using NodeList = SorvanSceneReader::NodeList;

  /** Scene and material files whose elements nest deeper are refused
   * unparsed (the XML parser recurses per level); the format nests five
   * levels. */
  static constexpr int MaximumNesting = 64;

  /** Saves every node of the storage except helper objects (bool property
   * "helper object" true). */
  virtual bool
  SaveScene(DataStorage * storage, const std::string & fileName, const std::string & directory);
  /** Saves the storage's nodes that the predicate selects (all for a null
   * predicate), appended to the node list (nodes already in the list are
   * not appended again); without a storage, the nodes already in the node
   * list. False when nothing is to be saved, when a node's data file could
   * not be written (the scene file is still written) or when the scene file
   * could not be written. */
  virtual bool
  SaveScene(DataStorage * storage,
            const NodePredicateBase * predicate,
            const std::string & fileName,
            const std::string & directory);
  /** Reads the scene into new nodes (the new node list) and adds them to the
   * storage, when one is given. */
  virtual bool
  LoadScene(DataStorage * storage, const std::string & fileName, const std::string & directory);

  /** Writes the node's visualisation properties (colour, opacity, level
   * window, lookup tables, ...) into a material description file. */
  virtual bool
  SaveMaterialDescription(DataNode * node, const std::string & fileName, const std::string & directory);
  /** Sets the properties of a material description file on the node. */
  virtual bool
  LoadMaterialDescription(DataNode * node, const std::string & fileName, const std::string & directory);

  /** The nodes of the last load and of the saves since then. */
  const NodeList &
  GetNodeList() const
  {
    return m_NodeList;
  }

  /** The element of a property of one of the supported classes (chosen by
   * the exact class), or null for other classes and for values that have no
   * stored form. The caller owns the element. The property's name is
   * written as the last attribute "name". */
  static TiXmlElement *
  PropertyToXml(const BaseProperty * property, const std::string & name);

protected:
  SorvanSceneIO();
  ~SorvanSceneIO() override;

private:
  /** Writes the node's data file and makes its "SceneObject" element; null
   * when the data file could not be written. */
  TiXmlElement *
  SaveNode(DataNode * node, const std::string & directory);
  /** The data file name for a base name and extension, not yet used in this save. */
  std::string
  TakeFileName(const std::string & baseName, const std::string & extension);

  /** Parses the file; null (with a message) when it is no regular file, cannot
   * be read, nests too deeply or is not XML. */
  static std::unique_ptr<TiXmlDocument>
  ParseFile(const std::string & path);
  /** The file version of a parsed scene: 1 without "Version" element. */
  static int
  FileVersionOf(const TiXmlDocument & document, const std::string & path);

  NodeList m_NodeList;
  std::set<std::string> m_UsedFileNames;
  std::locale m_SavedLocale;
};
} // namespace vemo

#endif

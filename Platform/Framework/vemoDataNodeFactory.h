#ifndef vemoDataNodeFactory_h
#define vemoDataNodeFactory_h

#include <string>
#include <vector>

#include "vemoBaseDataSource.h"
#include "vemoDataNode.h"

namespace vemo
{
/** Loads a file into data nodes.
 *
 * `Update()` asks every registered IO adapter (overrides of "vemoIOAdapter",
 * in ITK's factory order) whether it can read the file name, lets the first
 * that can create the reader and updates it. Every output data object of the
 * reader is disconnected from the reader and put into a new node whose
 * property "name" is the file name without directory and without its
 * extension (see GetNameFromFileName) and that gets the default properties
 * of the registered core object factories
 * (CoreObjectFactory::SetDefaultProperties). A reader that reads several
 * named parts of one file names each output in its meta-data dictionary:
 * NodeNameKey (std::string) replaces the name from the file name and
 * NodeColorKey (std::array<double, 3>, 0 to 1) sets the node's colour and
 * marks it a mask ("binary"), since only segments carry a colour. A
 * reader without outputs (one that
 * adds nodes elsewhere) gives no node.
 *
 * The framework's own IO factories (RegisterFrameworkIOFactories) are
 * registered when the first factory is made; readers of other modules are
 * found once their IO factories are registered.
 *
 * `Update()` reads again only after the file name changed. A missing file
 * name, a file that no reader accepts and a reader's failure throw
 * itk::ExceptionObject whose description names the file; other standard
 * exceptions of readers pass unchanged. */
class DataNodeFactory : public itk::Object
{
public:
  vemoClassMacro(DataNodeFactory, itk::Object);
  vemoNewMacro(Self);

  /** A different name (a null text stores the empty string) marks the factory modified. */
  void
  SetFileName(const char * fileName);
  void
  SetFileName(const std::string & fileName);
  const std::string &
  GetFileName() const
  {
    return m_FileName;
  }

  /** Meta-data keys of a reader's outputs that name and colour their nodes. */
  static constexpr const char * NodeNameKey = "vemo.NodeName";
  static constexpr const char * NodeColorKey = "vemo.NodeColor";

  virtual void
  Update();

  /** Node `index` of the last load, null when there is none. */
  DataNode *
  GetOutput(unsigned int index = 0) const;
  unsigned int
  GetNumberOfOutputs() const
  {
    return static_cast<unsigned int>(m_Nodes.size());
  }

  /** The file name without directory and extension: "/data/liver.nii.gz"
   * gives "liver", "tree.v2.ves" gives "tree.v2". ".gz" counts together with
   * the extension before it; a leading dot does not start an extension. */
  static std::string
  GetNameFromFileName(const std::string & fileName);

  /** A new reader for the file from the first registered IO adapter that can
   * read it (the framework's IO factories registered first); null when none
   * can. The reader has not run yet. */
  static BaseDataSource::Pointer
  CreateReader(const std::string & fileName);

protected:
  DataNodeFactory();
  ~DataNodeFactory() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** Reads the file and fills the outputs (see the class description). */
  virtual void
  GenerateData();
  /** Replaces the outputs. */
  void
  SetOutputs(std::vector<DataNode::Pointer> nodes)
  {
    m_Nodes = std::move(nodes);
  }

private:
  std::string m_FileName;
  std::vector<DataNode::Pointer> m_Nodes;
  itk::TimeStamp m_GenerateTime;
};
} // namespace vemo

#endif

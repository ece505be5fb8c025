/*
 * Tests the reader of vessel tree files. The tests cover which file names it accepts and which
 * exceptions it throws for missing or malformed input. They also check how Update keeps the tree
 * it has read, and how its IO factory hands the reader to the framework's file loading. Trees
 * built by the test tree helpers are streamed with StreamOf into a per-test TempFolder, read back
 * and compared with SameTree. ReaderProbe exposes GenerateData so the production step can run
 * outside Update, and LogCapture records the warnings each read logs.
 */
#include <itkImageFileReaderException.h>
#include <itkVersion.h>

#include "vemoDataNodeFactory.h"
#include "vemoIOAdapter.h"
#include "vemoLogCapture.h"
#include "vemoVesselTreeFileIOFactory.h"
#include "vemoVesselTreeFileReader.h"
#include "vemoVesselTreeFileTestFiles.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using filetest::SameTree;
using filetest::StreamOf;
using filetest::TempFolder;
using filetest::WriteText;
using testtrees::MakeSmallTree;
using testtrees::MakeTree;

TEST(VesselTreeFileReader, AcceptsTheVesExtensionInExactCase)
{
  // Only a name ending in exactly ".ves" or ".VES" is accepted. Mixed case, an extra suffix after
  // it, other tree formats and ".ves" as a directory part all fail, while a bare ".ves" passes
  // because only the ending counts.
  const std::pair<const char *, bool> cases[] = {
    { "tree.ves", true },  { "/data/case 1/Tree.VES", true }, { ".ves", true },          { "tree.Ves", false },
    { "tree.vES", false }, { "tree.ves.gz", false },          { "tree.ves.bak", false }, { "tree.uvg", false },
    { "tree.dvg", false }, { "tree.ves/readme", false },      { "treeves", false },      { "", false },
  };
  for (const auto & [name, expected] : cases)
  {
    // Prefix and pattern are empty here, so the file name alone decides.
    EXPECT_EQ(VesselTreeFileReader::CanReadFile(name, "", ""), expected) << '"' << name << '"';
  }
}

/** Checks that reading throws an itk::ImageFileReaderException located
 * "Unknown" whose description contains `text`. */
void
ExpectReaderException(VesselTreeFileReader * reader, const std::string & text)
{
  try
  {
    // ADD_FAILURE is reached only if Update returns normally instead of throwing.
    reader->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ImageFileReaderException & exception)
  {
    EXPECT_NE(std::string(exception.GetDescription()).find(text), std::string::npos) << exception.GetDescription();
    EXPECT_STREQ(exception.GetLocation(), "Unknown");
    // The exception must be raised in the reader's own source file.
    EXPECT_NE(std::string(exception.GetFile()).find("Core/IO/vemoVesselTreeFileReader"), std::string::npos);
  }
}

TEST(VesselTreeFileReader, MissingNameOrFileThrows)
{
  TempFolder folder;
  auto reader = VesselTreeFileReader::New();
  EXPECT_STREQ(reader->GetNameOfClass(), "VesselTreeFileReader");
  // A fresh reader has no file name, so the first Update fails before any file is opened.
  ExpectReaderException(reader, "Sorry, the filename of the vessel tree to be read is empty!");
  reader->SetFileName(folder.File("absent.ves"));
  ExpectReaderException(reader, "Sorry, the requested vessel tree file could not be opened!");
  // A folder cannot be read as a file either.
  reader->SetFileName(folder.File(""));
  // folder.File("") is the folder path itself. Only the exception type is checked for it.
  EXPECT_THROW(reader->Update(), itk::ImageFileReaderException);
}

TEST(VesselTreeFileReader, MalformedFilesThrowWithTheReason)
{
  // The cut cases come from a valid stream: half its length ends mid-tree, and rfind('}') drops
  // the last closing brace and all after it.
  const std::string good = StreamOf(MakeSmallTree());
  const std::pair<const char *, std::string> cases[] = {
    { "empty", "" },
    { "header only", "KORB-ORN 2000 Tree\n{ \n" },
    { "truncated in the middle", good.substr(0, good.size() / 2) },
    { "without the closing word", good.substr(0, good.rfind('}')) },
    { "garbage", "\x01\x02 not a tree at all <<<< >>>> |||" },
    { "binary zeros", std::string(64, '\0') },
  };
  TempFolder folder;
  // Each case rewrites the same bad.ves and uses a new reader, so no tree read earlier carries
  // over.
  for (const auto & [name, content] : cases)
  {
    SCOPED_TRACE(name);
    const std::string file = folder.File("bad.ves");
    WriteText(file, content);
    auto reader = VesselTreeFileReader::New();
    reader->SetFileName(file);
    try
    {
      reader->Update();
      ADD_FAILURE() << "no exception";
    }
    catch (const itk::ImageFileReaderException & exception)
    {
      // The library's own description of the fault, not the generic text.
      const std::string description = exception.GetDescription();
      EXPECT_FALSE(description.empty());
      // The description must not be the generic text, so the reader passes on the parse error's
      // own message.
      EXPECT_EQ(description.find("Sorry, an error occurred"), std::string::npos) << description;
      EXPECT_STREQ(exception.GetLocation(), "Unknown");
    }
    // After a failed read the output holds no tree at index 0.
    EXPECT_TRUE(reader->GetOutput()->GetVesselTreeData(0).isNull());
  }
}

TEST(VesselTreeFileReader, UpdateReadsOnceAndHandsOnTheCachedTree)
{
  TempFolder folder;
  const std::string file = folder.File("tree.ves");
  VesselTreeHandle written = MakeSmallTree();
  WriteText(file, StreamOf(written));

  auto reader = VesselTreeFileReader::New();
  reader->SetFileName(file);
  LogCapture log;
  reader->Update();
  VesselTreeData * output = reader->GetOutput();
  const VesselTreeHandle read = output->GetVesselTreeData(0);
  ASSERT_TRUE(read);
  EXPECT_TRUE(SameTree(read, written));
  EXPECT_EQ(output->GetMaxVesselId(0), 5);
  EXPECT_TRUE(output->IsInitialized());

  // A second Update neither reads the file (which is gone) nor replaces the tree.
  std::filesystem::remove(file);
  testtrees::FindVessel(read, 3)->getProperties().setActive(true);
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetVesselTreeData(0), read);
  EXPECT_TRUE(testtrees::FindVessel(reader->GetOutput()->GetVesselTreeData(0), 3)->getProperties().isActive());
  // Setting the same name again changes nothing either.
  reader->SetFileName(file);
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetVesselTreeData(0), read);
  EXPECT_TRUE(log.Warnings().empty());
}

TEST(VesselTreeFileReader, NewFileNameReadsTheNewFile)
{
  TempFolder folder;
  const std::string first = folder.File("first.ves");
  const std::string second = folder.File("second.VES");
  WriteText(first, StreamOf(MakeSmallTree()));
  // The second tree's highest id is 11 and its lowest x bound 1.0. Both differ from the first
  // tree's, so the checks show the new file was read.
  VesselTreeHandle other = MakeTree({ { 10, -1, 2, 3, 1, true, { { 1, 2, 3, 4 } } }, { 11, 0 } });
  WriteText(second, StreamOf(other));

  auto reader = VesselTreeFileReader::New();
  reader->SetFileName(first);
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetMaxVesselId(0), 5);
  // The name is also accepted as a C string.
  reader->SetFileName(second.c_str());
  reader->Update();
  EXPECT_TRUE(SameTree(reader->GetOutput()->GetVesselTreeData(0), other));
  EXPECT_EQ(reader->GetOutput()->GetMaxVesselId(0), 11);
  EXPECT_DOUBLE_EQ(reader->GetOutput()->GetGeometry()->GetBounds()[0], 1.0);
}

/** Shows the reader's production step on its own. */
class ReaderProbe : public VesselTreeFileReader
{
public:
  // GenerateData is made public so the test can call the production step directly.
  vemoClassMacro(ReaderProbe, VesselTreeFileReader);
  itkFactorylessNewMacro(Self);
  using Superclass::GenerateData;

protected:
  ReaderProbe() = default;
};

TEST(VesselTreeFileReader, ProducingWithAStaleCacheReadsAgain)
{
  TempFolder folder;
  const std::string file = folder.File("tree.ves");
  WriteText(file, StreamOf(MakeSmallTree()));
  auto reader = ReaderProbe::New();
  reader->SetFileName(file);
  LogCapture log;
  // With no tree cached yet, GenerateData reads the file and warns "Cache regenerated!", prefixed
  // with the source location.
  reader->GenerateData();
  EXPECT_TRUE(log.HasWarning("Cache regenerated!"));
  EXPECT_TRUE(log.HasWarning("WARNING: In Core/IO/vemoVesselTreeFileReader, line "));
  EXPECT_EQ(reader->GetOutput()->GetMaxVesselId(0), 5);

  log.Clear();
  // The cached tree is now current, so a second call logs nothing.
  reader->GenerateData();
  EXPECT_TRUE(log.Warnings().empty());
}

// ---------------------------------------------------------------------------
// IO factory

TEST(VesselTreeFileIOFactory, RegistersTheReaderForFileLoading)
{
  auto factory = VesselTreeFileIOFactory::New();
  EXPECT_STREQ(factory->GetNameOfClass(), "VesselTreeFileIOFactory");
  EXPECT_STREQ(factory->GetDescription(), "VesselTreeFile IO Factory, allows the loading of vessel trees");
  EXPECT_STREQ(factory->GetITKSourceVersion(), ITK_SOURCE_VERSION);
  const auto descriptions = factory->GetClassOverrideDescriptions();
  // Exactly one override is registered: vemoIOAdapter is replaced by vemoVesselTreeFileReader,
  // enabled.
  ASSERT_EQ(descriptions.size(), 1u);
  EXPECT_EQ(descriptions.front(), "vemo Ves VesselTree IO");
  EXPECT_EQ(factory->GetClassOverrideNames().front(), "vemoIOAdapter");
  EXPECT_EQ(factory->GetClassOverrideWithNames().front(), "vemoVesselTreeFileReader");
  EXPECT_TRUE(factory->GetEnableFlags().front());

  TempFolder folder;
  const std::string file = folder.File("portal.ves");
  WriteText(file, StreamOf(MakeSmallTree()));

  itk::ObjectFactoryBase::RegisterFactory(factory);
  IOAdapterBase * adapter = nullptr;
  // Every registered factory may supply a vemoIOAdapter. Candidates are filtered by CanReadFile,
  // and the last one able to read the .ves file is kept.
  const auto instances = itk::ObjectFactoryBase::CreateAllInstance("vemoIOAdapter");
  for (const auto & instance : instances)
  {
    auto * candidate = dynamic_cast<IOAdapterBase *>(instance.GetPointer());
    if (candidate != nullptr && candidate->CanReadFile(file, "", ""))
    {
      adapter = candidate;
    }
  }
  ASSERT_NE(adapter, nullptr);
  EXPECT_FALSE(adapter->CanReadFile("tree.uvg", "", ""));
  // The file name, prefix and pattern given here are passed into the reader this creates.
  BaseDataSource::Pointer source = adapter->CreateIOProcessObject(file, "prefix", "pattern");
  auto * reader = dynamic_cast<VesselTreeFileReader *>(source.GetPointer());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetFileName(), file);
  EXPECT_EQ(reader->GetFilePrefix(), "prefix");
  EXPECT_EQ(reader->GetFilePattern(), "pattern");

  // The framework's file loading finds the reader and makes a node.
  auto nodeFactory = DataNodeFactory::New();
  nodeFactory->SetFileName(file);
  // Through the registered factory, the node factory finds the reader and yields one node whose
  // data is the read vessel tree.
  nodeFactory->Update();
  ASSERT_EQ(nodeFactory->GetNumberOfOutputs(), 1u);
  auto * data = dynamic_cast<VesselTreeData *>(nodeFactory->GetOutput(0)->GetData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetMaxVesselId(0), 5);
  // Registration is process-wide, so the factory is removed to keep it out of other tests.
  itk::ObjectFactoryBase::UnRegisterFactory(factory);
}
} // namespace
} // namespace vemo

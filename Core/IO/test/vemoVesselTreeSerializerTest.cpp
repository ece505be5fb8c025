/*
 * Tests two serializers: one turns a lookup table property into a VesselTreeLookupTable XML
 * element and back, the other writes a vessel tree to a .ves file in a working directory and
 * returns the file's name. Lookup table tests go through printed and reparsed XML. They check the
 * order of the child elements and how sparse colour lists are filled in. They also check which
 * malformed lists give a null property and which throw std::out_of_range. The data serializer
 * tests check the file name made from a hint, and that every failure gives an empty name and a
 * logged error.
 */
#include <stdexcept>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "vemoImage.h"
#include "vemoLogCapture.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeDataSerializer.h"
#include "vemoVesselTreeFileReader.h"
#include "vemoVesselTreeFileTestFiles.h"
#include "vemoVesselTreeLookupTablePropertySerializer.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using filetest::SameTree;
using filetest::TempFolder;

/** A lookup table whose colours all differ from the defaults. */
VesselTreeLookupTable::Pointer
MakeEditedTable()
{
  auto table = VesselTreeLookupTable::New();
  // ColorType is built from a pointer to four doubles; the std::array temporary lives until the
  // end of the full expression, so the pointer stays valid for the constructor.
  table->SetColorForActive(VesselTreeLookupTable::ColorType(std::array<double, 4>{ 0.1, 0.2, 0.3, 0.4 }.data()));
  table->SetColorForInvisible(
    VesselTreeLookupTable::ColorType(std::array<double, 4>{ 1.0 / 3.0, 0.5, 0.25, 0.0 }.data()));
  table->SetColorForUnknown(VesselTreeLookupTable::ColorType(std::array<double, 4>{ 0.9, 0.8, 0.7, 0.6 }.data()));
  // auto makes a copy of the list, so the edit takes effect only through SetColorBySegment.
  auto segments = table->GetColorBySegment();
  // Fifteen significant digits make the exact comparisons after the text round trip fail if
  // printing drops precision.
  segments[5] = VesselTreeLookupTable::ColorType(std::array<double, 4>{ 0.123456789012345, 0.5, 0.5, 1.0 }.data());
  table->SetColorBySegment(segments);
  return table;
}

TiXmlElement *
ParseElement(TiXmlDocument & document, const char * text)
{
  // A parse error fails the current test but still returns RootElement, which can then be null.
  document.Parse(text);
  EXPECT_FALSE(document.Error()) << document.ErrorDesc();
  return document.RootElement();
}

TEST(VesselTreeLookupTablePropertySerializer, FoundByPropertyClassNameOnceTheModuleIsLoaded)
{
  // The lookup goes by the property's class name; an unknown name gives a null pointer rather than
  // an exception.
  auto serializer = BasePropertySerializer::CreateSerializer("VesselTreeLookupTableProperty");
  ASSERT_TRUE(serializer.IsNotNull());
  EXPECT_STREQ(serializer->GetNameOfClass(), "VesselTreeLookupTablePropertySerializer");
  EXPECT_TRUE(BasePropertySerializer::CreateSerializer("NoSuchProperty").IsNull());
}

TEST(VesselTreeLookupTablePropertySerializer, WrittenTableReadsBackEqual)
{
  auto serializer = VesselTreeLookupTablePropertySerializer::New();
  auto table = MakeEditedTable();
  serializer->SetProperty(VesselTreeLookupTableProperty::New(table));
  // Serialize hands over a new element, owned here by unique_ptr.
  std::unique_ptr<TiXmlElement> element(serializer->Serialize());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->ValueStr(), "VesselTreeLookupTable");
  // Children in their fixed order.
  std::vector<std::string> tags;
  for (TiXmlElement * child = element->FirstChildElement(); child; child = child->NextSiblingElement())
  {
    tags.push_back(child->ValueStr());
  }
  EXPECT_EQ(tags,
            (std::vector<std::string>{ "ColorForActive",
                                       "ColorForInvisible",
                                       "ColorForUnknown",
                                       "ColorByType",
                                       "ColorBySegment",
                                       "ColorByResectionStatus" }));

  // Through text, as a scene stores it.
  TiXmlPrinter printer;
  // Printing and reparsing means the values must survive their text form, not only the element
  // held in memory.
  element->Accept(&printer);
  TiXmlDocument document;
  TiXmlElement * parsed = ParseElement(document, printer.CStr());
  const BaseProperty::Pointer result = serializer->Deserialize(parsed);
  auto * property = dynamic_cast<VesselTreeLookupTableProperty *>(result.GetPointer());
  ASSERT_NE(property, nullptr);
  const VesselTreeLookupTable * read = property->GetValue();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetColorForActive(), table->GetColorForActive());
  EXPECT_EQ(read->GetColorForInvisible(), table->GetColorForInvisible());
  EXPECT_EQ(read->GetColorForUnknown(), table->GetColorForUnknown());
  EXPECT_EQ(read->GetColorByType(), table->GetColorByType());
  EXPECT_EQ(read->GetColorBySegment(), table->GetColorBySegment());
  EXPECT_EQ(read->GetColorByResectionStatus(), table->GetColorByResectionStatus());
  // The equality operator is checked as well as each getter, so a field it compares is not missed.
  EXPECT_TRUE(*read == *table);
}

TEST(VesselTreeLookupTablePropertySerializer, NoElementWithoutTable)
{
  auto serializer = VesselTreeLookupTablePropertySerializer::New();
  // Neither a missing property nor one made without a table yields an element, and a null element
  // deserializes to a null pointer.
  EXPECT_EQ(serializer->Serialize(), nullptr);
  serializer->SetProperty(VesselTreeLookupTableProperty::New());
  EXPECT_EQ(serializer->Serialize(), nullptr);
  EXPECT_TRUE(serializer->Deserialize(nullptr).IsNull());
}

// Valid ColorByType and ColorByResectionStatus lists, so each case below differs only in
// ColorBySegment.
const char * const ValidLists = R"(<ColorByType size="1"/><ColorByResectionStatus size="0"/>)";

TEST(VesselTreeLookupTablePropertySerializer, ListOfGivenSizeWithMissingEntriesBlack)
{
  auto serializer = VesselTreeLookupTablePropertySerializer::New();
  TiXmlDocument document;
  // size sets the list length and each rgba fills the position given by its index; here only index
  // 1 of the three is given.
  const std::string text = std::string("<VesselTreeLookupTable>") + ValidLists +
                           R"(<ColorBySegment size="3"><rgba r="1" g="0.5" b="0.25" a="1" index="1"/></ColorBySegment>)"
                           "</VesselTreeLookupTable>";
  const BaseProperty::Pointer result = serializer->Deserialize(ParseElement(document, text.c_str()));
  auto * property = dynamic_cast<VesselTreeLookupTableProperty *>(result.GetPointer());
  ASSERT_NE(property, nullptr);
  const auto segments = property->GetValue()->GetColorBySegment();
  ASSERT_EQ(segments.size(), 3u);
  // Unset positions are ColorType(0.0), with every component zero, alpha included.
  EXPECT_EQ(segments[0], VesselTreeLookupTable::ColorType(0.0));
  EXPECT_EQ(segments[1], VesselTreeLookupTable::ColorType(std::array<double, 4>{ 1.0, 0.5, 0.25, 1.0 }.data()));
  EXPECT_EQ(segments[2], VesselTreeLookupTable::ColorType(0.0));
  // Single colours without element keep the defaults.
  EXPECT_EQ(property->GetValue()->GetColorForActive(), VesselTreeLookupTable::New()->GetColorForActive());
}

TEST(VesselTreeLookupTablePropertySerializer, MalformedListsGiveNoPropertyOrOutOfRange)
{
  auto serializer = VesselTreeLookupTablePropertySerializer::New();
  // Each of these cases makes Deserialize return null rather than throw; a missing ColorBySegment
  // is treated the same way.
  const std::pair<const char *, const char *> nullCases[] = {
    { "missing list", "" },
    { "size not a number", R"(<ColorBySegment size="three"/>)" },
    { "negative size", R"(<ColorBySegment size="-1"/>)" },
    { "size too large", R"(<ColorBySegment size="2000000000"/>)" },
    { "index not a number", R"(<ColorBySegment size="2"><rgba r="1" g="1" b="1" a="1" index="x"/></ColorBySegment>)" },
  };
  for (const auto & [what, segmentList] : nullCases)
  {
    TiXmlDocument document;
    const std::string text =
      std::string("<VesselTreeLookupTable>") + ValidLists + segmentList + "</VesselTreeLookupTable>";
    EXPECT_TRUE(serializer->Deserialize(ParseElement(document, text.c_str())).IsNull()) << what;
  }
  // With size 2 the valid indices are 0 and 1, so both 2 and -1 throw std::out_of_range instead of
  // giving null.
  for (const char * index : { "2", "-1" })
  {
    TiXmlDocument document;
    const std::string text = std::string("<VesselTreeLookupTable>") + ValidLists +
                             R"(<ColorBySegment size="2"><rgba r="1" g="1" b="1" a="1" index=")" + index +
                             R"("/></ColorBySegment></VesselTreeLookupTable>)";
    EXPECT_THROW(serializer->Deserialize(ParseElement(document, text.c_str())), std::out_of_range) << index;
  }
}

TEST(VesselTreeDataSerializer, WritesTreeFileNamedAfterHintInsideWorkingDirectory)
{
  TempFolder folder;
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeSmallTree(), 0);
  auto serializer = VesselTreeDataSerializer::New();
  serializer->SetData(data);
  serializer->SetWorkingDirectory(folder.File(""));
  // The hint climbs out of the folder, yet the returned name holds no slash, so the file is
  // written inside the working directory.
  serializer->SetFilenameHint("../portal/vein");
  const std::string fileName = serializer->Serialize();
  ASSERT_FALSE(fileName.empty());
  EXPECT_EQ(fileName.find('/'), std::string::npos) << fileName;
  EXPECT_NE(fileName.find("____portal_vein.ves"), std::string::npos) << fileName;

  auto reader = VesselTreeFileReader::New();
  // The returned name is relative, so it is joined to the folder before reading the file back.
  reader->SetFileName(folder.File(fileName));
  reader->Update();
  EXPECT_TRUE(SameTree(reader->GetOutput()->GetVesselTreeData(0), data->GetVesselTreeData(0)));
}

TEST(VesselTreeDataSerializer, FailuresGiveEmptyNameAndLogError)
{
  LogCapture capture;
  auto serializer = VesselTreeDataSerializer::New();
  // Data of another kind gives an empty name and a logged message rather than an exception.
  serializer->SetData(Image::New());
  EXPECT_EQ(serializer->Serialize(), "");
  EXPECT_TRUE(capture.HasLog("is not an vemo::VesselTreeData. Cannot serialize as VesselTreeData."));

  capture.Clear();
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeSmallTree(), 0);
  serializer->SetData(data);
  // A working directory that does not exist makes the write fail; again the name is empty and an
  // error is logged.
  serializer->SetWorkingDirectory("/nonexistent-folder-for-vemo-tests");
  serializer->SetFilenameHint("tree");
  EXPECT_EQ(serializer->Serialize(), "");
  EXPECT_TRUE(capture.HasLog(" Error serializing object at "));
}
} // namespace
} // namespace vemo

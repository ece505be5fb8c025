/*
 * Runs `vemohx report` end to end on a scene the demo command writes in SetUp, then reads the HTML
 * back with TinyXML, so the report must also be well-formed XML. The fixture's Run turns a missing
 * display into a skip, Load keeps the parsed document alive in the fixture, and Proposal finds one
 * proposal's section. The helpers All, ClassOf and FiguresOf pull elements, classes and data-value
 * figures out of it. The tests compare those figures with label-image counts, the volumetry
 * command's JSON and the demo's JSON files; they also drive headless Chromium, and check failures
 * and bad options.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <unistd.h>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <nlohmann/json.hpp>
#include <tinyxml.h>
#include <vtkBase64Utilities.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include "vemoCommandLine.h"
#include "vemoDemoCommand.h"
#include "vemoHostScene.h"
#include "vemoRenderCommand.h"
#include "vemoReportCommand.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVolumetryCommand.h"

// `vemohx report` on the demo's scene. The HTML is read as XML; its figures
// are checked against volumes counted in the proposals' label images, against
// `vemohx volumetry --json`, and its pictures are decoded.
namespace vemo
{
namespace
{
namespace fs = std::filesystem;

/** Every element of the tree with that tag and, when given, a class attribute
 * that contains the word. */
void
Collect(const TiXmlElement * element, const std::string & tag, std::vector<const TiXmlElement *> & found)
{
  // Walks the siblings and recurses into each one's first child, so elements come out in document
  // order, each matching element before its own descendants; the recursion is as deep as the
  // nesting.
  for (; element; element = element->NextSiblingElement())
  {
    if (element->ValueStr() == tag)
    {
      found.push_back(element);
    }
    Collect(element->FirstChildElement(), tag, found);
  }
}

// The search starts at the root's first child, so the root itself is never returned even when its
// tag matches.
std::vector<const TiXmlElement *>
All(const TiXmlElement * root, const std::string & tag)
{
  std::vector<const TiXmlElement *> found;
  Collect(root->FirstChildElement(), tag, found);
  return found;
}

std::string
ClassOf(const TiXmlElement * e)
{
  // Attribute gives null when the attribute is absent; mapping that to "" lets callers compare and
  // search without a null check.
  const char * c = e->Attribute("class");
  return c ? c : "";
}

/** The full figures ("data-value") of a row's cells. */
std::vector<double>
FiguresOf(const TiXmlElement * row)
{
  // Only direct td children are looked at, and cells without data-value are skipped, so the result
  // counts figured cells, not columns; std::stod throws on a value that is not a number.
  std::vector<double> figures;
  for (const TiXmlElement * cell = row->FirstChildElement("td"); cell; cell = cell->NextSiblingElement("td"))
  {
    if (const char * value = cell->Attribute("data-value"))
    {
      figures.push_back(std::stod(value));
    }
  }
  return figures;
}

/** Voxel count per label of a label image, times the voxel volume in ml. The
 * file keeps the spacing in single precision, so volumes agree with the
 * proposal's to about 1e-7 relative. */
std::map<int, double>
LabelVolumes(const std::string & file)
{
  using ImageType = itk::Image<int, 3>;
  // Label 0 is taken as background and not counted. The spacing is in millimetres, so the product
  // over 1000 is millilitres: spacing 1 × 1 × 2 mm gives 0.002 ml, and 5000 voxels of a label give
  // 10 ml.
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(file);
  reader->Update();
  const auto spacing = reader->GetOutput()->GetSpacing();
  const double voxelMl = spacing[0] * spacing[1] * spacing[2] / 1000.0;
  std::map<int, long> counts;
  for (itk::ImageRegionConstIterator<ImageType> it(reader->GetOutput(), reader->GetOutput()->GetBufferedRegion());
       !it.IsAtEnd();
       ++it)
  {
    if (it.Get() != 0)
    {
      ++counts[it.Get()];
    }
  }
  // Each label's count is multiplied once by the voxel volume rather than summing a floating
  // volume per voxel.
  std::map<int, double> volumes;
  for (const auto & [label, count] : counts)
  {
    volumes[label] = count * voxelMl;
  }
  return volumes;
}

class ReportCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    // The base SetUp comes first so that Path resolves inside the fresh temporary folder.
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    // A fatal failure here stops the test before its body runs; the demo writes its proposals into
    // couinaud, status and plane beside the scene.
    ASSERT_EQ(DemoCommand::Run({ "--out", Path("case"), "--size", "small", "--seed", "4", "--no-pictures" }, out), 0);
    scene = Path("case/scene/case.rs");
  }

  /** Runs the command; false when there is no display to draw on. */
  static bool
  Run(const std::vector<std::string> & arguments)
  {
    // The command's own output is discarded.
    std::ostringstream out;
    try
    {
      // Only VirtualDisplayNeeded is caught; every other exception reaches the caller, which
      // BadScenesLeaveNoReport relies on.
      ReportCommand::Run(arguments, out);
    }
    catch (const RenderCommand::VirtualDisplayNeeded &)
    {
      return false;
    }
    return true;
  }

  /** The report as XML, with its body element. */
  const TiXmlElement *
  Load(const std::string & file)
  {
    // The document is a member, so element pointers returned here stay usable until the next Load
    // replaces the tree.
    document.LoadFile(file.c_str());
    // EXPECT rather than ASSERT: a parse error is reported, and the caller still gets whatever
    // body was parsed, or null.
    EXPECT_FALSE(document.Error()) << document.ErrorDesc() << " at line " << document.ErrorRow();
    const TiXmlElement * html = document.FirstChildElement("html");
    // Null when there is no html root or it has no body.
    return html ? html->FirstChildElement("body") : nullptr;
  }

  // Returns the first section whose class is exactly "proposal" and whose data-proposal equals the
  // name, or null.
  const TiXmlElement *
  Proposal(const TiXmlElement * body, const std::string & name)
  {
    for (const auto * section : All(body, "section"))
    {
      // The null test comes before the comparison because Attribute returns null for a missing
      // attribute; the comparison itself goes through std::string's operator== with a const char
      // *.
      if (ClassOf(section) == "proposal" && section->Attribute("data-proposal") &&
          section->Attribute("data-proposal") == name)
      {
        return section;
      }
    }
    return nullptr;
  }

  std::string scene;
  TiXmlDocument document;
};

// Checks each labelled proposal's tables against voxel counts and the volumetry command, with a
// non-default remnant threshold.
TEST_F(ReportCommandTest, FiguresMatchTheLabelImagesAndTheVolumetryCommand)
{
  // A remnant-to-body-weight threshold other than the default: the largest
  // body weights, the note under the table and the marks all follow it.
  const double threshold = 1.25;
  if (!Run(
        { "--scene", scene, "--out", Path("report.html"), "--body-weight", "80", "--min-remnant-bw-percent", "1.25" }))
  {
    GTEST_SKIP() << "no X display";
  }
  const TiXmlElement * body = Load(Path("report.html"));
  ASSERT_NE(body, nullptr);
  {
    std::ifstream in(Path("report.html"));
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The threshold on the command line must reach the note's text.
    EXPECT_NE(html.find("still makes 1.25 % of the body weight"), std::string::npos) << "the note under the table";
    // No other threshold figure, such as one starting 0.8, may remain in the text.
    EXPECT_EQ(html.find("still makes 0.8"), std::string::npos);
  }
  // Only the two proposals that come with a label image are checked here.
  for (const auto & [name, folder] : { std::pair<std::string, std::string>{ "Couinaud proposal", "couinaud" },
                                       std::pair<std::string, std::string>{ "resection-status proposal", "status" } })
  {
    SCOPED_TRACE(name);
    const TiXmlElement * section = Proposal(body, name);
    ASSERT_NE(section, nullptr);

    // Volumes per label, counted in the label image.
    const auto counted = LabelVolumes(Path("case/" + folder + "/labels.nii.gz"));
    std::map<std::string, double> byType; // resection type name -> counted volume
    double organ = 0.0;
    int labelRows = 0;
    // Label rows are those carrying data-label; every other row of the section is skipped.
    for (const auto * row : All(section, "tr"))
    {
      const char * label = row->Attribute("data-label");
      if (!label)
      {
        continue;
      }
      ++labelRows;
      const auto figures = FiguresOf(row);
      // A label row has exactly one figured cell, its volume.
      ASSERT_EQ(figures.size(), 1u);
      // at() throws if the report lists a label that does not occur in the image.
      const double expected = counted.at(std::stoi(label));
      // The tolerance is relative because the stored spacing is single precision.
      EXPECT_NEAR(figures[0], expected, 1e-6 * expected) << "label " << label;
      // The third cell of a label row holds the resection type's name, used as the key for
      // summing.
      const TiXmlElement * typeCell = row->FirstChildElement("td")->NextSiblingElement("td")->NextSiblingElement("td");
      // byType sums the counted volumes per type name and organ sums all of them; both feed the
      // closed forms below.
      byType[typeCell->GetText()] += expected;
      organ += expected;
    }
    // Combined with at() above, equal counts mean the rows cover the image's labels.
    EXPECT_EQ(labelRows, static_cast<int>(counted.size()));

    // The volumetry table: closed-form figures of the counted volumes, and
    // exactly the figures of `vemohx volumetry --json`.
    std::ostringstream json;
    // The same threshold is given, so the JSON's body-weight figures are comparable with the
    // table's.
    ASSERT_EQ(VolumetryCommand::Run(
                { Path("case/" + folder + "/proposal.json"), "--json", "--min-remnant-bw-percent", "1.25" }, json),
              0);
    const auto expected = nlohmann::json::parse(json.str());
    int typeRows = 0;
    double remnantMaxBodyWeight = 0.0;
    for (const auto * row : All(section, "tr"))
    {
      const char * type = row->Attribute("data-type");
      // Rows without data-type and the organ total row are not compared.
      if (!type || std::string(type) == "organ")
      {
        continue;
      }
      ++typeRows;
      const auto figures = FiguresOf(row);
      // Seven figures per type row, in the order of keys below.
      ASSERT_EQ(figures.size(), 7u);
      const nlohmann::json * match = nullptr;
      // When types repeat, the last match in the JSON is used.
      for (const auto & t : expected["resectionTypes"])
      {
        if (t["resectionType"].get<int>() == std::stoi(type))
        {
          match = &t;
        }
      }
      ASSERT_NE(match, nullptr) << "type " << type;
      const char * keys[] = { "volume",
                              "sharePercent",
                              "correctedVolume1",
                              "correctedVolume2",
                              "maxBodyWeight",
                              "maxBodyWeightCorrected1",
                              "maxBodyWeightCorrected2" };
      for (std::size_t i = 0; i < 7; ++i)
      {
        // Exact equality: the report's data-value must parse back to the very same double the JSON
        // holds.
        EXPECT_EQ(figures[i], (*match)[keys[i]].get<double>()) << keys[i] << " of type " << type;
      }
      // The row's first cell is the type name that byType was keyed by.
      const double v = byType.at(row->FirstChildElement("td")->GetText());
      // For v = 500 ml and the 1.25 % threshold: maxBodyWeight = 500 / 0.0125 / 1000 = 40 kg, the
      // first corrected volume is 375 ml giving 30 kg, and the second is 500 × 0.656 + 87.629 =
      // 415.629 ml giving 33.25032 kg.
      const double closedForm[] = { v,
                                    v / organ * 100.0,
                                    v * 0.75,
                                    v * 0.656 + 87.629,
                                    v / (threshold / 100.0) / 1000.0,
                                    v * 0.75 / (threshold / 100.0) / 1000.0,
                                    (v * 0.656 + 87.629) / (threshold / 100.0) / 1000.0 };
      if (std::string(row->FirstChildElement("td")->GetText()) == "remaining part")
      {
        // Stays 0 when no type row is named "remaining part".
        remnantMaxBodyWeight = figures[4];
      }
      for (std::size_t i = 0; i < 7; ++i)
      {
        // With a closed form of exactly zero the tolerance is zero, so the figure must then be
        // exactly zero.
        EXPECT_NEAR(figures[i], closedForm[i], 1e-6 * std::abs(closedForm[i])) << keys[i];
      }
    }
    EXPECT_EQ(typeRows, static_cast<int>(expected["resectionTypes"].size()));

    // Remnant share and remnant-to-body-weight ratio (80 kg, density 1 g/ml).
    const double remnant = byType.count("remaining part") ? byType.at("remaining part") : 0.0;
    bool share = false, ratio = false;
    for (const auto * p : All(section, "p"))
    {
      const std::string c = ClassOf(p);
      // rfind at position 0 is a starts-with test; the class may carry further words such as
      // "below".
      if (c.rfind("remnant-share", 0) == 0)
      {
        share = true;
        EXPECT_NEAR(std::stod(p->Attribute("data-value")), remnant / organ * 100.0, 1e-6);
        // The share is marked below a fixed 30 %.
        EXPECT_EQ(c.find("below") != std::string::npos, remnant / organ * 100.0 < 30.0);
      }
      if (c.rfind("remnant-ratio", 0) == 0)
      {
        ratio = true;
        // Millilitres over 1000 are kilograms at 1 g/ml: 1200 ml gives 1.2 / 80 × 100 = 1.5 %,
        // which is not below 1.25.
        EXPECT_NEAR(std::stod(p->Attribute("data-value")), remnant / 1000.0 / 80.0 * 100.0, 1e-6);
        EXPECT_EQ(c.find("below") != std::string::npos, remnant / 1000.0 / 80.0 * 100.0 < threshold);
        // Marked exactly when the body weight is above the table's largest one.
        EXPECT_EQ(c.find("below") != std::string::npos, 80.0 > remnantMaxBodyWeight) << remnantMaxBodyWeight;
      }
    }
    // Both paragraphs must be present, not only correct when present.
    EXPECT_TRUE(share);
    EXPECT_TRUE(ratio);
  }
}

// Here the report works out each proposal's functional remnant from the scene, which must agree
// with the remnant.json the demo wrote in the proposal's folder.
TEST_F(ReportCommandTest, FunctionalRemnantBesideTheRemnantAsTheCommandLineGivesIt)
{
  if (!Run({ "--scene", scene, "--out", Path("report.html"), "--body-weight", "80" }))
  {
    GTEST_SKIP() << "no X display";
  }
  const TiXmlElement * body = Load(Path("report.html"));
  ASSERT_NE(body, nullptr);
  // The demo wrote each proposal's functional remnant from its folder (the
  // plane proposal's side from cut.json); the report computes it from the
  // scene (the plane proposal's side from its points and labels).
  for (const auto & [name, folder] : { std::pair<std::string, std::string>{ "Couinaud proposal", "couinaud" },
                                       std::pair<std::string, std::string>{ "resection-status proposal", "status" },
                                       std::pair<std::string, std::string>{ "cutting-plane proposal", "plane" } })
  {
    SCOPED_TRACE(name);
    const TiXmlElement * section = Proposal(body, name);
    ASSERT_NE(section, nullptr);
    std::ifstream in(Path("case/" + folder + "/remnant/remnant.json"));
    const auto expected = nlohmann::json::parse(in);
    const double percent = expected["functionalRemnantPercent"].get<double>();
    // Millilitres to kilograms at 1 g/ml.
    const double kilograms = expected["functionalRemnantMl"].get<double>() / 1000.0;
    bool share = false, ratio = false, losses = false;
    for (const auto * p : All(section, "p"))
    {
      const std::string c = ClassOf(p);
      if (c.rfind("functional-remnant-share", 0) == 0)
      {
        share = true;
        EXPECT_NEAR(std::stod(p->Attribute("data-value")), percent, 1e-9);
        // The functional share is marked below a fixed 30 %.
        EXPECT_EQ(c.find("below") != std::string::npos, percent < 30.0);
      }
      if (c.rfind("functional-remnant-ratio", 0) == 0)
      {
        ratio = true;
        // The scene's and the folder's images carry the voxel size in different precision.
        EXPECT_NEAR(std::stod(p->Attribute("data-value")), kilograms / 80.0 * 100.0, 1e-6 * kilograms);
        // Without --min-remnant-bw-percent the mark is expected below 0.5 %.
        EXPECT_EQ(c.find("below") != std::string::npos, kilograms / 80.0 * 100.0 < 0.5);
      }
      // An exact class match, unlike the prefix matches above.
      if (c == "functional-remnant-losses")
      {
        losses = true;
        // Both losses are compared with relative tolerances against the folder's figures.
        const double noInflow = expected["noInflowMl"].get<double>();
        const double noOutflow = expected["noOutflowMl"].get<double>();
        EXPECT_NEAR(std::stod(p->Attribute("data-no-inflow")), noInflow, 1e-6 * noInflow);
        EXPECT_NEAR(std::stod(p->Attribute("data-no-outflow")), noOutflow, 1e-6 * noOutflow);
      }
    }
    EXPECT_TRUE(share);
    EXPECT_TRUE(ratio);
    EXPECT_TRUE(losses);
  }
}

// Checks the cutting-plane proposal's tumour distance and cut vessels, and the table comparing all
// proposals.
TEST_F(ReportCommandTest, CutFeedbackAndAllProposalsSideBySide)
{
  // The demo's cut, from its proposal.json: distance to the tumour and cut vessels.
  std::ifstream in(Path("case/plane/proposal.json"));
  const auto plane = nlohmann::json::parse(in);
  ASSERT_TRUE(plane.contains("tumourDistanceMm"));
  ASSERT_TRUE(plane.contains("cutVessels"));
  const double distance = plane["tumourDistanceMm"].get<double>();
  // One margin below the distance and one above it: the mark follows the margin.
  for (const double margin : { std::floor(distance) - 1.0, std::ceil(distance) + 1.0 })
  {
    SCOPED_TRACE("margin " + std::to_string(margin));
    // The margin in the name keeps each run's report in its own file; a distance under 1 mm gives
    // a negative number there.
    const std::string file = Path("report_" + std::to_string(static_cast<int>(margin)) + ".html");
    if (!Run({ "--scene", scene, "--out", file, "--margin-mm", std::to_string(margin) }))
    {
      // GTEST_SKIP leaves the whole test, not just this margin.
      GTEST_SKIP() << "no X display";
    }
    const TiXmlElement * body = Load(file);
    ASSERT_NE(body, nullptr);
    const TiXmlElement * section = Proposal(body, "cutting-plane proposal");
    ASSERT_NE(section, nullptr);
    const TiXmlElement * figure = nullptr;
    // The class is searched anywhere, not as a prefix, and the last matching paragraph wins.
    for (const auto * p : All(section, "p"))
      if (ClassOf(p).find("tumour-distance") != std::string::npos)
        figure = p;
    ASSERT_NE(figure, nullptr);
    EXPECT_NEAR(std::stod(figure->Attribute("data-value")), distance, 1e-9);
    EXPECT_EQ(ClassOf(figure).find("below") != std::string::npos, distance < margin);

    // The cut-vessel table: the proposal's crossings, largest first.
    const TiXmlElement * table = nullptr;
    for (const auto * t : All(section, "table"))
      if (ClassOf(t) == "cut-vessels")
        table = t;
    // Without any cut vessel the report must leave out the table altogether.
    if (plane["cutVessels"].empty())
    {
      EXPECT_EQ(table, nullptr);
    }
    else
    {
      ASSERT_NE(table, nullptr);
      std::vector<double> diameters;
      // Header rows carry no data-value, give no figures and are skipped; the first figure of a
      // vessel row is its diameter.
      for (const auto * row : All(table, "tr"))
      {
        const auto figures = FiguresOf(row);
        if (!figures.empty())
          diameters.push_back(figures[0]);
      }
      ASSERT_EQ(diameters.size(), plane["cutVessels"].size());
      for (std::size_t n = 0; n < diameters.size(); ++n)
        EXPECT_NEAR(diameters[n], plane["cutVessels"][n]["diameterMm"].get<double>(), 1e-9);
      // Sorted ascending when read backwards, which means largest first.
      EXPECT_TRUE(std::is_sorted(diameters.rbegin(), diameters.rend()));
    }

    // Every proposal of the scene in one table; the remnant volumes are those of the folders.
    const TiXmlElement * comparison = nullptr;
    for (const auto * t : All(body, "table"))
      if (ClassOf(t) == "comparison")
        comparison = t;
    ASSERT_NE(comparison, nullptr);
    // Keyed by data-proposal; rows without it, such as headers, are left out.
    std::map<std::string, std::vector<double>> rows;
    for (const auto * row : All(comparison, "tr"))
      if (const char * name = row->Attribute("data-proposal"))
        rows[name] = FiguresOf(row);
    EXPECT_EQ(rows.size(), 3u);
    // The second figure of each row is the remnant volume, summed here from the proposal.json
    // labels of the remaining-part type.
    for (const auto & [name, folder] : { std::pair<std::string, std::string>{ "Couinaud proposal", "couinaud" },
                                         std::pair<std::string, std::string>{ "cutting-plane proposal", "plane" } })
    {
      ASSERT_EQ(rows.count(name), 1u) << name;
      std::ifstream description(Path("case/" + folder + "/proposal.json"));
      const auto json = nlohmann::json::parse(description);
      double remnant = 0.0;
      for (const auto & label : json["labels"])
        if (label["resectionType"].get<int>() == ResectionProposalDescriptorProperty::RemainingPart)
          remnant += label["volume"].get<double>();
      ASSERT_GE(rows[name].size(), 2u);
      EXPECT_NEAR(rows[name][1], remnant, 1e-6 * remnant) << name;
    }
    // The plane proposal's row ends with its tumour distance.
    EXPECT_NEAR(rows["cutting-plane proposal"].back(), distance, 1e-9);
  }
}

// Checks that every picture is embedded and decodable, that the report loads and runs nothing, and
// that it lists its inputs.
TEST_F(ReportCommandTest, PicturesAreEmbeddedAndInputsListed)
{
  if (!Run({ "--scene", scene, "--out", Path("report.html") }))
  {
    GTEST_SKIP() << "no X display";
  }
  const TiXmlElement * body = Load(Path("report.html"));
  ASSERT_NE(body, nullptr);
  // The demo's files name no patient, so the report names none.
  for (const auto * p : All(body, "p"))
  {
    // No paragraph may carry the patient class.
    EXPECT_NE(ClassOf(p), "patient");
  }
  const auto images = All(body, "img");
  // Four blocks of six views make 24 pictures.
  EXPECT_EQ(images.size(), 24u); // anatomy and the three proposals of the demo, six views each
  const std::string prefix = "data:image/png;base64,";
  for (const auto * img : images)
  {
    const std::string src = img->Attribute("src");
    // Each src must be a base64 PNG data URI.
    ASSERT_EQ(src.rfind(prefix, 0), 0u) << "not embedded: " << src.substr(0, 40);
    const std::string encoded = src.substr(prefix.size());
    // Base64 decodes to at most three quarters of its length, so a buffer as long as the text is
    // enough; it is cut to the decoded length afterwards.
    std::string bytes(encoded.size(), '\0');
    const auto length = vtkBase64Utilities::DecodeSafely(reinterpret_cast<const unsigned char *>(encoded.data()),
                                                         encoded.size(),
                                                         reinterpret_cast<unsigned char *>(bytes.data()),
                                                         bytes.size());
    bytes.resize(length);
    vtkNew<vtkPNGReader> reader;
    // The PNG is read straight from memory, with no file written.
    reader->SetMemoryBuffer(bytes.data());
    reader->SetMemoryBufferLength(static_cast<vtkIdType>(bytes.size()));
    reader->Update();
    int dims[3];
    reader->GetOutput()->GetDimensions(dims);
    EXPECT_EQ(dims[0], 800) << img->Attribute("alt");
    EXPECT_EQ(dims[1], 600) << img->Attribute("alt");
  }
  // Nothing is loaded from elsewhere, and nothing runs.
  const std::string text = TemporaryDirectoryTest::ReadBytes(Path("report.html"));
  EXPECT_EQ(text.find("<script"), std::string::npos);
  // The first "http:" must be the XHTML namespace; when neither occurs both finds give npos and
  // the check passes.
  EXPECT_EQ(text.find("http:"), text.find("http://www.w3.org/1999/xhtml"));
  EXPECT_EQ(text.find("https:"), std::string::npos);
  // Without a body weight there is no ratio; the thresholds are the clinician's.
  EXPECT_EQ(text.find("class=\"remnant-ratio"), std::string::npos);
  EXPECT_NE(text.find("set by the clinician"), std::string::npos);
  // One proposal per printed page.
  EXPECT_NE(text.find("section.proposal { page-break-before: always"), std::string::npos);

  // The inputs and the version.
  for (const char * expected : { "liver.pic",
                                 "tumor.pic",
                                 "portal vein.ves",
                                 "hepatic veins.ves",
                                 "Couinaud proposal.pic",
                                 "voxel-size",
                                 "libVemoHX " })
  {
    // Each input's file name, the voxel-size entry and the library's version text must appear
    // somewhere in the page.
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  int trees = 0;
  for (const auto * td : All(body, "td"))
  {
    // Cells with data-vessels are the vessel-tree inputs; each needs a positive count, and the
    // demo's two trees give two.
    if (td->Attribute("data-vessels"))
    {
      ++trees;
      EXPECT_GT(std::stoi(td->Attribute("data-vessels")), 0);
    }
  }
  EXPECT_EQ(trees, 2);
}

/** The browser for the headless check: $VEMO_CHROMIUM or Debian's chromium;
 * "" when there is none. */
std::string
Chromium()
{
  // An empty VEMO_CHROMIUM counts as unset.
  const char * configured = std::getenv("VEMO_CHROMIUM");
  const std::string path = configured && *configured ? configured : "/usr/bin/chromium";
  // An empty string is returned when the file is missing or cannot be executed.
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

/** Runs headless Chromium on a local file with its own empty profile and no
 * network traffic of its own; true when it exited with 0. */
bool
RunChromium(const std::string & chromium,
            const std::string & profile,
            const std::string & arguments,
            const std::string & page,
            const std::string & output)
{
  // Paths are put inside single quotes, but the arguments go in as written, so callers quote paths
  // inside them themselves; the page's output is redirected to output and stderr is dropped.
  const std::string command = "'" + chromium +
                              "' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                              " --disable-background-networking --disable-component-update --disable-sync"
                              " --hide-scrollbars --user-data-dir='" +
                              profile + "' " + arguments + " 'file://" + page + "' > '" + output + "' 2>/dev/null";
  // std::system gives the shell's status, which is 0 only when the browser exited with 0.
  return std::system(command.c_str()) == 0;
}

// Headless Chromium opens the report: it decodes every picture, lays out the
// page, and reads every figure of each proposal's volumetry table as
// `vemohx volumetry --json` gives it. A probe script added to a copy of the
// report writes what the browser sees into the page as JSON, which
// --dump-dom prints. Skips without Chromium (set VEMO_CHROMIUM to use another).
TEST_F(ReportCommandTest, OpensInABrowserWithEveryPictureAndFigure)
{
  // Runs only where a browser can be executed; the report is written with a body weight so its
  // ratio paragraphs exist too.
  const std::string chromium = Chromium();
  if (chromium.empty())
  {
    GTEST_SKIP() << "no Chromium at /usr/bin/chromium (or $VEMO_CHROMIUM)";
  }
  if (!Run({ "--scene", scene, "--out", Path("report.html"), "--body-weight", "80" }))
  {
    GTEST_SKIP() << "no X display";
  }

  std::string page = TemporaryDirectoryTest::ReadBytes(Path("report.html"));
  // The probe goes before the last </body>, so it runs inside the report's own body.
  const auto end = page.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  // On load the script records each image's decoded state, natural size and laid-out width, and
  // for each proposal section the value and shown text of every figured cell in its volumetry rows
  // keyed by type; it writes them as JSON into a pre element with id probe.
  page.insert(end, R"(<script>
window.addEventListener('load', () => {
  const images = Array.from(document.images).map(i => ({ decoded: i.complete && i.naturalWidth > 0,
                                                          width: i.naturalWidth, height: i.naturalHeight,
                                                          shownWidth: i.getBoundingClientRect().width }));
  const proposals = {};
  for (const s of document.querySelectorAll('section.proposal')) {
    const rows = {};
    for (const r of s.querySelectorAll('table.volumetry tr[data-type]')) {
      rows[r.dataset.type] = Array.from(r.querySelectorAll('td[data-value]'))
                                 .map(c => ({ value: c.dataset.value, shown: c.textContent }));
    }
    proposals[s.dataset.proposal] = rows;
  }
  const probe = document.createElement('pre');
  probe.id = 'probe';
  probe.textContent = JSON.stringify({ images, proposals });
  document.body.appendChild(probe);
});
</script>
)");
  // A copy is probed so report.html stays unchanged for the screenshot below.
  TemporaryDirectoryTest::WriteBytes(Path("probe.html"), page);
  ASSERT_TRUE(RunChromium(
    chromium, Path("profile"), "--virtual-time-budget=10000 --dump-dom", Path("probe.html"), Path("dom.html")));
  const std::string dom = TemporaryDirectoryTest::ReadBytes(Path("dom.html"));
  const auto open = dom.find("<pre id=\"probe\">");
  ASSERT_NE(open, std::string::npos) << "the probe did not run";
  const auto start = open + std::string("<pre id=\"probe\">").size();
  // The printed DOM escapes the pre's text; &amp; is replaced last so that an escaped "&lt;" comes
  // back as "&lt;", not "<".
  std::string text = dom.substr(start, dom.find("</pre>", start) - start);
  for (const auto & [entity, character] : { std::pair<std::string, std::string>{ "&lt;", "<" },
                                            std::pair<std::string, std::string>{ "&gt;", ">" },
                                            std::pair<std::string, std::string>{ "&amp;", "&" } })
  {
    // The search resumes one past the replacement, so a replaced character is not scanned again.
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
    {
      text.replace(at, entity.size(), character);
    }
  }
  const auto seen = nlohmann::json::parse(text);

  // Anatomy and three proposals, six views each, every one decoded at full size.
  ASSERT_EQ(seen["images"].size(), 24u);
  for (const auto & image : seen["images"])
  {
    EXPECT_TRUE(image["decoded"].get<bool>());
    EXPECT_EQ(image["width"].get<int>(), 800);
    EXPECT_EQ(image["height"].get<int>(), 600);
    EXPECT_GT(image["shownWidth"].get<double>(), 0.0);
  }

  const char * keys[] = { "volume",
                          "sharePercent",
                          "correctedVolume1",
                          "correctedVolume2",
                          "maxBodyWeight",
                          "maxBodyWeightCorrected1",
                          "maxBodyWeightCorrected2" };
  for (const auto & [name, folder] : { std::pair<std::string, std::string>{ "Couinaud proposal", "couinaud" },
                                       std::pair<std::string, std::string>{ "resection-status proposal", "status" },
                                       std::pair<std::string, std::string>{ "cutting-plane proposal", "plane" } })
  {
    SCOPED_TRACE(name);
    ASSERT_TRUE(seen["proposals"].contains(name));
    const auto & rows = seen["proposals"][name];
    std::ostringstream json;
    // No threshold is given, so this run and the report both use the same default.
    ASSERT_EQ(VolumetryCommand::Run({ Path("case/" + folder + "/proposal.json"), "--json" }, json), 0);
    const auto expected = nlohmann::json::parse(json.str());
    ASSERT_FALSE(expected["resectionTypes"].empty());
    for (const auto & type : expected["resectionTypes"])
    {
      const std::string key = std::to_string(type["resectionType"].get<int>());
      ASSERT_TRUE(rows.contains(key)) << "type " << key;
      const auto & cells = rows[key];
      ASSERT_EQ(cells.size(), 7u);
      for (std::size_t i = 0; i < 7; ++i)
      {
        const double value = type[keys[i]].get<double>();
        // data-value must parse to exactly the JSON value.
        EXPECT_EQ(std::stod(cells[i]["value"].get<std::string>()), value) << keys[i] << " of type " << key;
        // The figure shown is the value rounded to the decimals it shows.
        const std::string shown = cells[i]["shown"].get<std::string>();
        const auto point = shown.find('.');
        // The decimals are those after the point: "12.35" shows two, allowing 0.005 plus a little
        // slack, so a value of 12.3456 passes.
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(shown.size() - point - 1);
        EXPECT_NEAR(std::stod(shown), value, 0.5 * std::pow(10.0, -decimals) + 1e-9) << keys[i] << " shown " << shown;
      }
    }
  }

  // And a screenshot of the laid-out page: the text is black on white, so
  // strongly coloured pixels come from the pictures, which cover a few per cent
  // of the page.
  ASSERT_TRUE(RunChromium(chromium,
                          Path("profile"),
                          "--window-size=1000,1400 --screenshot='" + Path("page.png") + "'",
                          Path("report.html"),
                          Path("screenshot.log")));
  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(Path("page.png").c_str());
  reader->Update();
  int dims[3];
  reader->GetOutput()->GetDimensions(dims);
  ASSERT_EQ(dims[0], 1000);
  ASSERT_EQ(dims[1], 1400);
  long coloured = 0;
  for (int y = 0; y < dims[1]; ++y)
  {
    for (int x = 0; x < dims[0]; ++x)
    {
      const auto * p = static_cast<unsigned char *>(reader->GetOutput()->GetScalarPointer(x, y, 0));
      // A pixel counts as coloured when its channels spread by more than 60; black, white and grey
      // have nearly equal channels.
      coloured += (std::max({ p[0], p[1], p[2] }) - std::min({ p[0], p[1], p[2] }) > 60) ? 1 : 0;
    }
  }
  // More than one pixel in fifty, that is over 28,000 of the 1,400,000.
  EXPECT_GT(coloured, static_cast<long>(dims[0]) * dims[1] / 50) << "no picture drawn in the page's screenshot";
}

TEST_F(ReportCommandTest, BadScenesLeaveNoReport)
{
  // A scene holding only an 8 × 8 × 8 tumour mask and no liver.
  auto storage = DataStorage::New();
  HostScene::Add(storage, TestImages::Make<unsigned char>(8, 8, 8, [](int x, int, int) { return x > 3; }), "tumor");
  fs::create_directories(Path("noliver"));
  HostScene::Save(storage, Path("noliver/case.rs"));
  // A report already at the target path must survive a failed run unchanged.
  TemporaryDirectoryTest::WriteBytes(Path("old.html"), "old report");

  // In order: a missing scene file, a scene with no liver whose report would overwrite old.html,
  // and an output folder that does not exist.
  const struct
  {
    std::vector<std::string> arguments;
    const char * message;
    std::string output;
  } cases[] = {
    { { "--scene", Path("missing.rs"), "--out", Path("new.html") }, "no such file", Path("new.html") },
    { { "--scene", Path("noliver/case.rs"), "--out", Path("old.html") }, "no liver", Path("old.html") },
    { { "--scene", scene, "--out", Path("no/such/folder/r.html") },
      "No such file or directory",
      Path("no/such/folder/r.html") },
  };
  for (const auto & c : cases)
  {
    try
    {
      // A run that returns true threw nothing, which is a failure; false means no display and
      // skips the test.
      if (!Run(c.arguments))
      {
        GTEST_SKIP() << "no X display";
      }
      ADD_FAILURE() << "no error for " << c.message;
    }
    catch (const std::runtime_error & error)
    {
      // Each error must contain its expected text.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  EXPECT_FALSE(fs::exists(Path("new.html")));
  EXPECT_EQ(TemporaryDirectoryTest::ReadBytes(Path("old.html")), "old report");
  // Nothing else was left in the folder (no temporary files).
  for (const auto & entry : fs::directory_iterator(m_Directory))
  {
    const std::string name = entry.path().filename().string();
    // Only what the fixture and this test put there may be left in the folder.
    EXPECT_TRUE(name == "case" || name == "noliver" || name == "old.html") << name;
  }
}

TEST(ReportCommand, RefusesBadOptions)
{
  std::ostringstream out;
  // In order: no scene, no output, a negative body weight, a body weight that is not a number, a
  // zero minimum remnant share, and a remnant threshold above 100.
  const std::vector<std::vector<std::string>> bad = {
    { "--out", "r.html" },
    { "--scene", "a.rs" },
    { "--scene", "a.rs", "--out", "r.html", "--body-weight", "-3" },
    { "--scene", "a.rs", "--out", "r.html", "--body-weight", "heavy" },
    { "--scene", "a.rs", "--out", "r.html", "--min-remnant-percent", "0" },
    { "--scene", "a.rs", "--out", "r.html", "--min-remnant-bw-percent", "101" },
  };
  for (const auto & arguments : bad)
  {
    // The last argument is printed on failure to tell which case did not throw.
    EXPECT_THROW(ReportCommand::Run(arguments, out), UsageError) << arguments.back();
  }
}
} // namespace
} // namespace vemo

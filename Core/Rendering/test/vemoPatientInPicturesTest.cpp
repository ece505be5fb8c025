#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <tinyxml.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkSphereSource.h>

#include "vemoBaseRenderer.h"
#include "vemoDataNodeFactory.h"
#include "vemoDicomTestSeries.h"
#include "vemoHostScene.h"
#include "vemoPatientInfo.h"
#include "vemoPlanningReport.h"
#include "vemoPlanningScreenshots.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"

// The patient a DICOM series names, in the planning report's header (escaped)
// and in the upper-left corner of the pictures; data that name no patient
// show none. Needs an X display (xvfb-run); skips without one.
namespace vemo
{
namespace
{
/** The liver: a sphere in the middle of the pictures, away from their corners. */
Surface::Pointer
Liver()
{
  vtkNew<vtkSphereSource> source;
  source->SetRadius(40);
  source->SetThetaResolution(32);
  source->SetPhiResolution(32);
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  return surface;
}

/** The text of the first element with that tag and class below `element`, or
 * "<none>". */
std::string
TextOf(const TiXmlElement * element, const std::string & tag, const std::string & cssClass)
{
  for (; element; element = element->NextSiblingElement())
  {
    const char * c = element->Attribute("class");
    if (element->ValueStr() == tag && c != nullptr && cssClass == c)
    {
      return element->GetText() ? element->GetText() : "";
    }
    const std::string inner = TextOf(element->FirstChildElement(), tag, cssClass);
    if (inner != "<none>")
    {
      return inner;
    }
  }
  return "<none>";
}

class PatientInPicturesTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    HostScene::StartModule();
  }

  /** A DICOM series with the patient's tags (left out when empty), opened as
   * the workbench opens a folder, and a liver surface. */
  DataStorage::Pointer
  Scene(const std::string & folder, const std::string & patientName, const std::string & patientId)
  {
    TestDicom::SeriesLayout layout;
    layout.patientName = patientName;
    layout.patientId = patientId;
    TestDicom::WriteSeries(Path(folder), layout, [](int, int, int) { return 40.0; });
    auto factory = DataNodeFactory::New();
    factory->SetFileName(Path(folder));
    factory->Update();
    auto storage = DataStorage::New();
    EXPECT_EQ(factory->GetNumberOfOutputs(), 1u);
    storage->Add(factory->GetOutput());
    HostScene::Add(storage, Liver(), "liver");
    return storage;
  }

  std::string
  Report(DataStorage * storage, const std::string & file)
  {
    PlanningReport::Options options;
    options.pictures.width = 64;
    options.pictures.height = 48;
    PlanningReport::Write(storage, PlanningSceneParts::Find(storage), { "case.rs", {} }, Path(file), options);
    return ReadBytes(Path(file));
  }

  /** The anatomical pictures of the storage, 480 x 360. */
  std::vector<vtkSmartPointer<vtkImageData>>
  Pictures(DataStorage * storage, const std::string & folder, unsigned int magnification = 1)
  {
    PlanningScreenshots::Options options;
    options.magnification = magnification;
    options.width = Width;
    options.height = Height;
    std::vector<vtkSmartPointer<vtkImageData>> pictures;
    for (const auto & file :
         PlanningScreenshots::Write(storage, PlanningSceneParts::Find(storage), Path(folder), {}, options))
    {
      vtkNew<vtkPNGReader> reader;
      reader->SetFileName(file.c_str());
      reader->Update();
      pictures.emplace_back(reader->GetOutput());
    }
    return pictures;
  }

  static constexpr int Width = 480;
  static constexpr int Height = 360;
};

TEST_F(PatientInPicturesTest, ReportHeaderShowsTheDicomPatientEscaped)
{
  // Expected texts as the DICOM person name reads: components after the
  // family name behind ", ", trailing empty components dropped.
  const struct
  {
    const char * folder;
    std::string dicomName, dicomId;
    std::string name, id; // "<none>" where the header leaves it out
  } cases[] = {
    { "both", "O<Brien & Sons^Ann^^", "P<7&8>", "O<Brien & Sons, Ann", "P<7&8>" },
    { "name only", "DOE^JOHN", "", "DOE, JOHN", "<none>" },
    { "id only", "", "12345", "<none>", "12345" },
    // A Latin-1 name (character set ISO_IR 100) is shown in UTF-8.
    { "latin-1", "M\xFCller^Ren\xE9", "", "M\xC3\xBCller, Ren\xC3\xA9", "<none>" },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.folder);
    const std::string html = Report(Scene(c.folder, c.dicomName, c.dicomId), std::string(c.folder) + ".html");
    // The markup characters are escaped in the file ...
    for (const char * raw : { "O<Brien", "P<7&8>", "& Sons" })
    {
      EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    // ... and read back as given by an XML parser.
    TiXmlDocument document;
    document.Parse(html.c_str());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement * body = document.FirstChildElement("html")->FirstChildElement("body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(TextOf(body->FirstChildElement(), "strong", "patient-name"), c.name);
    EXPECT_EQ(TextOf(body->FirstChildElement(), "strong", "patient-id"), c.id);
  }
  EXPECT_NE(ReadBytes(Path("both.html")).find("O&lt;Brien &amp; Sons, Ann"), std::string::npos);
  EXPECT_NE(ReadBytes(Path("both.html")).find("P&lt;7&amp;8&gt;"), std::string::npos);

  // A series without the tags names nobody: no patient line at all.
  const std::string none = Report(Scene("nobody", "", ""), "nobody.html");
  EXPECT_EQ(none.find("class=\"patient"), std::string::npos);
  EXPECT_EQ(none.find("Patient"), std::string::npos);
}

TEST_F(PatientInPicturesTest, PicturesCarryThePatientInTheUpperLeftCornerOnly)
{
  // The same scene twice, with and without the patient's tags.
  const auto with = Pictures(Scene("ct-with", "O<Brien & Sons^Ann", "P<7&8>"), "with");
  const auto without = Pictures(Scene("ct-without", "", ""), "without");
  ASSERT_EQ(with.size(), 6u);
  ASSERT_EQ(without.size(), 6u);
  // The corner: the left half of the top sixth (image rows count from the bottom).
  const auto inCorner = [](int x, int y) { return x < Width / 2 && y >= Height - Height / 6; };
  // Letters are dark on the white background.
  const auto dark = [](const unsigned char * p) { return std::max({ p[0], p[1], p[2] }) < 110; };
  for (std::size_t view = 0; view < with.size(); ++view)
  {
    SCOPED_TRACE("view " + std::to_string(view));
    int dims[3];
    with[view]->GetDimensions(dims);
    ASSERT_EQ(dims[0], Width);
    ASSERT_EQ(dims[1], Height);
    long darkInCorner = 0, darkInCornerWithout = 0, differentInCorner = 0, differentElsewhere = 0;
    for (int y = 0; y < Height; ++y)
    {
      for (int x = 0; x < Width; ++x)
      {
        const auto * p = static_cast<const unsigned char *>(with[view]->GetScalarPointer(x, y, 0));
        const auto * q = static_cast<const unsigned char *>(without[view]->GetScalarPointer(x, y, 0));
        const bool different = !std::equal(p, p + 3, q);
        if (inCorner(x, y))
        {
          darkInCorner += dark(p) ? 1 : 0;
          darkInCornerWithout += dark(q) ? 1 : 0;
          differentInCorner += different ? 1 : 0;
        }
        else
        {
          differentElsewhere += different ? 1 : 0;
        }
      }
    }
    // "O<Brien & Sons, Ann, ID P<7&8>": 30 letters 10 pixels tall, a few
    // hundred dark pixels; the corner of the picture without is background.
    EXPECT_GT(darkInCorner, 150);
    EXPECT_EQ(darkInCornerWithout, 0);
    EXPECT_GT(differentInCorner, 150);
    EXPECT_EQ(differentElsewhere, 0);
  }
}

TEST_F(PatientInPicturesTest, MagnifiedPicturesMagnifyTheCornerText)
{
  auto storage = Scene("ct", "O<Brien & Sons^Ann", "P<7&8>");
  const auto plain = Pictures(storage, "plain");
  const auto magnified = Pictures(storage, "magnified", 2);
  ASSERT_EQ(plain.size(), 6u);
  ASSERT_EQ(magnified.size(), 6u);
  // The dark letter pixels of the anterior view's top rows (above the liver)
  // and where they reach to the right.
  const auto letters = [](vtkImageData * image, int top, long & count, int & right)
  {
    int dims[3];
    image->GetDimensions(dims);
    count = 0;
    right = -1;
    for (int y = dims[1] - top; y < dims[1]; ++y)
    {
      for (int x = 0; x < dims[0]; ++x)
      {
        const auto * p = static_cast<const unsigned char *>(image->GetScalarPointer(x, y, 0));
        if (std::max({ p[0], p[1], p[2] }) < 110)
        {
          ++count;
          right = std::max(right, x);
        }
      }
    }
  };
  long plainCount = 0, magnifiedCount = 0;
  int plainRight = 0, magnifiedRight = 0;
  letters(plain[0], Height / 6, plainCount, plainRight);
  letters(magnified[0], 2 * Height / 6, magnifiedCount, magnifiedRight);
  ASSERT_GT(plainCount, 150);
  // Twice as wide and tall: about four times the pixels, one line twice as long.
  EXPECT_GT(magnifiedCount, 3 * plainCount);
  EXPECT_LT(magnifiedCount, 5 * plainCount);
  EXPECT_NEAR(magnifiedRight, 2 * plainRight, 0.1 * plainRight);
}

TEST_F(PatientInPicturesTest, PatientOfStorageIsOneLineOfUtf8)
{
  auto storage = DataStorage::New();
  EXPECT_TRUE(PlanningScreenshots::PatientOf(storage).IsEmpty());
  EXPECT_TRUE(PlanningScreenshots::PatientOf(nullptr).IsEmpty());
  auto node = HostScene::Add(storage, Liver(), "liver");
  EXPECT_TRUE(PlanningScreenshots::PatientOf(storage).IsEmpty());
  // A Latin-1 name (character set ISO_IR 100) and a line break in the ID.
  node->SetStringProperty(PatientInfo::NameProperty, "M\xFCller, Ren\xE9");
  node->SetStringProperty(PatientInfo::IdProperty, "A\n17 ");
  const PatientInfo patient = PlanningScreenshots::PatientOf(storage);
  EXPECT_EQ(patient.name, "M\xC3\xBCller, Ren\xC3\xA9");
  EXPECT_EQ(patient.id, "A 17");
}
} // namespace
} // namespace vemo

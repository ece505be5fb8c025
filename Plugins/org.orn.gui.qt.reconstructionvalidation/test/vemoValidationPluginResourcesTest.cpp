/*
 * Checks the plugin's compiled-in Qt resources: the manifest text, the plugin.xml declaration of
 * the view, and the XPM icon that declaration names. Every test reads through ReadResource under
 * the shared Root prefix, so a renamed prefix or resource fails each of them at the open. The
 * plugin.xml test walks the document with QXmlStreamReader and collects what it sees before
 * comparing, so a parse error is only detected after the loop. The icon test parses the XPM text
 * by hand, then loads the same resource with QImage to check that Qt decodes it to the same size
 * and transparency.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace
{
// Qt resource prefix (the leading colon selects the resource system, not the file system); every
// resource name is appended to it, including the icon path taken from plugin.xml.
const QString Root = ":/org.orn.gui.qt.reconstructionvalidation/";

// Returns the whole resource; a failed open is a non-fatal failure that prints the name, and
// readAll on the unopened file then gives an empty array, so the caller's own checks fail as well.
QByteArray
ReadResource(const QString & name)
{
  QFile file(Root + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

TEST(ValidationPluginResources, ManifestHasItsFiveHeadersAndAnEmptyLine)
{
  const QString manifest = QString::fromUtf8(ReadResource("META-INF/MANIFEST.MF"));
  QStringList lines = manifest.split('\n');
  // Five header lines, the empty line, and nothing after the last line break.
  ASSERT_EQ(lines.size(), 7) << manifest.toStdString();
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "");
  // Headers must come in exactly this order; an empty expected value only demands some non-blank
  // value, as for the vendor.
  const std::pair<QString, QString> expected[] = {
    { "Plugin-SymbolicName", "org.orn.gui.qt.reconstructionvalidation" },
    { "Plugin-Name", "Reconstruction Validation" },
    { "Require-Plugin", "org.vemo.gui.qt.common.legacy" },
    { "Plugin-Vendor", "" },
    { "Plugin-Version", "0.1" },
  };
  for (int i = 0; i < 5; ++i)
  {
    // indexOf gives -1 without ": " and 0 when the line starts with it; both fail the check, so
    // every header has a non-empty key.
    const int colon = lines[i].indexOf(": ");
    ASSERT_GT(colon, 0) << lines[i].toStdString();
    EXPECT_EQ(lines[i].left(colon), expected[i].first);
    // The value starts two characters after the colon, past the space; any extra space stays in
    // the value and fails the exact comparison.
    const QString value = lines[i].mid(colon + 2);
    if (expected[i].second.isEmpty())
    {
      EXPECT_FALSE(value.trimmed().isEmpty()) << lines[i].toStdString();
    }
    else
    {
      EXPECT_EQ(value, expected[i].second);
    }
  }
}

TEST(ValidationPluginResources, PluginXmlDeclaresTheView)
{
  const QByteArray xml = ReadResource("plugin.xml");
  // The declaration must be the very first bytes, spelled exactly so; the reader loop below only
  // checks the encoding it names.
  EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << xml.left(60).toStdString();
  QXmlStreamReader reader(xml);
  QString instruction;
  QStringList elements;
  std::map<QString, QString> view;
  QString point;
  QString encoding;
  // Collects the last processing instruction, every start element in order, the point attribute of
  // the extension and all attributes of the view element.
  while (!reader.atEnd())
  {
    reader.readNext();
    if (reader.isStartDocument())
    {
      encoding = reader.documentEncoding().toString();
    }
    else if (reader.isProcessingInstruction())
    {
      // Target and data joined by one space compare as a single string; the XML declaration is a
      // start-document token, not a processing instruction, so it never lands here.
      instruction =
        reader.processingInstructionTarget().toString() + " " + reader.processingInstructionData().toString();
    }
    else if (reader.isStartElement())
    {
      elements << reader.name().toString();
      if (reader.name() == QLatin1String("extension"))
      {
        point = reader.attributes().value("point").toString();
      }
      if (reader.name() == QLatin1String("view"))
      {
        for (const QXmlStreamAttribute & attribute : reader.attributes())
        {
          view[attribute.name().toString()] = attribute.value().toString();
        }
      }
    }
  }
  // Checked after the loop because atEnd also becomes true on a parse error, which would otherwise
  // pass with partly filled lists.
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(encoding, "UTF-8");
  EXPECT_EQ(instruction, "Kiwaframe version=\"0.1\"");
  // Exactly these three elements in document order; any extra or nested element fails.
  EXPECT_EQ(elements, (QStringList{ "plugin", "extension", "view" }));
  EXPECT_EQ(point, "org.kiwaframe.ui.views");
  const std::map<QString, QString> expected = { { "id", "org.vemo.views.reconstructionvalidation" },
                                                { "name", "Reconstruction Validation" },
                                                { "class", "QvemoReconstructionValidationView" },
                                                { "icon", "resources/endoscopic3D.xpm" } };
  EXPECT_EQ(view, expected);
  // The icon path is resolved against the resource root, so plugin.xml and the resource list must
  // name the same file.
  EXPECT_TRUE(QFile::exists(Root + view["icon"]));
}

TEST(ValidationPluginResources, IconIsA42By35XpmOf43BlueShadesWhiteAndNone)
{
  // Latin-1 maps each byte to one character, so one-character pixel keys keep their positions in
  // the rows.
  const QString text = QString::fromLatin1(ReadResource("resources/endoscopic3D.xpm"));
  // The quoted strings of the XPM array: values, colours, rows.
  QStringList strings;
  // Captures the text between each pair of double quotes, in order: header first, then colours,
  // then rows.
  const QRegularExpression quoted("\"([^\"]*)\"");
  for (auto match = quoted.globalMatch(text); match.hasNext();)
  {
    strings << match.next().captured(1);
  }
  ASSERT_FALSE(strings.isEmpty());
  // Header: width 42, height 35, 43 colours, one character per pixel; these numbers drive every
  // index range below.
  EXPECT_EQ(strings.front(), "42 35 43 1");
  // Header plus one string per colour plus one per row: 1 + 43 + 35 = 79.
  ASSERT_EQ(strings.size(), 1 + 43 + 35);

  std::map<QChar, QString> colours;
  for (int i = 1; i <= 43; ++i)
  {
    const QString & line = strings[i];
    ASSERT_GE(line.size(), 5) << line.toStdString();
    // With one character per pixel, a colour line is key, " c ", colour; for example "a c #1020F0"
    // gives key 'a' and colour "#1020F0" from index 4.
    ASSERT_EQ(line.mid(1, 3), " c ") << line.toStdString();
    // emplace returns false for a key already present, so a duplicate key is reported instead of
    // silently replacing the first colour.
    EXPECT_TRUE(colours.emplace(line[0], line.mid(4)).second) << "repeated key: " << line.toStdString();
  }
  int none = 0;
  int white = 0;
  for (const auto & entry : colours)
  {
    if (entry.second == "None")
    {
      ++none;
      continue;
    }
    // QColor parses colour names and #RRGGBB strings; anything else is invalid and stops the test.
    const QColor colour(entry.second);
    ASSERT_TRUE(colour.isValid()) << entry.second.toStdString();
    if (colour == QColor(Qt::white))
    {
      ++white;
      continue;
    }
    // A shade of blue: blue dominates red and green.
    EXPECT_GT(colour.blue(), colour.red()) << entry.second.toStdString();
    // Green may equal blue, so a cyan-like shade still passes; red must stay strictly below blue.
    EXPECT_GE(colour.blue(), colour.green()) << entry.second.toStdString();
  }
  // Of the 43 colours exactly one is transparent and one is white, leaving 41 blue shades.
  EXPECT_EQ(none, 1);
  EXPECT_EQ(white, 1);

  std::set<QChar> used;
  for (int row = 0; row < 35; ++row)
  {
    // Rows follow the header and the 43 colour lines, so row 0 is string 44.
    const QString & pixels = strings[44 + row];
    ASSERT_EQ(pixels.size(), 42) << "row " << row;
    for (QChar c : pixels)
    {
      EXPECT_TRUE(colours.count(c)) << "row " << row << ": " << QString(c).toStdString();
      used.insert(c);
    }
  }
  // Every palette entry is used by some pixel; an unused colour fails here.
  EXPECT_EQ(used.size(), 43u);

  const QImage icon(Root + "resources/endoscopic3D.xpm");
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(42, 35));
  // The "None" colour makes QImage give the icon an alpha channel.
  EXPECT_TRUE(icon.hasAlphaChannel());
  // The corners are transparent, the middle of the tile white.
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(QColor(icon.pixel(20, 33)), QColor(Qt::white));
}
} // namespace

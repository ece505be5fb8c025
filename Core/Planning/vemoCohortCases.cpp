/*
 * Turns CASES, a folder of case folders or a CSV manifest, into a sorted list of named cases whose
 * files are tagged by role. It then reads a case's files into planner inputs and digests them.
 * Find picks FromFolder or FromManifest, both of which use RoleOf to tell a role from a name, and
 * then checks the case names. Load reads each role through OneFileOf and LoadVessels. Fingerprint
 * feeds options, version and file contents into the FNV-1a Digest.
 */
#include "vemoCohortCases.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>

#include "vemoExceptionText.h"
#include "vemoHXVersion.h"
#include "vemoIOUtil.h"
#include "vemoLandmarkFile.h"
#include "vemoMaskFile.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
namespace fs = std::filesystem;

namespace
{
std::string
Lower(std::string text)
{
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(
    text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

/** The rows of a CSV file: fields split at commas, double quotes around a
 * field that holds commas, quotes ("" inside) or line breaks. */
std::vector<std::vector<std::string>>
ReadCsv(const std::string & fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
  {
    throw std::runtime_error(fileName + ": cannot be read");
  }
  // Reads the whole file at once; the loop below walks it byte by byte.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  // Ends the current row. A line with no characters adds no row, so empty lines vanish; a line of
  // spaces gives one field, which FromManifest skips.
  auto endRow = [&]
  {
    if (fieldStarted || !row.empty())
    {
      row.push_back(field);
      rows.push_back(row);
    }
    row.clear();
    field.clear();
    fieldStarted = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    const char c = text[i];
    if (quoted)
    {
      // Inside quotes a doubled quote stands for one quote, so "a""b" gives a"b. Commas and line
      // breaks in quotes are kept as text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
      {
        field += '"';
        ++i;
      }
      else if (c == '"')
      {
        // The closing quote only leaves quoted mode; text after it joins the same field, so "ab"c
        // gives abc.
        quoted = false;
      }
      else
      {
        field += c;
      }
      continue;
    }
    if (c == '"')
    {
      quoted = true;
      fieldStarted = true;
    }
    else if (c == ',')
    {
      // A comma ends the field and marks the next one as started, so a trailing comma still yields
      // an empty last field.
      row.push_back(field);
      field.clear();
      fieldStarted = true;
    }
    else if (c == '\n')
    {
      endRow();
    }
    else if (c != '\r')
    {
      // Carriage returns outside quotes are dropped, so CRLF files read like LF files.
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted)
  {
    throw std::runtime_error(fileName + ": a quoted field is not closed");
  }
  // Flushes a last row that has no final newline.
  endRow();
  return rows;
}

std::string
Trim(const std::string & text)
{
  // Only spaces and tabs count: " \tc1 " gives "c1", and an all-blank text gives "".
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
  {
    return std::string();
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

/** A relative path that climbs out of its folder through "..". */
bool
Climbs(const fs::path & path)
{
  // Any ".." component counts, even in a/../b, which would end inside the folder.
  for (const auto & part : path)
  {
    if (part == "..")
    {
      return true;
    }
  }
  return false;
}

std::vector<CohortCases::Case>
FromManifest(const std::string & manifest)
{
  const auto rows = ReadCsv(manifest);
  if (rows.empty())
  {
    throw std::runtime_error(manifest + ": the manifest is empty");
  }
  // Relative paths in the manifest are joined to this folder. For a bare file name the folder is
  // empty, and the paths stay relative to the working folder.
  const fs::path folder = fs::path(manifest).parent_path();
  int caseColumn = -1;
  std::vector<std::pair<std::string, bool>> columns;
  for (std::size_t c = 0; c < rows[0].size(); ++c)
  {
    // Header names are matched after trimming and lowercasing, so " Liver " is the liver column.
    const std::string name = Lower(Trim(rows[0][c]));
    std::string role;
    bool mask = false;
    if (name == "case")
    {
      caseColumn = static_cast<int>(c);
    }
    else if (!CohortCases::RoleOf(name, role, mask) || name.find('.') != std::string::npos)
    {
      throw std::runtime_error(manifest + ": unknown column '" + rows[0][c] +
                               "' (possible: case, liver, tumour, portal, hepatic, ct, landmarks, and "
                               "ROLE_mask or ROLE_tree)");
    }
    // Every column, the case column too, gets an entry, so columns[c] lines up with field index c.
    columns.emplace_back(role, mask);
  }
  if (caseColumn < 0)
  {
    throw std::runtime_error(manifest + ": the manifest has no column 'case'");
  }
  std::vector<CohortCases::Case> cases;
  for (std::size_t r = 1; r < rows.size(); ++r)
  {
    const auto & row = rows[r];
    // A row of one blank field is a blank line and is skipped.
    if (row.size() == 1 && Trim(row[0]).empty())
    {
      continue;
    }
    // Rows shorter than the header are allowed; their missing trailing cells are missing roles.
    if (row.size() > columns.size())
    {
      throw std::runtime_error(manifest + ": line " + std::to_string(r + 1) + " has more fields than the header");
    }
    CohortCases::Case item;
    item.name = Trim(row[caseColumn]);
    for (std::size_t c = 0; c < row.size(); ++c)
    {
      const std::string value = Trim(row[c]);
      if (static_cast<int>(c) == caseColumn || value.empty())
      {
        continue;
      }
      // Absolute paths are kept as given.
      fs::path path(value);
      if (path.is_relative())
      {
        if (Climbs(path))
        {
          throw std::runtime_error(manifest + ": line " + std::to_string(r + 1) + ": '" + value +
                                   "' leaves the manifest's folder");
        }
        path = folder / path;
      }
      // lexically_normal tidies the path, so cases/./c1//liver.nii becomes cases/c1/liver.nii.
      item.files.push_back({ columns[c].first, path.lexically_normal().string(), columns[c].second });
    }
    cases.push_back(item);
  }
  return cases;
}

std::vector<CohortCases::Case>
FromFolder(const std::string & cases, const std::string & exclude)
{
  std::error_code error;
  // The canonical form makes OUT match however it was spelled; with no exclude, nothing is left
  // out.
  const fs::path excluded = exclude.empty() ? fs::path() : fs::weakly_canonical(exclude, error);
  std::vector<CohortCases::Case> found;
  for (const auto & entry : fs::directory_iterator(cases))
  {
    const std::string name = entry.path().filename().string();
    // Only visible folders are cases; plain files at the top level are ignored.
    if (!entry.is_directory() || name.empty() || name[0] == '.')
    {
      continue;
    }
    if (!excluded.empty() && fs::weakly_canonical(entry.path(), error) == excluded)
    {
      continue;
    }
    CohortCases::Case item;
    item.name = name;
    for (const auto & file : fs::directory_iterator(entry.path()))
    {
      const std::string fileName = file.path().filename().string();
      std::string role;
      bool mask = false;
      // Folders are accepted as files too, since a DICOM series sits in one; other entry types are
      // skipped.
      if (fileName.empty() || fileName[0] == '.' || !(file.is_regular_file() || file.is_directory()))
      {
        continue;
      }
      // Files whose names give no role are silently ignored.
      if (CohortCases::RoleOf(fileName, role, mask))
      {
        item.files.push_back({ role, file.path().string(), mask });
      }
    }
    // directory_iterator gives no set order, so files are sorted by path to keep a case the same
    // between runs.
    std::sort(item.files.begin(),
              item.files.end(),
              [](const CohortCases::File & a, const CohortCases::File & b) { return a.path < b.path; });
    found.push_back(item);
  }
  return found;
}

/** 64-bit FNV-1a, fed piece by piece. */
class Digest
{
public:
  void
  Add(const char * data, std::size_t size)
  {
    for (std::size_t i = 0; i < size; ++i)
    {
      // Each byte is XORed in and then multiplied by the 64-bit FNV prime. m_Value starts at the
      // FNV offset basis.
      m_Value ^= static_cast<unsigned char>(data[i]);
      m_Value *= 1099511628211ull;
    }
  }
  void
  Add(const std::string & text)
  {
    Add(text.data(), text.size());
    // The trailing NUL separates fields, so "ab" then "c" digests differently from "a" then "bc".
    Add("\0", 1);
  }
  void
  AddFile(const fs::path & path)
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
      throw std::runtime_error(path.string() + ": cannot be read");
    }
    // Reads in 1 MiB blocks. The last, short read adds just gcount bytes, and the failed read at
    // end of file ends the loop.
    std::vector<char> buffer(1 << 20);
    while (in)
    {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  std::string
  Hex() const
  {
    char text[17];
    // Sixteen zero-padded hex digits, with the terminating NUL filling the 17 bytes.
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(m_Value));
    return text;
  }

private:
  std::uint64_t m_Value = 14695981039346656037ull;
};

std::vector<const CohortCases::File *>
FilesOf(const CohortCases::Case & item, const std::string & role)
{
  std::vector<const CohortCases::File *> files;
  for (const auto & file : item.files)
  {
    if (file.role == role)
    {
      // Pointers into item.files, valid while the case is alive and unchanged.
      files.push_back(&file);
    }
  }
  return files;
}

const CohortCases::File *
OneFileOf(const CohortCases::Case & item, const std::string & role)
{
  const auto files = FilesOf(item, role);
  if (files.size() > 1)
  {
    // More than one file for a single-file role is refused rather than picking one.
    throw std::runtime_error("two files for the " + role + ": " + files[0]->path + " and " + files[1]->path);
  }
  return files.empty() ? nullptr : files.front();
}

std::string
MessageOf(const std::exception & e)
{
  // ITK errors carry more than what() gives, so ExceptionText is used for them.
  if (const auto * itkError = dynamic_cast<const itk::ExceptionObject *>(&e))
  {
    return ExceptionText(*itkError);
  }
  return e.what();
}

/** The tree or vessel mask of a vessel role: trees first. */
void
LoadVessels(const CohortCases::Case & item,
            const std::string & role,
            VesselTreeData::Pointer & tree,
            Image::Pointer & mask,
            std::vector<CasePlan::Skipped> & notes)
{
  std::vector<const CohortCases::File *> trees;
  std::vector<const CohortCases::File *> masks;
  for (const auto * file : FilesOf(item, role))
  {
    (file->mask ? masks : trees).push_back(file);
  }
  // One tree and one mask of the same role are allowed; two of either kind are not.
  if (trees.size() > 1 || masks.size() > 1)
  {
    const auto & two = trees.size() > 1 ? trees : masks;
    throw std::runtime_error("two files for the " + role + ": " + two[0]->path + " and " + two[1]->path);
  }
  if (!trees.empty())
  {
    try
    {
      tree = VesselTreeData::New();
      // On success any mask of the role is not read: a tree wins.
      tree->SetVesselTreeData(VesselTreeFiles::Read(trees.front()->path), 0);
      return;
    }
    catch (const std::exception & e)
    {
      tree = nullptr;
      if (!masks.empty())
      {
        // With a mask to fall back on, the failed tree becomes a note, and the mask is read below.
        notes.push_back({ role + " tree", MessageOf(e) + "; the mask is used" });
      }
      else
      {
        // Not a tree: a vessel mask named after its role alone.
        try
        {
          // A file named only by its role, such as portal.nii.gz, has mask false and lands among
          // the trees, so when it is no tree it is tried as a mask.
          mask = MaskFile::Read(trees.front()->path);
          return;
        }
        catch (const std::exception &)
        {
          // If it reads as neither, the tree reader's error is reported, not the mask reader's.
          throw std::runtime_error(MessageOf(e));
        }
      }
    }
  }
  if (!masks.empty())
  {
    // Reached when there is no tree, or when the tree failed beside a mask. With no files for the
    // role, tree and mask are left as they were.
    mask = MaskFile::Read(masks.front()->path);
  }
}
} // namespace

bool
CohortCases::RoleOf(const std::string & name, std::string & role, bool & mask)
{
  std::string stem = Lower(name);
  // Everything from the first dot is dropped, so "Portal_Mask.nii.gz" becomes "portal_mask".
  stem = stem.substr(0, stem.find('.'));
  mask = false;
  for (const char * suffix : { "_mask", "-mask", "_tree", "-tree" })
  {
    const std::string s = suffix;
    // The stem must be longer than the suffix, so "_mask" alone is not cut to an empty name. Only
    // the first matching suffix is removed.
    if (stem.size() > s.size() && stem.compare(stem.size() - s.size(), s.size(), s) == 0)
    {
      // A tree suffix leaves mask false, the same as a bare role name; "portal_mask" gives role
      // portal with mask true.
      mask = s.find("mask") != std::string::npos;
      stem.resize(stem.size() - s.size());
      break;
    }
  }
  // Both spellings of tumour map to one role.
  static const std::map<std::string, std::string> roles = { { "liver", "liver" },        { "tumor", "tumour" },
                                                            { "tumour", "tumour" },      { "portal", "portal" },
                                                            { "hepatic", "hepatic" },    { "ct", "ct" },
                                                            { "landmarks", "landmarks" } };
  const auto found = roles.find(stem);
  if (found == roles.end())
  {
    return false;
  }
  role = found->second;
  return true;
}

bool
CohortCases::IsPlainName(const std::string & name)
{
  if (name.empty() || name == "." || name == ".." || name[0] == '.' || name.find('/') != std::string::npos)
  {
    return false;
  }
  // Bytes below 0x20 and 0x7f are refused; bytes from 0x80 up, as in UTF-8 names, pass.
  return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::vector<CohortCases::Case>
CohortCases::Find(const std::string & cases, const std::string & exclude)
{
  std::error_code error;
  std::vector<Case> found;
  // The error code keeps a failed status query from throwing, so such a path falls through to the
  // "no such folder" error.
  if (fs::is_directory(cases, error))
  {
    found = FromFolder(cases, exclude);
  }
  else if (fs::is_regular_file(cases, error))
  {
    found = FromManifest(cases);
  }
  else
  {
    throw std::runtime_error(cases + ": no such folder or manifest");
  }
  std::set<std::string> names;
  for (const auto & item : found)
  {
    if (!IsPlainName(item.name))
    {
      throw std::runtime_error(cases + ": the case name '" + item.name + "' is not a plain folder name");
    }
    // These names are OUT's own folders; CohortLocalRun writes its logs into OUT/logs.
    if (item.name == "logs" || item.name == "slurm")
    {
      throw std::runtime_error(cases + ": the case name '" + item.name +
                               "' is kept for the cohort's own folder in OUT; rename the case");
    }
    // set::insert reports false for a name already seen.
    if (!names.insert(item.name).second)
    {
      throw std::runtime_error(cases + ": the case '" + item.name + "' appears twice");
    }
  }
  // Case indices count in this sorted order.
  std::sort(found.begin(), found.end(), [](const Case & a, const Case & b) { return a.name < b.name; });
  return found;
}

CasePlan::Inputs
CohortCases::Load(const Case & item, std::vector<CasePlan::Skipped> & notes)
{
  CasePlan::Inputs inputs;
  const File * liver = OneFileOf(item, "liver");
  if (!liver)
  {
    // Liver is the only required role; the others stay empty when absent.
    throw std::runtime_error("the case has no liver file");
  }
  inputs.liver = MaskFile::Read(liver->path);
  if (const File * tumour = OneFileOf(item, "tumour"))
  {
    inputs.tumour = MaskFile::Read(tumour->path);
  }
  LoadVessels(item, "portal", inputs.portal, inputs.portalMask, notes);
  LoadVessels(item, "hepatic", inputs.hepatic, inputs.hepaticMask, notes);
  if (const File * ct = OneFileOf(item, "ct"))
  {
    inputs.ct = IOUtil::ReadImage(ct->path);
  }
  if (const File * landmarks = OneFileOf(item, "landmarks"))
  {
    inputs.landmarks = LandmarkFile::Read(landmarks->path);
  }
  return inputs;
}

std::string
CohortCases::Fingerprint(const Case & item, const CasePlan::Options & options)
{
  Digest digest;
  char text[64];
  // %.17g prints a double precisely enough to round-trip, so any change of margin changes the
  // digest.
  std::snprintf(text, sizeof(text), "margin %.17g draw %d", options.marginMm, options.draw ? 1 : 0);
  digest.Add(text);
  // The version makes a new build plan every case again.
  digest.Add(std::string("version ") + GetHXVersion());
  // Copied and sorted by role and then path, so the digest does not depend on file order.
  std::vector<File> files = item.files;
  std::sort(files.begin(),
            files.end(),
            [](const File & a, const File & b) { return std::tie(a.role, a.path) < std::tie(b.role, b.path); });
  for (const auto & file : files)
  {
    digest.Add(file.role);
    // Only the file name, not its folder, is digested, so moving the cohort keeps the
    // fingerprints.
    digest.Add(fs::path(file.path).filename().string());
    std::error_code error;
    if (fs::is_directory(file.path, error))
    {
      std::vector<fs::path> inside;
      for (const auto & entry : fs::recursive_directory_iterator(file.path))
      {
        if (entry.is_regular_file())
        {
          inside.push_back(entry.path());
        }
      }
      // Sorted so the recursive walk's unspecified order cannot change the digest. Each file's
      // path relative to the folder goes in before its contents.
      std::sort(inside.begin(), inside.end());
      for (const auto & path : inside)
      {
        digest.Add(fs::relative(path, file.path).string());
        digest.AddFile(path);
      }
    }
    else
    {
      // A read failure throws, and Run records it as a failed case.
      digest.AddFile(file.path);
    }
  }
  return digest.Hex();
}
} // namespace vemo

#ifndef vemoCohortCases_h
#define vemoCohortCases_h

#include <string>
#include <vector>

#include "vemoCasePlan.h"

namespace vemo
{
/** The cases of a cohort and their files by role.
 *
 * Takes CASES, either a folder holding one folder per case (hidden ones and
 * `exclude`, the cohort's output folder when it lies inside, are left out),
 * or a manifest CSV whose header names the column "case" and role columns,
 * one row per case. A file or column belongs to a role by its name, without
 * its extensions and case-insensitively: "liver", "tumor" or "tumour",
 * "portal", "hepatic", "ct" (a DICOM folder or an image) and "landmarks",
 * each optionally followed by "_mask" or "_tree" ("portal_mask.nii.gz").
 * Any format the file loading reads goes; a vessel role's file is read as a
 * tree first, and a tree wins over a mask of the same role. A manifest's
 * relative paths are taken from the manifest's folder; empty cells are
 * missing roles.
 *
 * Gives the cases sorted by name (the order `--run-case INDEX` counts in),
 * the case's data loaded (Load) and a fingerprint of its input files'
 * contents and the options, so that an unchanged case need not run again.
 *
 * Refuses (std::runtime_error, naming the file): a missing CASES, a
 * manifest without a "case" column, an unknown column, a case name that is
 * not a plain folder name, appears twice or is "logs" or "slurm" (OUT's own
 * folders), a relative path that climbs out
 * of the manifest's folder (".."), two files for the same role (two masks,
 * or two trees), and in Load a file that cannot be read. */
class CohortCases
{
public:
  struct File
  {
    /** "liver", "tumour", "portal", "hepatic", "ct" or "landmarks". */
    std::string role;
    std::string path;
    /** Named as a mask ("_mask"): never read as a tree. */
    bool mask = false;
  };

  struct Case
  {
    std::string name;
    std::vector<File> files;
  };

  static std::vector<Case>
  Find(const std::string & cases, const std::string & exclude = std::string());

  /** The role a file or column name stands for, and whether it names a
   * mask; false for other names. */
  static bool
  RoleOf(const std::string & name, std::string & role, bool & mask);

  /** Reads the case's files. A role's files that fail to read as what they
   * are are an error; `notes` gets what was noticed but not an error (a
   * tree file that is no tree, read as a mask instead). */
  static CasePlan::Inputs
  Load(const Case & item, std::vector<CasePlan::Skipped> & notes);

  /** Hex digest of the roles, the contents of the case's files (every file
   * of a folder, such as a DICOM series), the options and the module's
   * version. */
  static std::string
  Fingerprint(const Case & item, const CasePlan::Options & options);

  /** True for a name usable as a folder of its own: not empty, not "." or
   * "..", no '/', no leading '.', no control characters. */
  static bool
  IsPlainName(const std::string & name);
};
} // namespace vemo

#endif

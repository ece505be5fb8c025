#ifndef vemoPatientInfo_h
#define vemoPatientInfo_h

#include <string>

#include "vemoDataStorage.h"

namespace vemo
{
/** Who the data shows: the patient's name and ID, as the DICOM series they
 * were read from tell them.
 *
 * A DICOM reader puts the Patient's Name (0010,0010) and Patient ID
 * (0010,0020) of its series into its output's meta-data dictionary under
 * NameKey and IdKey; DataNodeFactory copies them into the node's string
 * properties NameProperty ("patient name") and IdProperty ("patient id"),
 * which scenes keep. A name is shown as DICOM writes it, with its component
 * separators ('^') turned into ", " after the family name and spaces
 * elsewhere, trailing empty components dropped.
 *
 * Of() looks at the storage's nodes in the order they were added and takes
 * the first node that has either property; a storage without any (files
 * that carry no patient, such as NIfTI masks) gives an empty result. Null
 * storages give an empty result too. */
class PatientInfo
{
public:
  static constexpr const char * NameKey = "vemo.PatientName";
  static constexpr const char * IdKey = "vemo.PatientID";
  static constexpr const char * NameProperty = "patient name";
  static constexpr const char * IdProperty = "patient id";

  std::string name;
  std::string id;

  bool
  IsEmpty() const
  {
    return name.empty() && id.empty();
  }
  /** "NAME, ID 123", "NAME", "ID 123" or "" for the views and pictures. */
  std::string
  GetText() const;

  /** The patient of the storage (see the class description). */
  static PatientInfo
  Of(const DataStorage * storage);
  /** The patient the node's properties name. */
  static PatientInfo
  Of(const DataNode * node);

  /** A DICOM person name (PN) in readable form: "DOE^JOHN^^^" -> "DOE, JOHN". */
  static std::string
  ReadableName(const std::string & dicomName);
};
} // namespace vemo

#endif

/*
 * Gives vessel trees their display colours: one colour for the active vessel, one for invisible
 * vessels, one for unknown entries, and lists indexed by blood vessel type, segment and resection
 * status. The constructor fills these lists, partly from a reseeded random sequence, so every new
 * table starts with the same colours. Fixed layouts pick which entries form a flat material
 * vector, either all colours or the subset for one vessel type. MakeMaterials turns a layout into
 * materials for editing or storage, and TakeMaterials reads the edited colours back by position in
 * the same layout.
 */
#include "vemoVesselTreeLookupTable.h"

#include <algorithm>
#include <cstdlib>

namespace vemo
{
namespace
{
// Fixes the argument order red, green, blue, alpha for every colour built in this file.
VesselTreeLookupTable::ColorType
MakeColor(double red, double green, double blue, double alpha)
{
  VesselTreeLookupTable::ColorType color;
  color.Set(red, green, blue, alpha);
  return color;
}
} // namespace

VesselTreeLookupTable::VesselTreeLookupTable()
  : m_SharedMaterial(Material::New())
{
  // The same seed for every table: two tables always agree on their random colours.
  std::srand(2);
  // Must follow the seeding: InitializeColors draws every random colour from the sequence started
  // there.
  this->InitializeColors();
}

// The order of draws decides every random colour. Segments 1 to the last are drawn first, then
// every resection status, so changing the number of segments would shift all status colours.
void
VesselTreeLookupTable::InitializeColors()
{
  m_ColorForActive = MakeColor(1.0, 1.0, 0.0, 1.0);
  m_ColorForInvisible = MakeColor(0.0, 0.0, 0.0, 0.0);
  m_ColorForUnknown = MakeColor(1.0, 1.0, 1.0, 1.0);
  m_ColorByType = { MakeColor(0.6, 0.6, 0.6, 1.0),
                    MakeColor(0.2, 0.54, 1.0, 1.0),
                    MakeColor(0.5, 0.09, 0.72, 1.0),
                    MakeColor(0.66, 0.0, 0.0, 1.0),
                    MakeColor(0.34, 0.5, 0.09, 1.0) };
  // Index 0 gets a fixed white and is never drawn.
  m_ColorBySegment.assign(VesselClassification::NumberOfSegmentTypes, ColorType());
  m_ColorBySegment[0] = MakeColor(1.0, 1.0, 1.0, 1.0);
  for (int i = 1; i < VesselClassification::NumberOfSegmentTypes; ++i)
  {
    m_ColorBySegment[i] = this->GenerateRandomColor();
  }
  // Segment II's drawn colour, a magenta, is hard to tell from the portal
  // vein's purple: it gets a fixed orange instead. It is drawn all the same,
  // so the colours after it stay as they were. Stored tables keep the
  // colours they were saved with.
  m_ColorBySegment[VesselClassification::S_II] = MakeColor(1.0, 0.45, 0.0, 1.0);
  // Each status colour, status 0 included, comes from the sequence after the segment draws.
  m_ColorByResectionStatus.assign(VesselClassification::NumberOfResectionStatuses, ColorType());
  for (auto & color : m_ColorByResectionStatus)
  {
    color = this->GenerateRandomColor();
  }
}

// Each call takes three values from the shared sequence, so it advances that sequence by three.
VesselTreeLookupTable::ColorType
VesselTreeLookupTable::GenerateRandomColor()
{
  // Separate statements: the components are drawn in the order red, green, blue.
  const double red = this->GenerateRandomNumber();
  const double green = this->GenerateRandomNumber();
  const double blue = this->GenerateRandomNumber();
  return MakeColor(red, green, blue, 1.0);
}

double
VesselTreeLookupTable::GenerateRandomNumber()
{
  // Uses the process-wide std::rand state, so any other rand call between two draws changes the
  // colours that follow.
  return std::rand() / 2147483647.0;
}

VesselTreeLookupTable::ColorType
VesselTreeLookupTable::GetColorForActive() const
{
  return m_ColorForActive;
}

void
VesselTreeLookupTable::SetColorForActive(const ColorType & color)
{
  // Only a real change stamps the table, so setting the current colour again does not make
  // observers rebuild.
  if (!(m_ColorForActive == color))
  {
    m_ColorForActive = color;
    this->Modified();
  }
}

VesselTreeLookupTable::ColorType
VesselTreeLookupTable::GetColorForInvisible() const
{
  return m_ColorForInvisible;
}

void
VesselTreeLookupTable::SetColorForInvisible(const ColorType & color)
{
  if (!(m_ColorForInvisible == color))
  {
    m_ColorForInvisible = color;
    this->Modified();
  }
}

VesselTreeLookupTable::ColorType
VesselTreeLookupTable::GetColorForUnknown() const
{
  return m_ColorForUnknown;
}

void
VesselTreeLookupTable::SetColorForUnknown(const ColorType & color)
{
  if (!(m_ColorForUnknown == color))
  {
    m_ColorForUnknown = color;
    this->Modified();
  }
}

VesselTreeLookupTable::ColorListType
VesselTreeLookupTable::GetColorByType() const
{
  return m_ColorByType;
}

void
VesselTreeLookupTable::SetColorByType(const ColorListType & colors)
{
  // Any length is accepted; ColorOf treats indices past the end as missing, and MakeMaterials then
  // shows the unknown colour.
  m_ColorByType = colors;
}

VesselTreeLookupTable::ColorListType
VesselTreeLookupTable::GetColorBySegment() const
{
  return m_ColorBySegment;
}

void
VesselTreeLookupTable::SetColorBySegment(const ColorListType & colors)
{
  m_ColorBySegment = colors;
}

VesselTreeLookupTable::ColorListType
VesselTreeLookupTable::GetColorByResectionStatus() const
{
  return m_ColorByResectionStatus;
}

void
VesselTreeLookupTable::SetColorByResectionStatus(const ColorListType & colors)
{
  m_ColorByResectionStatus = colors;
}

// The positions of all stored colours in a full material vector. That is 1 active entry, 5 types
// (0 to 4), 26 segments (2 to 27) and 4 resection statuses (1 to 4), 36 entries in all.
// TakeMaterials maps materials to colours by this position alone, so changing the order would
// misassign colours read back from a saved vector. The invisible and unknown colours, segments 0
// and 1 and status 0 are not part of it.
const VesselTreeLookupTable::ListLayout &
VesselTreeLookupTable::AllColorsLayout()
{
  // Built once on first use; C++ makes this static initialisation thread-safe.
  static const ListLayout layout = []
  {
    ListLayout entries{ { ColorKind::Active, 0 } };
    for (int type = 0; type <= 4; ++type)
    {
      entries.push_back({ ColorKind::Type, type });
    }
    for (int segment = 2; segment <= 27; ++segment)
    {
      entries.push_back({ ColorKind::Segment, segment });
    }
    for (int status = 1; status <= 4; ++status)
    {
      entries.push_back({ ColorKind::ResectionStatus, status });
    }
    return entries;
  }();
  return layout;
}

// Active, undefined and portal vein colours, followed by every segment value from S_I to S_VIII
// inclusive in enum order.
const VesselTreeLookupTable::ListLayout &
VesselTreeLookupTable::PortalVeinLayout()
{
  static const ListLayout layout = []
  {
    ListLayout entries{ { ColorKind::Active, 0 },
                        { ColorKind::Type, VesselClassification::VT_Undefined },
                        { ColorKind::Type, VesselClassification::VT_PortalVein } };
    for (int segment = VesselClassification::S_I; segment <= VesselClassification::S_VIII; ++segment)
    {
      entries.push_back({ ColorKind::Segment, segment });
    }
    return entries;
  }();
  return layout;
}

// Same shape as the portal vein layout, with the hepatic segments HS_LSV through HS_RLS inclusive.
const VesselTreeLookupTable::ListLayout &
VesselTreeLookupTable::HepaticVeinLayout()
{
  static const ListLayout layout = []
  {
    ListLayout entries{ { ColorKind::Active, 0 },
                        { ColorKind::Type, VesselClassification::VT_Undefined },
                        { ColorKind::Type, VesselClassification::VT_HepaticVein } };
    for (int segment = VesselClassification::HS_LSV; segment <= VesselClassification::HS_RLS; ++segment)
    {
      entries.push_back({ ColorKind::Segment, segment });
    }
    return entries;
  }();
  return layout;
}

// Arteries and bile ducts have no segment entries, only active, undefined and their own type.
const VesselTreeLookupTable::ListLayout &
VesselTreeLookupTable::ArteryLayout()
{
  static const ListLayout layout{ { ColorKind::Active, 0 },
                                  { ColorKind::Type, VesselClassification::VT_Undefined },
                                  { ColorKind::Type, VesselClassification::VT_Artery } };
  return layout;
}

const VesselTreeLookupTable::ListLayout &
VesselTreeLookupTable::BileDuctLayout()
{
  static const ListLayout layout{ { ColorKind::Active, 0 },
                                  { ColorKind::Type, VesselClassification::VT_Undefined },
                                  { ColorKind::Type, VesselClassification::VT_BileDuct } };
  return layout;
}

// Resolves a layout entry to the colour it stands for. Active returns its single colour directly;
// the other kinds index their list and give null for a negative index or one past the end.
const VesselTreeLookupTable::ColorType *
VesselTreeLookupTable::ColorOf(const ListEntry & entry) const
{
  const ColorListType * list = nullptr;
  switch (entry.kind)
  {
    case ColorKind::Active:
      return &m_ColorForActive;
    case ColorKind::Type:
      list = &m_ColorByType;
      break;
    case ColorKind::Segment:
      list = &m_ColorBySegment;
      break;
    case ColorKind::ResectionStatus:
      list = &m_ColorByResectionStatus;
      break;
  }
  // The lists may have been replaced by shorter ones.
  if (list == nullptr || entry.index < 0 || static_cast<std::size_t>(entry.index) >= list->size())
  {
    return nullptr;
  }
  return &(*list)[static_cast<std::size_t>(entry.index)];
}

VesselTreeLookupTable::ColorType *
VesselTreeLookupTable::ColorOf(const ListEntry & entry)
{
  // Reuses the const lookup. Casting away const is sound here because this overload runs on a
  // non-const table.
  return const_cast<ColorType *>(static_cast<const Self *>(this)->ColorOf(entry));
}

// One material per layout entry, in layout order. Each copies the shared material's properties
// first, then gets its own name, colour and opacity. The colour's alpha becomes the opacity. An
// entry without a colour shows the unknown colour; for example, after SetColorBySegment with 10
// entries, the segment 27 entry is shown in it.
MaterialVector::Pointer
VesselTreeLookupTable::MakeMaterials(const ListLayout & layout) const
{
  auto materials = MaterialVector::New();
  materials->Reserve(static_cast<MaterialVector::ElementIdentifier>(layout.size()));
  for (std::size_t i = 0; i < layout.size(); ++i)
  {
    const ListEntry & entry = layout[i];
    auto material = Material::New();
    // Without a shared material, each material keeps the defaults of Material::New().
    if (m_SharedMaterial.IsNotNull())
    {
      material->Initialize(*m_SharedMaterial);
    }
    switch (entry.kind)
    {
      case ColorKind::Active:
        material->SetName("Active");
        break;
      case ColorKind::Type:
        material->SetName(VesselClassification::GetNameOfBloodVesselType(
          static_cast<VesselClassification::BloodVesselType>(entry.index)));
        break;
      case ColorKind::Segment:
        material->SetName(
          VesselClassification::GetNameOfSegmentType(static_cast<VesselClassification::SegmentType>(entry.index)));
        break;
      case ColorKind::ResectionStatus:
        material->SetName(VesselClassification::GetNameOfResectionStatus(
          static_cast<VesselClassification::ResectionStatus>(entry.index)));
        break;
    }
    const ColorType * color = this->ColorOf(entry);
    const ColorType & shown = color != nullptr ? *color : m_ColorForUnknown;
    material->SetColor(shown.GetRed(), shown.GetGreen(), shown.GetBlue());
    material->SetOpacity(shown.GetAlpha());
    materials->SetElement(static_cast<MaterialVector::ElementIdentifier>(i), material);
  }
  return materials;
}

void
VesselTreeLookupTable::TakeMaterials(const ListLayout & layout, const MaterialVector & materials, std::size_t count)
{
  // Reads at most as many materials as the layout has positions; any extra materials are ignored.
  count = std::min(count, layout.size());
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i)
  {
    const Material * material = materials.ElementAt(static_cast<MaterialVector::ElementIdentifier>(i));
    ColorType * color = this->ColorOf(layout[i]);
    // Null materials and entries without a colour slot are skipped, so one bad entry does not stop
    // the rest.
    if (material == nullptr || color == nullptr)
    {
      continue;
    }
    const Material::ColorType & rgb = material->GetColor();
    const ColorType value = MakeColor(rgb[0], rgb[1], rgb[2], material->GetOpacity());
    if (!(*color == value))
    {
      *color = value;
      changed = true;
    }
  }
  // A single Modified for the whole batch, and none when every colour already matched.
  if (changed)
  {
    this->Modified();
  }
}

// Per-type vectors must match the layout length exactly, otherwise nothing is taken. This differs
// from the full vector, which is read in part.
void
VesselTreeLookupTable::TakeMaterialsOfType(const ListLayout & layout, const MaterialVector * materials)
{
  if (materials == nullptr)
  {
    vemoWarningMacro(<< "Materials are NULL!");
    return;
  }
  if (materials->Size() != layout.size())
  {
    vemoWarningMacro(<< "Size of material vector is not as expected (" << materials->Size() << " instead of "
                     << layout.size() << ")!.");
    return;
  }
  this->TakeMaterials(layout, *materials, layout.size());
}

MaterialVector::Pointer
VesselTreeLookupTable::GetColorsAsMaterialProperties() const
{
  return this->MakeMaterials(AllColorsLayout());
}

void
VesselTreeLookupTable::SetColorsFromMaterialProperties(const MaterialVector * materials)
{
  if (materials == nullptr)
  {
    vemoWarningMacro(<< "Materials are NULL!");
    return;
  }
  // A vector of the wrong length is still read, up to the shorter of the two lengths. For example,
  // with 30 materials, positions 0 to 29 are taken: the active colour, the 5 types and segments 2
  // to 25. The later segments and all statuses keep their colours.
  if (materials->Size() != static_cast<std::size_t>(NumberOfMaterials))
  {
    vemoWarningMacro(<< "Size of material vector is not as expected (" << materials->Size() << " instead of "
                     << NumberOfMaterials
                     << ")!. Maybe you are reading a scene file created with an older version of VEMO? Trying to "
                        "continue...");
  }
  this->TakeMaterials(AllColorsLayout(), *materials, materials->Size());
}

MaterialVector::Pointer
VesselTreeLookupTable::GetColorsAsMaterialProperties(BloodVesselType type) const
{
  switch (type)
  {
    case VesselClassification::VT_HepaticVein:
      return this->GetHepaticVeinColorsAsMaterialProperties();
    case VesselClassification::VT_PortalVein:
      return this->GetPortalVeinColorsAsMaterialProperties();
    case VesselClassification::VT_Artery:
      return this->GetArteryColorsAsMaterialProperties();
    case VesselClassification::VT_BileDuct:
      return this->GetBileDuctColorsAsMaterialProperties();
    // Types without their own layout, such as undefined, get the full 36-entry vector instead.
    default:
      vemoWarningMacro(<< "Sorry, this kind of blood vessel type (" << type << ", "
                       << VesselClassification::GetNameOfBloodVesselType(type)
                       << ") is not intended to be edited as a stand-alone material property vector.");
      return this->GetColorsAsMaterialProperties();
  }
}

void
VesselTreeLookupTable::SetColorsFromMaterialProperties(BloodVesselType type, const MaterialVector * materials)
{
  switch (type)
  {
    case VesselClassification::VT_HepaticVein:
      this->SetHepaticVeinColorsFromMaterialProperties(materials);
      break;
    case VesselClassification::VT_PortalVein:
      this->SetPortalVeinColorsFromMaterialProperties(materials);
      break;
    case VesselClassification::VT_Artery:
      this->SetArteryColorsFromMaterialProperties(materials);
      break;
    case VesselClassification::VT_BileDuct:
      this->SetBileDuctColorsFromMaterialProperties(materials);
      break;
    // Types without their own layout change no colours here.
    default:
      vemoWarningMacro(<< "Sorry, this kind of blood vessel type (" << type << ", "
                       << VesselClassification::GetNameOfBloodVesselType(type)
                       << ") is not intended to be edited as a stand-alone material property vector.");
      break;
  }
}

MaterialVector::Pointer
VesselTreeLookupTable::GetPortalVeinColorsAsMaterialProperties() const
{
  return this->MakeMaterials(PortalVeinLayout());
}

void
VesselTreeLookupTable::SetPortalVeinColorsFromMaterialProperties(const MaterialVector * materials)
{
  this->TakeMaterialsOfType(PortalVeinLayout(), materials);
}

MaterialVector::Pointer
VesselTreeLookupTable::GetHepaticVeinColorsAsMaterialProperties() const
{
  return this->MakeMaterials(HepaticVeinLayout());
}

void
VesselTreeLookupTable::SetHepaticVeinColorsFromMaterialProperties(const MaterialVector * materials)
{
  this->TakeMaterialsOfType(HepaticVeinLayout(), materials);
}

MaterialVector::Pointer
VesselTreeLookupTable::GetArteryColorsAsMaterialProperties() const
{
  return this->MakeMaterials(ArteryLayout());
}

void
VesselTreeLookupTable::SetArteryColorsFromMaterialProperties(const MaterialVector * materials)
{
  this->TakeMaterialsOfType(ArteryLayout(), materials);
}

MaterialVector::Pointer
VesselTreeLookupTable::GetBileDuctColorsAsMaterialProperties() const
{
  return this->MakeMaterials(BileDuctLayout());
}

void
VesselTreeLookupTable::SetBileDuctColorsFromMaterialProperties(const MaterialVector * materials)
{
  this->TakeMaterialsOfType(BileDuctLayout(), materials);
}

void
VesselTreeLookupTable::SetSharedMaterialProperties(Material * material)
{
  // Compares pointers, not contents, so passing an equal but different material still replaces it
  // and stamps.
  if (m_SharedMaterial.GetPointer() != material)
  {
    m_SharedMaterial = material;
    this->Modified();
  }
}

Material *
VesselTreeLookupTable::GetSharedMaterialProperties() const
{
  return m_SharedMaterial;
}

// Tables of another class never compare equal. Every colour, every list and the material count
// must match. Shared materials are compared by content, and two tables without one are equal.
bool
VesselTreeLookupTable::operator==(const LookupTable & other) const
{
  const auto * table = dynamic_cast<const Self *>(&other);
  if (table == nullptr)
  {
    return false;
  }
  if (table == this)
  {
    return true;
  }
  if (!(m_ColorForActive == table->m_ColorForActive) || !(m_ColorForInvisible == table->m_ColorForInvisible) ||
      !(m_ColorForUnknown == table->m_ColorForUnknown) || m_ColorByType != table->m_ColorByType ||
      m_ColorBySegment != table->m_ColorBySegment || m_ColorByResectionStatus != table->m_ColorByResectionStatus ||
      m_NumberOfMaterials != table->m_NumberOfMaterials)
  {
    return false;
  }
  if (m_SharedMaterial.IsNull() || table->m_SharedMaterial.IsNull())
  {
    return m_SharedMaterial.IsNull() && table->m_SharedMaterial.IsNull();
  }
  return *m_SharedMaterial == *table->m_SharedMaterial;
}

LookupTable &
VesselTreeLookupTable::operator=(const LookupTable & other)
{
  if (&other == this)
  {
    return *this;
  }
  // The base part is always assigned. The colour fields are copied only from another vessel tree
  // table, and only then is this table stamped.
  Superclass::operator=(other);
  if (const auto * table = dynamic_cast<const Self *>(&other))
  {
    m_ColorForActive = table->m_ColorForActive;
    m_ColorForInvisible = table->m_ColorForInvisible;
    m_ColorForUnknown = table->m_ColorForUnknown;
    m_ColorByType = table->m_ColorByType;
    m_ColorBySegment = table->m_ColorBySegment;
    m_ColorByResectionStatus = table->m_ColorByResectionStatus;
    m_NumberOfMaterials = table->m_NumberOfMaterials;
    // Copies the handle, so both tables then use the same shared material object.
    m_SharedMaterial = table->m_SharedMaterial;
    this->Modified();
  }
  return *this;
}

void
VesselTreeLookupTable::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  // Prints each list on one line with its colours in index order; the shared material is not
  // printed.
  Superclass::PrintSelf(os, indent);
  os << indent << "ColorForActive: " << m_ColorForActive << "\n";
  os << indent << "ColorForInvisible: " << m_ColorForInvisible << "\n";
  os << indent << "ColorForUnknown: " << m_ColorForUnknown << "\n";
  const auto printList = [&os, indent](const char * name, const ColorListType & colors)
  {
    os << indent << name << ":";
    for (const auto & color : colors)
    {
      os << " " << color;
    }
    os << "\n";
  };
  printList("ColorByType", m_ColorByType);
  printList("ColorBySegment", m_ColorBySegment);
  printList("ColorByResectionStatus", m_ColorByResectionStatus);
  os << indent << "NumberOfMaterials: " << m_NumberOfMaterials << "\n";
}
} // namespace vemo

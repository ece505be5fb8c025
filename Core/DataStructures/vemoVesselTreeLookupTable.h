#ifndef vemoVesselTreeLookupTable_h
#define vemoVesselTreeLookupTable_h

#include <vector>

#include <itkRGBAPixel.h>

#include "vemoLookupTable.h"
#include "vemoMaterial.h"
#include "vemoVesselClassification.h"

namespace vemo
{
/** The colour scheme of a vessel tree: one colour for active (picked)
 * vessels, one for invisible vessels, one for vessels of unknown class, and
 * one colour per blood vessel type, per segment and per resection status.
 *
 * The lookup table filters turn the scheme into per-vessel colours in the VTK
 * table of the base class. For colour editing the scheme can also be read and
 * written as lists of materials (see the Get...AsMaterialProperties methods
 * for the layout of each list).
 *
 * The random segment and resection status colours come from the C library
 * generator seeded with srand(2) by the constructor, so every new table gets
 * the same colours (and making a table resets the process's rand() sequence). */
class VesselTreeLookupTable : public LookupTable
{
public:
  vemoClassMacro(VesselTreeLookupTable, LookupTable);
  vemoNewMacro(Self);

  /** Red, green, blue, alpha, each 0 to 1. */
  using ColorType = itk::RGBAPixel<double>;
  using ColorListType = std::vector<ColorType>;
  using BloodVesselType = VesselClassification::BloodVesselType;

  /** Size of the list of all colours (GetColorsAsMaterialProperties()). */
  static constexpr int NumberOfMaterials = 36;

  virtual ColorType
  GetColorForActive() const;
  /** Stores the colour and marks the table modified when it differs. */
  virtual void
  SetColorForActive(const ColorType & color);
  virtual ColorType
  GetColorForInvisible() const;
  virtual void
  SetColorForInvisible(const ColorType & color);
  virtual ColorType
  GetColorForUnknown() const;
  virtual void
  SetColorForUnknown(const ColorType & color);

  /** Indexed by blood vessel type; the getters return copies, the setters
   * replace the whole list (no size check, no modification mark). */
  virtual ColorListType
  GetColorByType() const;
  virtual void
  SetColorByType(const ColorListType & colors);
  /** Indexed by segment type. */
  virtual ColorListType
  GetColorBySegment() const;
  virtual void
  SetColorBySegment(const ColorListType & colors);
  /** Indexed by resection status. */
  virtual ColorListType
  GetColorByResectionStatus() const;
  virtual void
  SetColorByResectionStatus(const ColorListType & colors);

  /** All editable colours as 36 materials: 0 active ("Active"), 1 to 5 the
   * types 0 to 4, 6 to 31 the segments 2 to 27, 32 to 35 the resection
   * statuses 1 to 4, each named after its class. Every material copies the
   * shared material and carries the colour and its alpha as opacity. */
  virtual MaterialVector::Pointer
  GetColorsAsMaterialProperties() const;
  /** Takes colour and opacity of each material into the colour at its place.
   * A list of another size than 36 gives a warning; its leading entries are
   * taken. A null list gives a warning and changes nothing. */
  virtual void
  SetColorsFromMaterialProperties(const MaterialVector * materials);
  /** The list of one blood vessel type (hepatic vein, portal vein, artery or
   * bile duct); any other type warns and gives the list of all colours. */
  virtual MaterialVector::Pointer
  GetColorsAsMaterialProperties(BloodVesselType type) const;
  /** Sets the colours from the list of one blood vessel type; any other type
   * warns and changes nothing. */
  virtual void
  SetColorsFromMaterialProperties(BloodVesselType type, const MaterialVector * materials);

  /** 12 materials: active, type 0, type 2 (portal vein), segments 2 to 10.
   * The setters of the per-type lists need exactly their size. */
  virtual MaterialVector::Pointer
  GetPortalVeinColorsAsMaterialProperties() const;
  virtual void
  SetPortalVeinColorsFromMaterialProperties(const MaterialVector * materials);
  /** 19 materials: active, type 0, type 1 (hepatic vein), segments 12 to 27. */
  virtual MaterialVector::Pointer
  GetHepaticVeinColorsAsMaterialProperties() const;
  virtual void
  SetHepaticVeinColorsFromMaterialProperties(const MaterialVector * materials);
  /** 3 materials: active, type 0, type 3 (artery). */
  virtual MaterialVector::Pointer
  GetArteryColorsAsMaterialProperties() const;
  virtual void
  SetArteryColorsFromMaterialProperties(const MaterialVector * materials);
  /** 3 materials: active, type 0, type 4 (bile duct). */
  virtual MaterialVector::Pointer
  GetBileDuctColorsAsMaterialProperties() const;
  virtual void
  SetBileDuctColorsFromMaterialProperties(const MaterialVector * materials);

  /** The material whose non-colour attributes (specular colour and power,
   * interpolation, ...) all vessels share. Marks the table modified when it
   * changes. */
  virtual void
  SetSharedMaterialProperties(Material * material);
  virtual Material *
  GetSharedMaterialProperties() const;

  /** Sets every colour to its default (random colours continue the current
   * rand() sequence). */
  virtual void
  InitializeColors();
  /** Red, green and blue drawn in this order, alpha 1. */
  virtual ColorType
  GenerateRandomColor();
  /** rand() / 2147483647.0 */
  virtual double
  GenerateRandomNumber();

  int
  GetNumberOfMaterials() const
  {
    return m_NumberOfMaterials;
  }

  /** The other must be a vessel tree lookup table with the same colours,
   * lists, number of materials and an equal (or equally absent) shared
   * material; the VTK table is not compared. */
  bool
  operator==(const LookupTable & other) const override;
  using Superclass::operator!=;
  /** Copies the VTK table and, from a vessel tree lookup table, every colour
   * and list and the number of materials; the shared material is shared. */
  LookupTable &
  operator=(const LookupTable & other) override;

protected:
  VesselTreeLookupTable();
  ~VesselTreeLookupTable() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  /** Where an entry of a material list takes its colour from. */
  enum class ColorKind
  {
    Active,
    Type,
    Segment,
    ResectionStatus
  };
  struct ListEntry
  {
    ColorKind kind;
    int index;
  };
  using ListLayout = std::vector<ListEntry>;

  static const ListLayout &
  AllColorsLayout();
  static const ListLayout &
  PortalVeinLayout();
  static const ListLayout &
  HepaticVeinLayout();
  static const ListLayout &
  ArteryLayout();
  static const ListLayout &
  BileDuctLayout();

  /** The colour an entry refers to, null when its list is too short. */
  const ColorType *
  ColorOf(const ListEntry & entry) const;
  ColorType *
  ColorOf(const ListEntry & entry);
  MaterialVector::Pointer
  MakeMaterials(const ListLayout & layout) const;
  /** Copies the first `count` materials into their places. */
  void
  TakeMaterials(const ListLayout & layout, const MaterialVector & materials, std::size_t count);
  /** The per-type setters: exactly the layout's size or a warning. */
  void
  TakeMaterialsOfType(const ListLayout & layout, const MaterialVector * materials);

  ColorType m_ColorForActive;
  ColorType m_ColorForInvisible;
  ColorType m_ColorForUnknown;
  ColorListType m_ColorByType;
  ColorListType m_ColorBySegment;
  ColorListType m_ColorByResectionStatus;
  Material::Pointer m_SharedMaterial;
  int m_NumberOfMaterials = NumberOfMaterials;
};
} // namespace vemo

#endif

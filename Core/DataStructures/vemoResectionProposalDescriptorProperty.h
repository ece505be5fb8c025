#ifndef vemoResectionProposalDescriptorProperty_h
#define vemoResectionProposalDescriptorProperty_h

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "vemoBaseProperty.h"
#include "vemoColorProperty.h"

namespace vemo
{
/** Describes the labels of a resection proposal's label image: per label a
 * name, the kind of part (resection type), its volume, a colour and the index
 * of the surface made for it. A proposal's data node carries it as the
 * property "ResectionProposalDescriptor". */
class ResectionProposalDescriptorProperty : public BaseProperty
{
public:
  vemoClassMacro(ResectionProposalDescriptorProperty, BaseProperty);
  vemoNewMacro(Self);

  /** Kind of part a label marks. */
  enum ResectionType
  {
    Undefined = 1,
    RemainingPart = 2,
    ResectedPart = 3,
    AreaAtRisk = 4
  };

  /** "undefined", "remaining part", "resected part", "area at risk"; "unknown" for other codes. */
  static const char *
  GetResectionTypeName(int resectionType);

  struct LabelDescriptor
  {
    int label = 0;
    std::string name;
    int resectionType = Undefined;
    double volume = 0.0;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    int surfaceIndex = 0;

    bool
    operator==(const LabelDescriptor & other) const;
  };

  /** Orders descriptors by label only: one descriptor per label value. */
  struct LabelOrder
  {
    bool
    operator()(const LabelDescriptor & a, const LabelDescriptor & b) const
    {
      return a.label < b.label;
    }
  };
  using LabelDescriptorSet = std::set<LabelDescriptor, LabelOrder>;
  using LabelSet = std::set<int>;

  /** Inserts the descriptor unless its label is already described (the
   * existing descriptor stays). */
  void
  AddLabelDescriptor(const LabelDescriptor & descriptor);

  unsigned int
  GetNumberOfLabels() const
  {
    return static_cast<unsigned int>(m_LabelDescriptors.size());
  }
  LabelSet
  GetLabelSet() const;
  const LabelDescriptorSet &
  GetLabelDesriptorSet() const
  {
    return m_LabelDescriptors;
  }

  /** The descriptor of a label. An unknown label is logged as an error and
   * throws std::logic_error "label descriptor for label not found". */
  const LabelDescriptor &
  GetLabelDescriptor(int label) const;
  Color
  GetColor(int label) const;
  double
  GetVolume(int label) const;
  int
  GetResectionType(int label) const;
  std::string
  GetLabelName(int label) const;

  /** The label of the first descriptor (in label order) with that surface
   * index; -1 when there is none. */
  int
  GetLabelForSurfaceIndex(unsigned int surfaceIndex) const;

  void
  SetResectionProposalName(const std::string & name);
  /** A null pointer sets the empty name. */
  void
  SetResectionProposalName(const char * name);
  const std::string &
  GetResectionProposalName() const
  {
    return m_ResectionProposalName;
  }

  /** Volume (ml) of tumour left in the remaining labels (every label that is
   * not a resected part); negative when no tumour was given. */
  void
  SetTumourInRemnantMl(double millilitres);
  double
  GetTumourInRemnantMl() const
  {
    return m_TumourInRemnantMl;
  }
  /** True when a tumour was measured against the labels. */
  bool
  HasTumourInRemnant() const
  {
    return m_TumourInRemnantMl >= 0.0;
  }

  /** The smallest signed distance (mm) of the cutting surface from the
   * tumour (negative where the cut runs through it); not finite when no
   * distance was measured. */
  void
  SetTumourDistanceMm(double millimetres);
  double
  GetTumourDistanceMm() const
  {
    return m_TumourDistanceMm;
  }
  bool
  HasTumourDistance() const;

  /** One crossing of a vessel's centre line with the cut: the vessel's blood
   * vessel type and id, the diameter (mm) and the point (world mm). */
  struct CutVessel
  {
    int type = 0;
    int vessel = 0;
    double diameterMm = 0.0;
    double point[3] = { 0.0, 0.0, 0.0 };

    bool
    operator==(const CutVessel & other) const;
  };
  /** The vessels the cut crosses, largest first; set (possibly empty) when
   * trees were checked against the cut. */
  void
  SetCutVessels(const std::vector<CutVessel> & vessels);
  const std::vector<CutVessel> &
  GetCutVessels() const
  {
    return m_CutVessels;
  }
  /** True once SetCutVessels() was called (an empty list then means that no
   * vessel is cut). */
  bool
  HasCutVessels() const
  {
    return m_HasCutVessels;
  }

  /** "Resection proposal: NAME\n Number of labels: N\n", then one line per
   * label: "Label NAME: Label = L, ResectionType = T, Volume = V\n". */
  std::string
  GetValueAsString() const override;

protected:
  ResectionProposalDescriptorProperty() = default;
  ~ResectionProposalDescriptorProperty() override = default;

  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  LabelDescriptorSet m_LabelDescriptors;
  std::string m_ResectionProposalName;
  double m_TumourInRemnantMl = -1.0;
  double m_TumourDistanceMm = std::numeric_limits<double>::quiet_NaN();
  std::vector<CutVessel> m_CutVessels;
  bool m_HasCutVessels = false;
};
} // namespace vemo

#endif

#ifndef vemoVascularSupplyAreasCalculator_h
#define vemoVascularSupplyAreasCalculator_h

#include <cstdint>

#include "vemoImageToImageFilter.h"

namespace vemo
{
class VesselTreeData;

/** Divides an organ segmentation into the territories of the vessels of a
 * vessel tree and labels every organ voxel with a classification of the vessel
 * that supplies (or drains) it.
 *
 * Input 0: the organ segmentation, a 3D image of unsigned 8-bit voxels
 * (non-zero = organ). Input 1: the vessel tree data; its tree of time step 0
 * is used. Output 0: an unsigned 8-bit label image with the segmentation's
 * extents and its geometry object of time step 0. Voxels outside the organ
 * are 0; organ voxels carry the segment, type or resection status code of the
 * nearest sampled vessel (by Euclidean distance in millimetres to its
 * centre-line samples), depending on the calculation mode; with no sampled
 * vessel every voxel is 0.
 *
 * Errors (itk::InvalidArgumentError): no segmentation, a segmentation that is
 * not 3D or not of unsigned 8-bit voxels, no vessel tree data or no tree at
 * time step 0. An unknown mode only warns and leaves the output as it was. */
class VascularSupplyAreasCalculator : public ImageToImageFilter
{
public:
  vemoClassMacro(VascularSupplyAreasCalculator, ImageToImageFilter);
  vemoNewMacro(Self);

  enum CalculationMode : std::int32_t
  {
    OnlyDefinedPortaBySegment = 0,
    PortaBySegment = 1,
    OnlyDefinedHepaBySegment = 2,
    HepaBySegment = 3,
    EntireTreeBySegment = 4,
    EntireTreeByType = 5,
    ResectionStatusPorta = 6,
    ResectionStatusPortaFlagged = 7,
    ResectionStatusHepa = 8,
    ResectionStatusHepaFlagged = 9
  };

  virtual void
  SetCalculationMode(CalculationMode mode);
  virtual CalculationMode
  GetCalculationMode() const;

  void
  SetInput(const Image * image);
  void
  SetInput(unsigned int index, const Image * image);

  void
  SetOrganSegmentation(const Image * segmentation);
  /** Input 0, null when it is missing or no image. */
  const Image *
  GetOrganSegmentation() const;
  void
  SetVesselTree(const VesselTreeData * tree);
  /** Input 1, null when it is missing or no vessel tree data. */
  const VesselTreeData *
  GetVesselTree() const;

  /** Pic code of the output voxels (unsigned integer) and their bits. */
  int
  GetOutputType() const
  {
    return 4;
  }
  int
  GetOutputBpe() const
  {
    return 8;
  }

protected:
  VascularSupplyAreasCalculator();
  ~VascularSupplyAreasCalculator() override = default;

  void
  GenerateOutputInformation() override;
  void
  GenerateData() override;

private:
  std::int32_t m_CalculationMode = OnlyDefinedPortaBySegment;
};
} // namespace vemo

#endif

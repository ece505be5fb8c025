/*
 * Converts the phantom's plain data into framework objects: ToImage wraps one 0/1 mask as a 3D
 * unsigned char image with the volume's origin and spacing, and ToVesselTree rebuilds a linked
 * vessel tree from a preorder list of vessels. The tree conversion depends on that preorder: a map
 * from vessel id to its node lets each child find its parent's node as soon as it is read. A
 * vessel whose parent has not appeared yet, or a second root, raises std::invalid_argument.
 */
#include "vemoPhantomData.h"

#include <map>
#include <stdexcept>

namespace vemo
{
Image::Pointer
PhantomData::ToImage(const PhantomVolume & volume, const std::vector<std::uint8_t> & mask)
{
  // Any mask whose length differs from size[0] * size[1] * size[2] is rejected before an image is
  // built.
  if (mask.size() != volume.VoxelCount())
  {
    throw std::invalid_argument("phantom mask does not match its volume");
  }
  const unsigned int dimensions[3] = { static_cast<unsigned int>(volume.size[0]),
                                       static_cast<unsigned int>(volume.size[1]),
                                       static_cast<unsigned int>(volume.size[2]) };
  auto image = Image::New();
  image->Initialize(PixelType(PixelType::UChar), 3, dimensions);
  image->SetVolume(mask.data());
  Point3D origin;
  Vector3D spacing;
  for (int axis = 0; axis < 3; ++axis)
  {
    origin[axis] = volume.origin[axis];
    spacing[axis] = volume.spacing[axis];
  }
  image->SetOrigin(origin);
  image->SetSpacing(spacing);
  return image;
}

VesselTreeHandle
PhantomData::ToVesselTree(const PhantomTree & tree)
{
  using NodeType = LinkedNode<VesselHandle>;
  // An empty vessel list returns this empty tree; the root vessel replaces it.
  VesselTreeHandle result(new LinkedVesselTree());
  std::map<int, NodeType *> nodeOfId;
  for (const PhantomVessel & source : tree.vessels)
  {
    VesselHandle vessel(new Vessel(source.id));
    for (const PhantomSample & s : source.samples)
    {
      vessel->getElementsList().add(VesselElement{ static_cast<float>(s.x),
                                                   static_cast<float>(s.y),
                                                   static_cast<float>(s.z),
                                                   static_cast<float>(s.diameter),
                                                   0u });
    }
    auto & properties = vessel->getProperties();
    properties.setBloodVesselType(source.bloodVesselType);
    properties.setSegment(source.segment);
    properties.setResectionStatus(source.resectionStatus);
    if (source.parentId < 0)
    {
      // A non-root vessel that comes first throws for lack of a parent, so a non-empty map here
      // means a root was already placed.
      if (!nodeOfId.empty())
      {
        throw std::invalid_argument("phantom tree has more than one root");
      }
      auto * root = new NodeType(vessel, nullptr);
      result = VesselTreeHandle(new LinkedVesselTree(root, false));
      nodeOfId[source.id] = root;
      continue;
    }
    const auto parent = nodeOfId.find(source.parentId);
    if (parent == nodeOfId.end())
    {
      throw std::invalid_argument("phantom vessel comes before its parent");
    }
    // Children are attached in list order, which keeps the tree's child order.
    auto * node = new NodeType(vessel, parent->second);
    parent->second->addChild(node);
    nodeOfId[source.id] = node;
  }
  return result;
}
} // namespace vemo

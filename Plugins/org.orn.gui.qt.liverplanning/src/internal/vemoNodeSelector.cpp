/*
 * Keeps a combo box in step with the data storage. Refresh rebuilds the list from the nodes the
 * filter accepts, then either keeps the user's choice or picks a default through DefaultAmong.
 * m_UserChoice and m_Refreshing work together so that only changes not caused by Refresh count as
 * the user's. Index 0 is always "(none)" and index i maps to m_Nodes[i - 1].
 */
#include "vemoNodeSelector.h"

#include <algorithm>

#include <QSignalBlocker>

#include "vemoImage.h"
#include "vemoPointSet.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
NodeSelector::NodeSelector(Filter filter, std::vector<Filter> defaultTiers, QWidget * parent)
  : QComboBox(parent)
  , m_Filter(std::move(filter))
  , m_DefaultTiers(std::move(defaultTiers))
{
  this->addItem(tr("(none)"));
  // activated also fires when the user picks the entry already shown, which currentIndexChanged
  // does not report, so picking the default again still makes it the user's choice.
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &NodeSelector::ChoiceChanged);
  connect(this, qOverload<int>(&QComboBox::activated), this, &NodeSelector::ChoiceChanged);
}

void
NodeSelector::ChoiceChanged(int)
{
  // Any change of the shown entry but the box's own is the user's choice.
  if (!m_Refreshing)
  {
    m_UserChoice = true;
  }
}

DataNode *
NodeSelector::DefaultAmong(const std::vector<DataNode::Pointer> & nodes) const
{
  for (const auto & tier : m_DefaultTiers)
  {
    // Tiers form the outer loop and each tier is scanned newest first. With tiers {margin role,
    // any} and storage [A(margin), B, C], the default is A, not the newer C.
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
    {
      bool helper = false;
      (*node)->GetBoolProperty("helper object", helper);
      // Nodes flagged as helper objects are never defaults.
      if (!helper && tier(*node))
      {
        return *node;
      }
    }
  }
  return nullptr;
}

void
NodeSelector::Refresh(const DataStorage * storage)
{
  // Read before m_Nodes is replaced; the Pointer keeps the node alive while it is compared.
  const DataNode::Pointer chosen = this->GetSelectedNode();
  std::vector<DataNode::Pointer> nodes;
  if (storage != nullptr)
  {
    const auto all = storage->GetAll();
    for (const auto & node : *all)
    {
      if (node && m_Filter(node))
      {
        nodes.push_back(node);
      }
    }
  }
  // The choice is kept only if it was the user's and its node is still listed, or if it was
  // "(none)". Otherwise the default is shown and m_UserChoice becomes false.
  const bool keep = m_UserChoice && (chosen.IsNull() || std::find(nodes.begin(), nodes.end(), chosen) != nodes.end());
  m_UserChoice = keep;
  const DataNode * shown = keep ? chosen.GetPointer() : this->DefaultAmong(nodes);
  int index = 0;
  // index stays 0, "(none)", when nothing is to be shown or the node is not found.
  for (std::size_t i = 0; i < nodes.size() && index == 0 && shown != nullptr; ++i)
  {
    if (nodes[i] == shown)
    {
      index = static_cast<int>(i) + 1;
    }
  }
  // Compares nodes, not indexes, so a kept node that moves from entry 2 to entry 3 because another
  // node was added does not count as a change.
  const bool changed = chosen.GetPointer() != (index > 0 ? nodes[index - 1].GetPointer() : nullptr);
  {
    // Blocking signals keeps clear() and addItem() from emitting currentIndexChanged with passing
    // indexes.
    const QSignalBlocker blocker(this);
    m_Refreshing = true;
    this->clear();
    this->addItem(tr("(none)"));
    for (const auto & node : nodes)
    {
      this->addItem(QString::fromStdString(node->GetName()));
    }
    m_Nodes = std::move(nodes);
    this->setCurrentIndex(index);
    m_Refreshing = false;
  }
  if (changed)
  {
    // One signal is sent for a real change. m_Refreshing keeps ChoiceChanged from taking it for
    // the user's choice, while other listeners still learn of the new node.
    m_Refreshing = true;
    Q_EMIT currentIndexChanged(index);
    m_Refreshing = false;
  }
}

DataNode *
NodeSelector::GetSelectedNode() const
{
  const int index = this->currentIndex();
  // index <= 0 covers "(none)" and -1 for an empty box.
  if (index <= 0 || static_cast<std::size_t>(index) > m_Nodes.size())
  {
    return nullptr;
  }
  return m_Nodes[index - 1];
}

bool
NodeSelector::SetSelectedNode(const DataNode * node)
{
  for (std::size_t i = 0; i < m_Nodes.size(); ++i)
  {
    if (m_Nodes[i] == node)
    {
      this->setCurrentIndex(static_cast<int>(i) + 1);
      // A node chosen here counts as the user's, so later Refresh calls keep it.
      m_UserChoice = true;
      return true;
    }
  }
  // A node that is not listed, null included, changes nothing, since Refresh lists no null nodes.
  return false;
}

bool
NodeSelector::IsImage(const DataNode * node)
{
  const auto * image = dynamic_cast<const Image *>(node->GetData());
  // Only three-dimensional images pass.
  return image != nullptr && image->GetDimension() == 3;
}

bool
NodeSelector::IsVesselTree(const DataNode * node)
{
  return dynamic_cast<const VesselTreeData *>(node->GetData()) != nullptr;
}

bool
NodeSelector::IsProposal(const DataNode * node)
{
  // A proposal is any node that carries a "ResectionProposalDescriptor" property, whatever its
  // data.
  return node->GetProperty("ResectionProposalDescriptor") != nullptr;
}

bool
NodeSelector::IsPointSet(const DataNode * node)
{
  return dynamic_cast<const PointSet *>(node->GetData()) != nullptr;
}

NodeSelector::Filter
NodeSelector::HasRole(PlanningRoles::Role role)
{
  return [role](const DataNode * node) { return PlanningRoles::Of(node) == role; };
}

bool
NodeSelector::IsNamedAfterPortalVein(const DataNode * node)
{
  // A case-insensitive substring test: "Portal Vein" and "portalvein_2" both match.
  return QString::fromStdString(node->GetName()).contains("portal", Qt::CaseInsensitive);
}

bool
NodeSelector::AnyNode(const DataNode *)
{
  return true;
}
} // namespace vemo

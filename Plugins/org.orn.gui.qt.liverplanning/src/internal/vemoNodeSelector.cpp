#include "vemoNodeSelector.h"

#include <QSignalBlocker>

#include "vemoImage.h"
#include "vemoPointSet.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
NodeSelector::NodeSelector(Filter filter, const QString & preferredWord, QWidget * parent)
  : QComboBox(parent)
  , m_Filter(std::move(filter))
  , m_PreferredWord(preferredWord)
{
  this->addItem(tr("(none)"));
}

void
NodeSelector::Refresh(const DataStorage * storage)
{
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
  int index = 0;
  for (std::size_t i = 0; i < nodes.size() && index == 0; ++i)
  {
    if (nodes[i] == chosen)
    {
      index = static_cast<int>(i) + 1;
    }
  }
  for (std::size_t i = 0; i < nodes.size() && index == 0 && !m_PreferredWord.isEmpty(); ++i)
  {
    if (QString::fromStdString(nodes[i]->GetName()).contains(m_PreferredWord, Qt::CaseInsensitive))
    {
      index = static_cast<int>(i) + 1;
    }
  }
  if (index == 0 && !nodes.empty())
  {
    index = 1;
  }
  const bool changed = chosen.GetPointer() != (index > 0 ? nodes[index - 1].GetPointer() : nullptr);
  {
    const QSignalBlocker blocker(this);
    this->clear();
    this->addItem(tr("(none)"));
    for (const auto & node : nodes)
    {
      this->addItem(QString::fromStdString(node->GetName()));
    }
    m_Nodes = std::move(nodes);
    this->setCurrentIndex(index);
  }
  if (changed)
  {
    Q_EMIT currentIndexChanged(index);
  }
}

DataNode *
NodeSelector::GetSelectedNode() const
{
  const int index = this->currentIndex();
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
      return true;
    }
  }
  return false;
}

bool
NodeSelector::IsImage(const DataNode * node)
{
  const auto * image = dynamic_cast<const Image *>(node->GetData());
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
  return node->GetProperty("ResectionProposalDescriptor") != nullptr;
}

bool
NodeSelector::IsPointSet(const DataNode * node)
{
  return dynamic_cast<const PointSet *>(node->GetData()) != nullptr;
}
} // namespace vemo

/*
 * Mirrors the planning pages' field values into properties of one marked data node, and puts them
 * back when a scene brings such a node. The constructor connects the node selectors, the listed
 * spin boxes and combos, the proposal name edit and the flip check to Record. Record writes each
 * value under "choice " plus the field's object name, and Node creates the node on the first
 * write. StorageChanged spots a marked node that is not its own and defers Apply to the next
 * event-loop pass. Apply adopts that node, removes the previous one, and sets each field while
 * m_Applying stops Record from writing back.
 */
#include "QvemoPlanningChoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "vemoNodeSelector.h"

namespace
{
// Used both as the node's name and as the bool property that marks it.
const char * const Marker = "planning choices";

std::string
KeyOf(const QObject * field)
{
  // For example, the margin spin box is kept under "choice marginSpin".
  return "choice " + field->objectName().toStdString();
}

/** The plain fields kept besides the node selectors. */
const char * const Spins[] = { "bodyWeightSpin", "minimumRemnantSpin", "minimumRatioSpin", "marginSpin" };
// Combos are kept by item data, not text, both when recorded and when applied.
const char * const Combos[] = { "supplyModeCombo", "generatorCombo" };

bool
IsChoicesNode(const vemo::DataNode * node)
{
  // A node counts only when the property can be read and is true; if it cannot be read, marked
  // stays false.
  bool marked = false;
  return node != nullptr && node->GetBoolProperty(Marker, marked) && marked;
}
} // namespace

QvemoPlanningChoices::QvemoPlanningChoices(QWidget * pages, QObject * parent)
  : QObject(parent)
  , m_Pages(pages)
{
  // Only widgets present at construction are connected; a name missing from the pages is skipped.
  for (auto * selector : pages->findChildren<vemo::NodeSelector *>())
  {
    connect(
      selector, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, selector]() { this->Record(selector); });
    // A choice of the entry already shown is a choice too.
    connect(selector, qOverload<int>(&QComboBox::activated), this, [this, selector]() { this->Record(selector); });
  }
  for (const char * name : Spins)
  {
    if (auto * spin = pages->findChild<QDoubleSpinBox *>(name))
    {
      connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, spin]() { this->Record(spin); });
    }
  }
  for (const char * name : Combos)
  {
    if (auto * combo = pages->findChild<QComboBox *>(name))
    {
      connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo]() { this->Record(combo); });
    }
  }
  if (auto * edit = pages->findChild<QLineEdit *>("proposalNameEdit"))
  {
    connect(edit, &QLineEdit::textChanged, this, [this, edit]() { this->Record(edit); });
  }
  if (auto * flip = pages->findChild<QCheckBox *>("flipCheck"))
  {
    connect(flip, &QCheckBox::toggled, this, [this, flip]() { this->Record(flip); });
  }
}

void
QvemoPlanningChoices::SetDataStorage(vemo::DataStorage * storage)
{
  // Both pointers belong to the old storage; the scan right after picks up a choices node the new
  // storage already holds.
  m_Storage = storage;
  m_Node = nullptr;
  m_Arrived = nullptr;
  this->StorageChanged();
}

void
QvemoPlanningChoices::StorageChanged()
{
  if (!m_Storage)
  {
    return;
  }
  // A node that left the storage is forgotten, so the next Record creates and adds a fresh one.
  if (m_Node && !m_Storage->Exists(m_Node))
  {
    m_Node = nullptr;
  }
  const auto all = m_Storage->GetAll();
  for (const auto & node : *all)
  {
    // Skipping the own node and the one already scheduled keeps repeated storage changes during a
    // load from scheduling it again.
    if (IsChoicesNode(node) && node != m_Node && node != m_Arrived)
    {
      // A scene brought its choices: put into the fields once it is loaded whole.
      // (Scenes saved before the node was hidden from the Data Manager bring it listed.)
      node->SetBoolProperty("hidden object", true);
      m_Arrived = node;
      // With this object as context, the call is dropped if the object is destroyed first.
      QTimer::singleShot(0,
                         this,
                         [this]()
                         {
                           // The smart pointer keeps the node alive through Apply; the storage
                           // check covers a scene closed before this pass.
                           vemo::DataNode::Pointer arrived = m_Arrived;
                           m_Arrived = nullptr;
                           if (arrived && m_Storage && m_Storage->Exists(arrived))
                           {
                             this->Apply(arrived);
                           }
                         });
    }
  }
}

vemo::DataNode *
QvemoPlanningChoices::Node()
{
  // Without storage no node is made and null is returned, so Record keeps nothing.
  if (!m_Node && m_Storage)
  {
    auto node = vemo::DataNode::New();
    node->SetName(Marker);
    node->SetBoolProperty(Marker, true);
    // Saved with the plan, but not listed in the Data Manager.
    node->SetBoolProperty("hidden object", true);
    node->SetVisibility(false);
    // Set before Add so that a StorageChanged caused by the add sees the node as its own and
    // schedules no Apply.
    m_Node = node;
    m_Storage->Add(node);
  }
  return m_Node;
}

void
QvemoPlanningChoices::Record(QObject * field)
{
  // Setting fields in Apply emits their signals; this flag drops those, so values are not written
  // back.
  if (m_Applying || !m_Storage)
  {
    return;
  }
  const std::string key = KeyOf(field);
  if (auto * selector = qobject_cast<vemo::NodeSelector *>(field))
  {
    if (!selector->IsUserChoice())
    {
      // The default is shown: nothing to keep (the default is chosen again on opening).
      if (m_Node)
      {
        // A deletion never creates the node.
        m_Node->GetPropertyList()->DeleteProperty(key);
      }
      return;
    }
    const vemo::DataNode * chosen = selector->GetSelectedNode();
    if (auto * node = this->Node())
    {
      // The name is kept, and Apply looks it up by name. An empty string stands for no node and
      // becomes index 0 on applying.
      node->SetStringProperty(key, chosen ? chosen->GetName() : std::string());
    }
    return;
  }
  auto * node = this->Node();
  if (node == nullptr)
  {
    return;
  }
  if (auto * spin = qobject_cast<QDoubleSpinBox *>(field))
  {
    node->SetDoubleProperty(key, spin->value());
  }
  else if (auto * combo = qobject_cast<QComboBox *>(field))
  {
    // Apply finds the index again by comparing this same data.
    node->SetStringProperty(key, combo->currentData().toString().toStdString());
  }
  else if (auto * edit = qobject_cast<QLineEdit *>(field))
  {
    node->SetStringProperty(key, edit->text().toStdString());
  }
  else if (auto * check = qobject_cast<QCheckBox *>(field))
  {
    node->SetBoolProperty(key, check->isChecked());
  }
}

void
QvemoPlanningChoices::Apply(vemo::DataNode * node)
{
  if (!m_Pages || node == nullptr)
  {
    return;
  }
  // Keeps one choices node in the storage; applying the own node removes nothing.
  if (m_Node && m_Node != node && m_Storage && m_Storage->Exists(m_Node))
  {
    m_Storage->Remove(m_Node);
  }
  m_Node = node;
  // The fields' own reactions (volumetry, flip on the plane) follow; the
  // node is not written back while its values are put in.
  m_Applying = true;
  // A missing key leaves the field as it is; QDoubleSpinBox clamps a stored value outside its
  // range.
  for (const char * name : Spins)
  {
    double value = 0.0;
    auto * spin = m_Pages->findChild<QDoubleSpinBox *>(name);
    if (spin != nullptr && node->GetDoubleProperty(KeyOf(spin), value))
    {
      spin->setValue(value);
    }
  }
  for (const char * name : Combos)
  {
    std::string value;
    auto * combo = m_Pages->findChild<QComboBox *>(name);
    if (combo != nullptr && node->GetStringProperty(KeyOf(combo), value))
    {
      // A value matching no item leaves the combo unchanged.
      for (int index = 0; index < combo->count(); ++index)
      {
        if (combo->itemData(index).toString().toStdString() == value)
        {
          combo->setCurrentIndex(index);
          break;
        }
      }
    }
  }
  std::string text;
  if (auto * edit = m_Pages->findChild<QLineEdit *>("proposalNameEdit");
      edit != nullptr && node->GetStringProperty(KeyOf(edit), text))
  {
    edit->setText(QString::fromStdString(text));
  }
  bool flip = false;
  if (auto * check = m_Pages->findChild<QCheckBox *>("flipCheck");
      check != nullptr && node->GetBoolProperty(KeyOf(check), flip))
  {
    check->setChecked(flip);
  }
  for (auto * selector : m_Pages->findChildren<vemo::NodeSelector *>())
  {
    std::string name;
    if (!node->GetStringProperty(KeyOf(selector), name))
    {
      continue;
    }
    if (name.empty())
    {
      selector->setCurrentIndex(0);
      continue;
    }
    // A name none of the listed nodes has leaves the selector unchanged; with equal names the
    // first listed wins.
    for (const auto & listed : selector->GetNodes())
    {
      if (listed->GetName() == name)
      {
        selector->SetSelectedNode(listed);
        break;
      }
    }
  }
  // Cleared only after every field is set: the connections are direct, so each Record has already
  // run with the flag set.
  m_Applying = false;
}

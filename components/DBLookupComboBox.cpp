/*
 * Fills the box from a data set through a data source it owns: changes reported by the source
 * trigger a full rebuild. Each entry carries its key as item data, which is where the current
 * value is read from.
 */
#include "components/DBLookupComboBox.h"

#include "platform/ads/DataSet.h"

namespace velm {

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setMinimumContentsLength(16);
  addItem(QString(), 0);
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetListSource(TDataSet* list, const QString& keyField, const QString& listField) {
  keyField_ = keyField;
  listField_ = listField;
  source_ = std::make_unique<TDataSource>(list);
  connect(source_.get(), &TDataSource::DataSetChanged, this, [this] { RefillList(); });
  connect(source_.get(), &TDataSource::RecordChanged, this, [this] { RefillList(); });
  RefillList();
}

int TDBLookupComboBox::KeyValue() const { return currentData().toInt(); }

void TDBLookupComboBox::SetKeyValue(int key) {
  // Key 0 finds the empty first entry, so passing it clears the choice.
  const int i = findData(key);
  if (i >= 0) setCurrentIndex(i);
}

void TDBLookupComboBox::RefillList() {
  if (refilling_) return;
  refilling_ = true;
  // Read before clear() removes the item data that holds it.
  const int chosen = KeyValue();
  QSignalBlocker block(this);
  clear();
  addItem(QString(), 0);
  TDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (ds && ds->Active()) {
    TField* key = ds->FindField(keyField_);
    TField* text = ds->FindField(listField_);
    if (key && text) {
      for (int r = 0, n = ds->RecordCount(); r < n; ++r) {
        // 0 marks the empty entry, so rows with a key of 0 or less are left out.
        const int k = ds->RowValue(r, key->Index()).toInt();
        if (k > 0) addItem(ds->RowText(r, text->Index()), k);
      }
    }
  }
  const int at = findData(chosen);
  setCurrentIndex(at >= 0 ? at : 0);
  refilling_ = false;
  if (KeyValue() != chosen) emit currentIndexChanged(currentIndex());
}

}  // namespace velm

#pragma once
// A data-aware look-up box: lists one field of a data set's rows and keeps as
// its value the key field of the chosen row. The list follows the data set
// (opened, re-read, filtered, a row posted or deleted) and keeps the chosen
// key while it is still listed. The first entry is empty: no choice, value 0.
#include <QComboBox>

#include <memory>

class TDataSet;
class TDataSource;

namespace velm {

class TDBLookupComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  ~TDBLookupComboBox() override;

  void SetListSource(TDataSet* list, const QString& keyField, const QString& listField);
  // The key of the chosen row; 0 when nothing is chosen.
  int KeyValue() const;
  // Chooses the row with that key (nothing when no row has it).
  void SetKeyValue(int key);
  // Reads the rows again (done by itself when the data set tells of changes).
  void RefillList();

 private:
  std::unique_ptr<TDataSource> source_;
  QString keyField_, listField_;
  bool refilling_ = false;
};

}  // namespace velm

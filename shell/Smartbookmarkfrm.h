#pragma once
// The label/value grid of the first automatic log-in to a site. The caller
// writes one label per row from row 1 on and reads the values back on OK.
// Values of secret rows (passwords) are shown and edited masked.
#include "shell/ShellDialog.h"

#include <QSet>

class QLabel;
class QTableWidget;

namespace velm::shell {

class TfrmSmartBookmark : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmSmartBookmark(QWidget* owner);

  QLabel* ico;  // 16 x 16 site icon
  QLabel* Label1;
  QTableWidget* grid;
  QPushButton* bOk;      // result 1
  QPushButton* bCancel;  // result 2

  // The grid's cells by column and row; row 0 holds the column heads.
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  int RowCount() const;
  void SetRowCount(int rows);
  // A row whose value is a secret. Rows labelled as passwords are secret
  // without being marked.
  void SetSecretRow(int row, bool secret);
  bool IsSecretRow(int row) const;
  // The value of a row as the grid shows it (masked for a secret row).
  QString ShownValue(int row) const;

 private:
  QSet<int> secretRows_;
};

}  // namespace velm::shell
using velm::shell::TfrmSmartBookmark;

namespace velm {
// Whether a field label names a password ("Password", "passwd", "PIN code"…).
bool IsPasswordLabel(const QString& label);
// The text shown for a secret value: one bullet per character.
QString MaskedText(const QString& text);
}  // namespace velm

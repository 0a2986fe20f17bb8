#pragma once
// "X-Ray tool": opens a domain's home page and those of the selected
// sub-domain prefixes; keeps the shared prefix list and its XML files.
#include "pagetools/XRay.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class TdmKestrova;

namespace velm::pagetools {

class TfrmXRay : public QDialog {
  Q_OBJECT
 public:
  TfrmXRay(TdmKestrova& dm, QWidget* owner);

  QListWidget *lbSelected, *grid;
  QLineEdit *eAdd, *eDomain;
  QPushButton *bLeft, *bRight, *bAdd, *bDel, *bLoad, *bSave, *bXRay, *Button1, *bClose;

  void lbAllDblClick();
  void lbSelectedClick();
  void bXRayClick();
  void bAddClick();
  void bDelClick();
  void bSaveClick();
  void bLoadClick();
  // Refills the main list from the table.
  void ReadRows();

  // Replaced by tests: file names (empty = cancelled), messages, opening a page.
  std::function<QString(bool save)> AskFileName;
  std::function<void(const QString& text)> ShowMessage;
  std::function<int(const QString& url)> OpenPage;

 private:
  TdmKestrova& dm_;
  XRayStore store_;
};

}  // namespace velm::pagetools

#pragma once
// "Add favorite": title, address, icon, rank, log-in and sticky-label
// toggles of a new link; and "Link icon", the small editor of a link's icon.
#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velm::favorites {

// The icon as a link keeps it: the top-left 16 x 16 pixels, never scaled.
QImage CroppedIcon(const QImage& image);

class TfrmEditIcon : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmEditIcon(QWidget* owner);
  void SetIcon(const QImage& icon);
  QImage Icon() const { return icon_; }
  // The buttons' work, the file and clipboard parts apart (tests call them).
  bool LoadFile(const QString& fileName);
  bool SaveFile(const QString& fileName) const;
  bool PasteFromClipboard();
  void CopyToClipboard() const;

  QLabel* ico;
  QPushButton *bLoad, *bSave, *bPaste, *bCopy, *bOk, *bCancel;

 private:
  void ShowIcon();
  QImage icon_;
};

class TfrmAddFavorite : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAddFavorite(QWidget* owner);
  void SetIcon(const QImage& icon);
  QImage Icon() const { return icon_; }
  void Button1Click();

  QLineEdit *eTitle, *eURL;
  QLabel *ico, *lFolder;
  QPushButton* Button1;
  QComboBox* cbRank;
  QCheckBox* chbLogin;
  QToolButton* bStickyLabel;
  QPushButton *bAdd, *bCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QImage icon_;
};

}  // namespace velm::favorites

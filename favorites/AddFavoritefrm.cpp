/*
 * Two dialogs that hold a link's icon as a 16 x 16 image: one takes a new link's details, the
 * other edits just the icon. Every image, whether set by a caller, loaded from a file or pasted,
 * passes through CroppedIcon() before it is kept in icon_, so both dialogs hand out the same size
 * and format. Button1Click() gives the editor a copy of the icon and takes the result back only
 * after Ok. The dialogs store nothing themselves: a caller runs them and then reads the fields and
 * Icon().
 */
#include "favorites/AddFavoritefrm.h"

#include "favorites/FavoritesRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm::favorites {

namespace {
constexpr const char* kBitmapFilter = "Bitmap files (*.bmp)";
}

// Copies pixels one to one, so a 32 x 32 image keeps only its top-left quarter, and a 10 x 10 one
// keeps its size with transparent space to the right and below. A null image draws nothing and
// gives a fully transparent icon, which is itself not null.
QImage CroppedIcon(const QImage& image) {
  QImage out(16, 16, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(QPoint(0, 0), image, QRect(0, 0, 16, 16));
  return out;
}

TfrmEditIcon::TfrmEditIcon(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Link icon"));
  auto* column = new QVBoxLayout(this);
  ico = new QLabel(this);
  // 66 less the 1-pixel border on both sides leaves 64, so each of the 16 icon pixels is shown as
  // a 4 x 4 block.
  ico->setFixedSize(66, 66);
  ico->setStyleSheet(QStringLiteral("border: 1px solid black"));
  ico->setScaledContents(true);
  column->addWidget(ico, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  bLoad = new QPushButton(QStringLiteral("Load"), this);
  bSave = new QPushButton(QStringLiteral("Save"), this);
  bPaste = new QPushButton(QStringLiteral("Paste"), this);
  bCopy = new QPushButton(QStringLiteral("Copy"), this);
  for (QPushButton* b : {bLoad, bSave, bPaste, bCopy}) row->addWidget(b);
  column->addLayout(row);
  auto* end = new QHBoxLayout;
  bOk = new QPushButton(QStringLiteral("Ok"), this);
  bCancel = new QPushButton(QStringLiteral("Close"), this);
  end->addStretch(1);
  end->addWidget(bOk);
  end->addWidget(bCancel);
  column->addLayout(end);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(bLoad, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(kBitmapFilter));
    if (!f.isEmpty()) LoadFile(f);
  });
  connect(bSave, &QPushButton::clicked, this, [this] {
    QString f = QFileDialog::getSaveFileName(this, QString(), QString(), QString::fromLatin1(kBitmapFilter));
    if (f.isEmpty()) return;
    // A name typed without the ending gets one: "star" becomes "star.bmp", while "star.BMP" stays
    // as it is.
    if (!f.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) f += QStringLiteral(".bmp");
    SaveFile(f);
  });
  connect(bPaste, &QPushButton::clicked, this, [this] {
    if (!PasteFromClipboard()) QApplication::beep();
  });
  connect(bCopy, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
}

void TfrmEditIcon::ShowIcon() { ico->setPixmap(QPixmap::fromImage(icon_)); }

void TfrmEditIcon::SetIcon(const QImage& icon) {
  icon_ = CroppedIcon(icon);
  ShowIcon();
}

// A file that can't be read as an image returns false and leaves the current icon in place.
bool TfrmEditIcon::LoadFile(const QString& fileName) {
  QImage image(fileName);
  if (image.isNull()) return false;
  SetIcon(image);
  return true;
}

bool TfrmEditIcon::SaveFile(const QString& fileName) const { return icon_.save(fileName, "BMP"); }

bool TfrmEditIcon::PasteFromClipboard() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasImage()) return false;
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  // The clipboard can announce an image and still give none that converts to QImage, so the result
  // is tested before it replaces the icon.
  if (image.isNull()) return false;
  SetIcon(image);
  return true;
}

void TfrmEditIcon::CopyToClipboard() const { QApplication::clipboard()->setImage(icon_); }

TfrmAddFavorite::TfrmAddFavorite(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Add favorite"));
  setMinimumSize(400, 150);
  auto* grid = new QGridLayout(this);
  eTitle = new QLineEdit(this);
  eURL = new QLineEdit(this);
  ico = new QLabel(this);
  ico->setFixedSize(18, 18);
  ico->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so eventFilter() watches the label to make it work like Button1.
  ico->installEventFilter(this);
  Button1 = new QPushButton(QStringLiteral("Edit"), this);
  cbRank = new QComboBox(this);
  cbRank->addItems(RankCaptions());
  // Must follow addItems(), which selects the first entry of an empty box. The index then stays -1
  // until a rank is picked.
  cbRank->setCurrentIndex(-1);
  chbLogin = new QCheckBox(QStringLiteral("Login"), this);
  bStickyLabel = new QToolButton(this);
  bStickyLabel->setCheckable(true);
  bStickyLabel->setText(QStringLiteral("StickyLabel"));
  bStickyLabel->setToolTip(QStringLiteral("StickyLabel"));
  lFolder = new QLabel(this);
  bAdd = new QPushButton(QStringLiteral("Ok"), this);
  bAdd->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  grid->addWidget(new QLabel(QStringLiteral("Title"), this), 0, 0);
  grid->addWidget(eTitle, 0, 1, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("URL"), this), 1, 0);
  grid->addWidget(eURL, 1, 1, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("Icon"), this), 2, 0);
  grid->addWidget(ico, 2, 1);
  grid->addWidget(Button1, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Rank"), this), 3, 0);
  grid->addWidget(cbRank, 3, 1, 1, 2);
  grid->addWidget(chbLogin, 3, 3);
  grid->addWidget(bStickyLabel, 3, 4);
  grid->addWidget(new QLabel(QStringLiteral("Into folder:"), this), 4, 0);
  grid->addWidget(lFolder, 4, 1, 1, 4);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(bAdd);
  row->addWidget(bCancel);
  grid->addLayout(row, 5, 0, 1, 5);
  connect(bAdd, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TfrmAddFavorite::SetIcon(const QImage& icon) {
  icon_ = CroppedIcon(icon);
  ico->setPixmap(QPixmap::fromImage(icon_));
}

// exec() blocks until the editor closes, so the editor can live on the stack. Closing it any other
// way than by Ok leaves icon_ as it was.
void TfrmAddFavorite::Button1Click() {
  TfrmEditIcon editor(this);
  editor.SetIcon(icon_);
  if (editor.exec() == QDialog::Accepted) SetIcon(editor.Icon());
}

// Opens the editor on release of any mouse button over the icon and consumes that event;
// everything else takes the dialog's normal path.
bool TfrmAddFavorite::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ico && event->type() == QEvent::MouseButtonRelease) {
    Button1Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velm::favorites

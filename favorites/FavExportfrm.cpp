/*
 * A three-page wizard that writes favourites out as Internet shortcut files: choose the source,
 * choose the destination folder, watch the counts. bNextClick() drives it by page number and runs
 * the export itself, in the window's own thread, when leaving the second page. The folder tree is
 * read from disk one level at a time as nodes open, and each node carries its full path, which
 * becomes the export target. During the export, the progress callback updates the counts and lets
 * the window repaint.
 */
#include "favorites/FavExportfrm.h"

#include "favorites/FavoritesExport.h"
#include "favorites/FavoritesImport.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm::favorites {

namespace {
// Holds a node's full path, since its text is only the folder's own name, except at the root.
constexpr int kPathRole = Qt::UserRole + 1;

// Decides whether a node gets an expand arrow; files don't count. A folder that can't be read
// lists nothing and so looks like one without subfolders.
bool HasSubfolder(const QString& path) {
  return !QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// Tries the shortcut favourites folder, then the documents folder if it exists on disk, and last
// the home folder.
QString DefaultDestination() {
  const QString favorites = ShortcutFavoritesFolder();
  if (!favorites.isEmpty()) return favorites;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(documents).exists() ? documents : QDir::homePath();
}
}  // namespace

// activeFolder is kept and called only when the export starts, so it reports the folder active at
// that moment. It may be empty, and then the whole tree is exported.
TfrmFavoritesExport::TfrmFavoritesExport(TdmKestrova* dm, std::function<int()> activeFolder, QWidget* owner)
    : QDialog(owner), dm_(dm), activeFolder_(std::move(activeFolder)) {
  setWindowTitle(QStringLiteral("Favorites Export"));
  auto* column = new QVBoxLayout(this);
  auto* header = new QFrame(this);
  header->setStyleSheet(QStringLiteral("QFrame { background: rgb(255, 204, 51); }"));
  auto* headerColumn = new QVBoxLayout(header);
  l = new QLabel(dm->ProductTitle + QStringLiteral(" Favorites Export Wizard"), header);
  QFont bold = l->font();
  bold.setBold(true);
  l->setFont(bold);
  Label4 = new QLabel(QStringLiteral("Export favorites into Internet shortcut files"), header);
  headerColumn->addWidget(l);
  headerColumn->addWidget(Label4);
  column->addWidget(header);

  nb = new QStackedWidget(this);
  // ie0: the source.
  auto* source = new QGroupBox(QStringLiteral("Source"));
  auto* sourceColumn = new QVBoxLayout(source);
  // The ids are the positions in items: 0 for the whole tree, 1 for the active folder.
  // bNextClick() tests for 1.
  rgSource = new QButtonGroup(this);
  const char* items[] = {"All favorites tree", "Active folder"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(QLatin1String(items[i]), source);
    rgSource->addButton(radio, i);
    sourceColumn->addWidget(radio);
  }
  rgSource->button(1)->setChecked(true);
  // Pages are numbered in the order they are added, and bNextClick() depends on 0 source, 1
  // destination, 2 progress.
  nb->addWidget(source);
  // ie1: the destination.
  auto* destination = new QWidget;
  auto* destinationColumn = new QVBoxLayout(destination);
  destinationColumn->addWidget(new QLabel(QStringLiteral("Destination"), destination));
  tree = new QTreeWidget(destination);
  tree->setHeaderHidden(true);
  destinationColumn->addWidget(tree);
  nb->addWidget(destination);
  // ie2: the progress.
  auto* progress = new QWidget;
  auto* form = new QFormLayout(progress);
  eFolders = new QLineEdit(QStringLiteral("0"), progress);
  eItems = new QLineEdit(QStringLiteral("0"), progress);
  eFolders->setReadOnly(true);
  eItems->setReadOnly(true);
  form->addRow(QStringLiteral("Progress:  Folders"), eFolders);
  form->addRow(QStringLiteral("Items"), eItems);
  nb->addWidget(progress);
  column->addWidget(nb, 1);

  auto* strip = new QFrame(this);
  strip->setFixedHeight(3);
  strip->setStyleSheet(QStringLiteral("background: rgb(255, 204, 51);"));
  column->addWidget(strip);
  auto* row = new QHBoxLayout;
  bNext = new QPushButton(QStringLiteral("&Next"), this);
  bClose = new QPushButton(QStringLiteral("&Close"), this);
  row->addStretch(1);
  row->addWidget(bNext);
  row->addWidget(bClose);
  column->addLayout(row);
  connect(bNext, &QPushButton::clicked, this, [this] { bNextClick(); });
  connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
  // Must be connected before FillDestinationTree() below, which opens the root and counts on this
  // slot to load its subfolders.
  connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { treeExpanding(node); });
  connect(tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
  });

  FavoritesPath = DefaultDestination();
  FillDestinationTree();
  resize(420, 360);
}

void TfrmFavoritesExport::FillDestinationTree() {
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, {QDir::toNativeSeparators(FavoritesPath)});
  root->setData(0, kPathRole, FavoritesPath);
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
  // A placeholder child, so that the root can be expanded; treeExpanding() replaces it with the
  // real folders.
  new QTreeWidgetItem(root, {QString()});
  root->setExpanded(true);
  // Makes the root the target if the user picks no other folder.
  tree->setCurrentItem(root);
}

// Discards the node's children, placeholder or real, and lists the folder again, so reopening a
// node shows folders made since. Pointers to the old child items are no longer valid afterwards.
void TfrmFavoritesExport::treeExpanding(QTreeWidgetItem* node) {
  qDeleteAll(node->takeChildren());
  node->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
  const QString path = node->data(0, kPathRole).toString();
  for (const QString& name : QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    const QString child = QDir(path).filePath(name);
    auto* item = new QTreeWidgetItem(node, {name});
    item->setData(0, kPathRole, child);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    // Only folders with subfolders get a placeholder and so an arrow. With A holding B, and B
    // holding nothing, opening A's parent gives A an arrow, and opening A shows B without one.
    if (HasSubfolder(child)) new QTreeWidgetItem(item, {QStringLiteral(" ")});
  }
}

void TfrmFavoritesExport::bNextClick() {
  const int page = nb->currentIndex();
  if (page == 0) {
    nb->setCurrentIndex(1);
    return;
  }
  // The progress page is the last, so a further call from there does nothing.
  if (page != 1) return;
  nb->setCurrentIndex(2);
  // Both buttons stay off while the export runs, as events are processed in the middle of it.
  bNext->setEnabled(false);
  bClose->setEnabled(false);
  // Lets the progress page paint before the work blocks this thread; user input is held back until
  // later.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  int source = 0;
  // Source 0 stands for the whole tree. A negative answer becomes 0 as well: -1 gives 0, while 12
  // stays 12.
  if (rgSource->checkedId() == 1 && activeFolder_) source = qMax(0, activeFolder_());
  QTreeWidgetItem* chosen = tree->currentItem();
  const QString target = chosen ? chosen->data(0, kPathRole).toString() : FavoritesPath;
  ShortcutExport exporter(dm_->AdsConnection1, {dm_->UserId, dm_->UserAdmin}, dm_->ProductTitle);
  // Captures the local exporter by reference, which holds because the callback belongs to that
  // exporter and ends with it.
  exporter.Progress = [&] {
    eFolders->setText(QString::number(exporter.Folders));
    eItems->setText(QString::number(exporter.Items));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  try {
    exporter.Export(source, target);
  } catch (const std::exception& e) {
    // A failure is logged and shown, then the code goes on below, so the window can still be
    // closed.
    dm_->WriteLog(HandlerLogMessage(__LINE__, kLogTagDmKest, e));
    dm_->UseDialogs().ShowMessage(this, QString::fromLocal8Bit(e.what()));
  }
  // Shows the final counts even if the last change brought no progress call; after a failure they
  // tell how far the export came.
  eFolders->setText(QString::number(exporter.Folders));
  eItems->setText(QString::number(exporter.Items));
  bNext->setEnabled(true);
  // With Next gone, a window exports once, and another export needs a new one.
  bNext->hide();
  bClose->setEnabled(true);
}

}  // namespace velm::favorites

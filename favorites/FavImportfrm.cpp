#include "favorites/FavImportfrm.h"

#include "favorites/FavoritesCipher.h"
#include "favorites/FavoritesFileRows.h"
#include "favorites/FavoritesHtmlFile.h"
#include "favorites/FavoritesImport.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesSaveLoad.h"
#include "platform/ads/AdsQuery.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm::favorites {

namespace {
QFrame* Header(QWidget* parent, QLabel** title, QLabel** subtitle, const QString& product, const char* what,
               const char* line) {
  auto* panel = new QFrame(parent);
  panel->setStyleSheet(QStringLiteral("QFrame { background: rgb(255, 204, 51); }"));
  auto* column = new QVBoxLayout(panel);
  *title = new QLabel(product + QLatin1String(what), panel);
  QFont bold = (*title)->font();
  bold.setBold(true);
  (*title)->setFont(bold);
  *subtitle = new QLabel(QLatin1String(line), panel);
  column->addWidget(*title);
  column->addWidget(*subtitle);
  return panel;
}

// The current user's log-in name as the users table holds it: a session taken
// up without the log-in dialog leaves UserName blank.
QString LoginName(TdmKestrova* dm) {
  TAdsQuery q(dm->AdsConnection1);
  q.AdsStmtSetTablePassword(QStringLiteral("users"), TablePassword(QStringLiteral("users")));
  q.SQL.SetText(QStringLiteral("select USERNAME from users where USERID=:u"));
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(dm->UserId);
  q.Open();
  const QString name = q.IsEmpty() ? dm->UserName : q.Fields(0)->AsString();
  q.Close();
  return name.trimmed();
}
}  // namespace

TfrmFavoritesImport::TfrmFavoritesImport(TdmKestrova* dm, std::function<FavoritesModel*()> tree,
                                         std::function<FavoriteNode*()> selected, QWidget* owner)
    : QDialog(owner), dm_(dm), tree_(std::move(tree)), selected_(std::move(selected)), Home(QDir::homePath()) {
  setWindowTitle(QStringLiteral("Import"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(Header(this, &l, &Label4, dm->ProductTitle, " Favorites Import Wizard",
                           "Import Favorites from other programs"));
  auto* box = new QGroupBox(QStringLiteral("Select application for import from"), this);
  auto* boxColumn = new QVBoxLayout(box);
  rgApp = new QButtonGroup(this);
  const char* items[] = {"Internet shortcut files (.url) of a favorites folder", "A bookmark file (bookmarks.html)"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(QLatin1String(items[i]), box);
    rgApp->addButton(radio, i);
    boxColumn->addWidget(radio);
  }
  column->addWidget(box);
  auto* progress = new QFormLayout;
  eFolders = new QLineEdit(QStringLiteral("0"), this);
  eItems = new QLineEdit(QStringLiteral("0"), this);
  eFolders->setReadOnly(true);
  eItems->setReadOnly(true);
  progress->addRow(QStringLiteral("Progress:  Folders"), eFolders);
  progress->addRow(QStringLiteral("Items"), eItems);
  column->addLayout(progress);
  auto* strip = new QFrame(this);
  strip->setFixedHeight(3);
  strip->setStyleSheet(QStringLiteral("background: rgb(255, 204, 51);"));
  column->addWidget(strip);
  auto* row = new QHBoxLayout;
  bImport = new QPushButton(QStringLiteral("Import"), this);
  bClose = new QPushButton(QStringLiteral("Close"), this);
  row->addStretch(1);
  row->addWidget(bImport);
  row->addWidget(bClose);
  column->addLayout(row);
  connect(bImport, &QPushButton::clicked, this, [this] { bImportClick(); });
  connect(bClose, &QPushButton::clicked, this, &QDialog::reject);

  AskShortcutFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(isVisible() ? this : parentWidget(), QString::fromLatin1(kMsgSelectShortcutFolder), start);
  };
  AskBookmarkFile = [this](const QString& start) {
    return QFileDialog::getOpenFileName(isVisible() ? this : parentWidget(), QString::fromLatin1(kMsgSelectBookmarkFile), start,
                                        QStringLiteral("Netscape Bookmark file (*.htm *.html);;All files (*)"));
  };
  Message = [this](const QString& text) { dm_->UseDialogs().ShowMessage(isVisible() ? this : nullptr, text); };
}

void TfrmFavoritesImport::SetBusy(bool busy) {
  bImport->setEnabled(!busy);
  bClose->setEnabled(!busy);
}

void TfrmFavoritesImport::ShowCounts(int folders, int items) {
  eFolders->setText(QString::number(folders));
  eItems->setText(QString::number(items));
}

void TfrmFavoritesImport::bImportClick() {
  // Nothing chosen: nothing is imported.
  if (rgApp->checkedId() < 0) {
    Message(QString::fromLatin1(kMsgChooseSource));
    return;
  }
  if (rgApp->checkedId() == 0) bIEClick();
  else bNNClick();
}

void TfrmFavoritesImport::Run(const QString& rootTitle, const std::vector<FavoriteFileItem>& items) {
  FavoritesModel* tree = tree_ ? tree_() : nullptr;
  FavoriteNode* target = nullptr;
  if (tree) {
    target = selected_ ? selected_() : nullptr;
    if (!target) target = tree->Root();
    if (target && !target->IsFolder() && target->Parent) target = target->Parent;
  }
  const int parent = target && target->Parent ? target->Data : 0;
  FavoritesLoadRules rules;
  rules.user = {dm_->UserId, dm_->UserAdmin};
  rules.now = dm_->Now();
  rules.created = rules.now;
  FavoriteRowsWriter writer(dm_->AdsConnection1, rules);
  ShowCounts(0, 0);
  QElapsedTimer painted;
  painted.start();
  writer.Progress = [&](int) {
    if (painted.elapsed() < 100) return;
    painted.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // The root folder and everything in it: all written or none.
  const int written = writer.Write(parent, items, rootTitle);
  // The counters say what was stored, not what the source held.
  ShowCounts(writer.WrittenFolders(), writer.WrittenLinks());
  if (!writer.FitNotice().isEmpty()) Message(writer.FitNotice());
  if (tree && target && writer.NewFolder() && !FavoritesModel::NeedsFill(target)) {
    int at = 0;
    while (at < int(target->Children.size()) && target->Children[size_t(at)]->IsFolder()) ++at;
    tree->AddNode(target, tree->MakeNode(writer.NewFolder(), rootTitle, true, dm_->UserId, int(fpPrivate), written > 0), at);
  }
  ImportDone = true;
}

void TfrmFavoritesImport::bIEClick() {
  ImportDone = false;
  SetBusy(true);
  try {
    QString folder = ShortcutFavoritesFolder();
    if (folder.isEmpty()) folder = AskShortcutFolder(Home);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      if (!folder.isEmpty()) Message(QString::fromLatin1(kMsgCantReadIE));
    } else {
      Run(ImportRootTitle(kImportedFromIE, dm_->UserFirst, dm_->UserLast, LoginName(dm_)), ReadShortcutFolder(folder));
    }
  } catch (const std::exception& e) {
    dm_->WriteLog(HandlerLogMessage(__LINE__, kLogTagFrmFavImport, e));
    Message(QString::fromLatin1(kMsgCantReadIE) + QStringLiteral("\n") + QString::fromLocal8Bit(e.what()));
  }
  SetBusy(false);
}

void TfrmFavoritesImport::bNNClick() {
  ImportDone = false;
  SetBusy(true);
  try {
    // A profile's bookmark file is often stale: the newest one is offered, not taken.
    const QStringList found = FindBookmarkFiles(Home);
    QString file = AskBookmarkFile(found.isEmpty() ? BookmarkStartFolder(Home) : found.first());
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
      Message(QString::fromLatin1(kMsgFileNotExist));
      file.clear();
    }
    if (!file.isEmpty()) {
      FavoritesFiles files;
      files.key = dm_->fav_cipher_key;
      TdmKestrova* dm = dm_;
      files.now = [dm] { return dm->Now(); };
      BookmarkReadOptions options;
      options.headingsAsFolders = true;
      options.asBookmarkFile = true;
      const ParsedFavoritesFile parsed = files.Parse(file, options);
      if (!parsed.ok()) Message(parsed.error);
      else Run(ImportRootTitle(kImportedFromNN, dm_->UserFirst, dm_->UserLast, LoginName(dm_)), parsed.items);
    }
  } catch (const std::exception& e) {
    dm_->WriteLog(HandlerLogMessage(__LINE__, kLogTagFrmFavImport, e));
    Message(QString::fromLocal8Bit(e.what()));
  }
  SetBusy(false);
}

}  // namespace velm::favorites

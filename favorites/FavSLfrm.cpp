#include "favorites/FavSLfrm.h"

#include "components/WindowPlacement.h"
#include "favorites/FavoritesModel.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::favorites {

TfrmFavoritesSaveLoad::TfrmFavoritesSaveLoad(QWidget* centreOn)
    : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Favorites export/import"));
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px dotted gray; }"));
  Status = new QLabel(QStringLiteral("Please wait"), panel);
  QFont bold = Status->font();
  bold.setBold(true);
  Status->setFont(bold);
  Status->setStyleSheet(QStringLiteral("border: none;"));
  Status->setMinimumWidth(260);
  (new QVBoxLayout(panel))->addWidget(Status);
  (new QVBoxLayout(this))->addWidget(panel);
  adjustSize();
  velm::CentreOver(this, centreOn);
}

void TfrmFavoritesSaveLoad::ShowCount(const char* prefix, int n) {
  Status->setText(QLatin1String(prefix) + QString::number(n) + QLatin1String(kMsgLinks));
  if (shown_.isValid() && shown_.elapsed() < 100) return;
  shown_.start();
  // Painting only: a second command must not start while the tables are written.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TfrmFavLoadDialog::TfrmFavLoadDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Favorites import"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(QStringLiteral("Please specify new folder name"), this));
  e = new QLineEdit(this);
  column->addWidget(e);
  chb = new QCheckBox(QStringLiteral("Load Favorites into root"), this);
  column->addWidget(chb);
  auto* row = new QHBoxLayout;
  bOk = new QPushButton(QStringLiteral("&Import"), this);
  bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  bOk->setDefault(true);
  row->addStretch(1);
  row->addWidget(bOk);
  row->addWidget(bCancel);
  column->addLayout(row);
  connect(chb, &QCheckBox::toggled, this, [this] { chbClick(); });
  connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  Message = [this](const QString& text) { dmKestrova ? dmKestrova->UseDialogs().ShowMessage(this, text) : void(); };
  velm::CentreOver(this, owner);
}

void TfrmFavLoadDialog::chbClick() { e->setEnabled(!chb->isChecked()); }

void TfrmFavLoadDialog::bOkClick() {
  e->setText(e->text().trimmed());
  if (!chb->isChecked() && e->text().isEmpty()) {
    if (Message) Message(QString::fromLatin1(kMsgFolderOrRoot));
    return;
  }
  accept();
}

// ---- The commands ------------------------------------------------------------------

namespace {
const QString kFilter = QStringLiteral("XML file(*.xml);;HTML file(*.htm *.html);;All files(*)");
}

FavoritesSaveLoadCommands::FavoritesSaveLoadCommands(TdmKestrova* dm, std::function<FavoritesModel*()> tree,
                                                     std::function<FavoriteNode*()> selected,
                                                     std::function<QWidget*()> window)
    : dm_(dm), tree_(std::move(tree)), selected_(std::move(selected)), window_(std::move(window)) {
  AskSaveFile = [this](const QString& proposed, FavoritesFileType* type) {
    QFileDialog dialog(window_(), QStringLiteral("Save favorites"), proposed, kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    // The extension follows the type, as the user changes it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      dialog.setDefaultSuffix(filter.startsWith(QLatin1String("HTML")) ? QStringLiteral("html") : QStringLiteral("xml"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    // A name typed with its extension says the type; otherwise the chosen filter does.
    const QString file = dialog.selectedFiles().first();
    const bool html = file.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
                      file.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                      (!IsXmlFileName(file) && dialog.selectedNameFilter().startsWith(QLatin1String("HTML")));
    *type = html ? FavoritesFileType::Html : FavoritesFileType::Xml;
    return file;
  };
  AskOpenFile = [this] {
    QFileDialog dialog(window_(), QStringLiteral("Load favorites"), QStringLiteral("Bookmarks"), kFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("html"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  };
  AskFolder = [this](const QString& proposal, QString* folder) {
    TfrmFavLoadDialog dialog(window_());
    dialog.e->setText(proposal);
    if (dialog.exec() != QDialog::Accepted) return false;
    *folder = dialog.chb->isChecked() ? QString() : dialog.e->text();
    return true;
  };
  Message = [this](const QString& text) { dm_->UseDialogs().ShowMessage(window_(), text); };
}

FavoritesFiles FavoritesSaveLoadCommands::Files() const {
  FavoritesFiles f;
  f.conn = dm_->AdsConnection1;
  TdmKestrova* dm = dm_;
  f.user = [dm] { return FavoriteUser{dm->UserId, dm->UserAdmin}; };
  f.key = dm_->fav_cipher_key;
  f.savePasswords = dm_->fav_save_pass;
  f.now = [dm] { return dm->Now(); };
  return f;
}

void FavoritesSaveLoadCommands::SaveFavoritesToFile(int dbid, const QString& caption) {
  FavoritesFileType type = FavoritesFileType::Xml;
  const QString path = AskSaveFile(ProposedSaveName(caption), &type);
  if (path.isEmpty()) return;
  TfrmFavoritesSaveLoad progress(window_());
  progress.show();
  FavoritesFiles files = Files();
  files.progress = [&progress](int n) { progress.ShowCount(kMsgSavingFavorites, n); };
  QString error;
  bool saved = false;
  try {
    saved = files.Save(dbid, type, path, &error);
  } catch (const std::exception& e) {
    dm_->WriteLog(HandlerLogMessage(__LINE__, kLogTagFrmFavSL, e));
    error = QString::fromLocal8Bit(e.what());
  }
  progress.hide();
  if (!saved) Message(error);
}

bool FavoritesSaveLoadCommands::LoadFavoritesFromFile(bool silent, const QString& fileName) {
  if (silent && fileName.isEmpty()) return false;
  const QString path = silent ? fileName : AskOpenFile();
  if (path.isEmpty()) return false;
  FavoritesFiles files = Files();
  // The whole file is read before anything is stored: a refused file leaves nothing behind.
  const ParsedFavoritesFile parsed = files.Parse(path);
  for (const QString& problem : parsed.problems) dm_->WriteLog(QStringLiteral("%1: frmFavSL:: %2").arg(__LINE__).arg(problem));
  if (!parsed.ok()) {
    if (!(silent && parsed.missing)) Message(parsed.error);
    return false;
  }
  FavoritesModel* tree = silent ? nullptr : tree_();
  FavoriteNode* target = nullptr;
  if (tree) {
    target = selected_();
    if (!target) target = tree->Root();
    if (target && !target->IsFolder() && target->Parent) target = target->Parent;
  }
  QString folder;
  if (!silent) {
    const QString proposal = ProposedFolderName(path, target ? target->Text : QString(),
                                                QLocale().toString(dm_->Now().date(), QLocale::ShortFormat));
    if (!AskFolder(proposal, &folder)) return false;
  }
  const int parent = target && target->Parent ? target->Data : 0;
  TfrmFavoritesSaveLoad progress(window_());
  progress.show();
  progress.ShowCount(kMsgLoadingFavorites, 0);
  files.progress = [&progress](int n) { progress.ShowCount(kMsgLoadingFavorites, n); };
  int newFolder = 0, stored = 0;
  QString notice;
  try {
    stored = files.Store(parent, folder, parsed, &newFolder, &notice);
  } catch (const std::exception& e) {
    dm_->WriteLog(HandlerLogMessage(__LINE__, kLogTagFrmFavSL, e));
    progress.hide();
    Message(QString::fromLocal8Bit(e.what()));
    return false;
  }
  progress.hide();
  if (tree && target && !FavoritesModel::NeedsFill(target)) {
    if (newFolder) {
      int at = 0;
      while (at < int(target->Children.size()) && target->Children[size_t(at)]->IsFolder()) ++at;
      tree->AddNode(target, tree->MakeNode(newFolder, folder, true, dm_->UserId, int(fpPrivate), stored > 0), at);
    } else {
      tree->FillFavoritesLevel(target);
    }
  }
  if (!notice.isEmpty()) Message(notice);
  return true;
}

}  // namespace velm::favorites

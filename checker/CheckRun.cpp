#include "checker/CheckRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "checker/FavoriteOrphans.h"
#include "checker/Schema.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsSettings.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/TableFile.h"
#include "platform/ads/TableSalvage.h"
#include "checker/TableAccess.h"

#include <algorithm>
#include <unordered_set>

namespace velm {

namespace {
const char* const kStepCaptions[] = {
    "Folders and files checking", "Connection to database", "Database tables checking",
    "Database indexes checking",  "Database cleaning",      "Database tables packing"};
const QString kRecreateCaption = QStringLiteral("Recreating missing tables");
const QString kRemakeCaption = QStringLiteral("Recreating damaged tables");
}  // namespace

// The engine objects of a run: settings, connection, table and query.
struct CheckRun::Engine {
  Engine() : tbl(&conn), q(&conn) {
    settings.SetDateFormat(QStringLiteral("MM/DD/YY"));
    settings.SetNumDecimals(2);
    settings.UseDelphiDateFormat = true;
    settings.ShowDeleted = true;
    settings.AdsServerTypes = stADS_LOCAL;
    settings.NumCachedTables = 0;
    settings.NumCachedCursors = 25;
    conn.Name = QStringLiteral("conn");
    conn.AdsServerTypes = stADS_LOCAL;
    tbl.Name = QStringLiteral("tbl");
    q.Name = QStringLiteral("q");
  }
  TAdsSettings settings;
  TAdsConnection conn;
  TAdsTable tbl;
  TAdsQuery q;
};

// The program's users share the data folder through its group (see the
// README): it is made 0770 whatever the umask; an existing folder keeps its mode.
bool MakeSharedFolder(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  return ::mkdir(name.constData(), kDataFolderMode) == 0 && ::chmod(name.constData(), kDataFolderMode) == 0;
}

bool AutoStartRequested(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1) == QStringLiteral("-auto");
}

bool PrepareRequested(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1) == QStringLiteral("-prepare");
}

QString DefaultAdminPasswordDigest() {
  return QString::fromLatin1(QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5).toHex());
}

CheckRun::CheckRun(QString programFolder) : programFolder_(std::move(programFolder)) {
  if (!programFolder_.endsWith(u'/')) programFolder_ += u'/';
  for (const char* caption : kStepCaptions) nodes_.push_back({QString::fromLatin1(caption), {}});
  now_ = [] { return QDateTime::currentDateTime(); };
}

QString CheckRun::DataFolderPath() const { return programFolder_ + QStringLiteral("data"); }

QString CheckRun::TablePath(const QString& fileName) const {
  return DataFolderPath() + u'/' + fileName;
}

QString CheckRun::SalvageFolderPath() const { return DataFolderPath() + u'/' + QLatin1String(kSalvageFolder); }

namespace {

// "12 row(s) saved, 3 lost[, 1 refused by the new table]" of a salvaged table.
QString SalvageCounts(qint64 saved, qint64 lost, qint64 refused, bool described) {
  if (!described)
    return QStringLiteral("its description of the table no longer reads (the file is cut short or its first pages "
                          "are damaged), so no row can be found in it");
  QString text = QString::number(saved) + QStringLiteral(" row(s) saved, ") +
                 (lost < 0 ? QStringLiteral("an unknown number") : QString::number(lost)) + QStringLiteral(" lost");
  if (refused > 0)
    text += QStringLiteral(", ") + QString::number(refused) + QStringLiteral(" refused by the new table");
  return text;
}

// At most this many critical lines stand in the end question; the error log
// holds them all.
constexpr int kCriticalLinesShown = 8;

QString SequenceLine(const QString& file, const QString& problem) {
  return file + QStringLiteral(": the last row number of the damaged file could not be carried over (") + problem +
         QStringLiteral("), so new rows may be given numbers that rows of other tables still point to.");
}

}  // namespace

QStringList CheckRun::SalvageLines() const {
  QStringList lines;
  for (const SalvagedTable& t : salvaged_) {
    lines << t.file + QStringLiteral(" was damaged: ") + SalvageCounts(t.saved, t.lost, t.refused, t.described) +
                 QStringLiteral(". The damaged file is kept as ") + t.aside + u'.';
    if (!t.sequenceProblem.isEmpty()) lines << SequenceLine(t.file, t.sequenceProblem);
  }
  return lines + replacedLines_;
}

QString CheckRun::EndText() const {
  if (!anyError_) return QStringLiteral("Work completed successfully");
  const QStringList salvage = SalvageLines();
  QString salvaged = salvage.isEmpty() ? QString() : salvage.join(u'\n') + QStringLiteral("\n\n");
  if (!criticalLines_.isEmpty()) {
    // What stopped the run, named here: the error log is only read by who saves it.
    QStringList shown = criticalLines_.mid(0, kCriticalLinesShown);
    if (criticalLines_.size() > kCriticalLinesShown)
      shown
          << QStringLiteral("… and %1 more line(s) in the error log.").arg(criticalLines_.size() - kCriticalLinesShown);
    salvaged += shown.join(u'\n') + QStringLiteral("\n\n");
  }
  return salvaged +
         (criticalError_ ? QStringLiteral("Work completed with critical errors.")
                         : QStringLiteral("Work completed with errors.")) +
         QStringLiteral(" Do you want to save error log?");
}

bool CheckRun::SaveErrorLog(const QString& fileName, QString* error) const {
  QSaveFile file(fileName);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
  for (const QString& line : log_) {
    if (!ok) break;
    ok = file.write((line + u'\n').toUtf8()) >= 0;
  }
  ok = ok && file.commit();
  if (!ok && error) *error = QStringLiteral("Can't write the error log to ") + fileName + QStringLiteral(": ") + file.errorString();
  return ok;
}

void CheckRun::Changed() {
  if (changed_) changed_();
  // Every change of a status falls between two engine operations: a safe point.
  if (stop_ && stop_()) throw RunStopped();
}

void CheckRun::Critical(const QStringList& lines) {
  StepFailed(true);
  for (const QString& line : lines) {
    Error(line);
    criticalLines_ << line;
  }
}

void CheckRun::SetStatus(const QString& status) {
  nodes_[current_].status = status;
  Changed();
}

void CheckRun::SetImage(int image) {
  nodes_[current_].image = image;
  Changed();
}

void CheckRun::SetProgress(int value) {
  progress_ = qBound(0, value, 100);
  Changed();
}

void CheckRun::StepFailed(bool critical) {
  stepError_ = true;
  anyError_ = true;
  if (critical) criticalError_ = true;
}

void CheckRun::StartStep() {
  stepError_ = false;
  current_ = qMin(current_ + 1, static_cast<int>(nodes_.size()) - 1);
  SetImage(kImageRunning);
}

void CheckRun::EndStep(const QString& okText, const QString& errorText) {
  nodes_[current_].status = stepError_ ? errorText : okText;
  nodes_[current_].image = stepError_ ? kImageErrors : kImageDone;
  Changed();
}

void CheckRun::Begin() {
  log_.clear();
  progress_ = 0;
  // The node a previous run inserted goes, so every status of this run lands
  // on its own step.
  std::erase_if(nodes_, [](const CheckNode& node) { return node.inserted; });
  tableSchema_ = TableSchema();
  indexSchema_ = IndexSchema();
  recreate_.clear();
  missing_ = 0;
  damaged_.clear();
  salvaged_.clear();
  replacedLines_.clear();
  criticalLines_.clear();
  newInstall_ = false;
  stepError_ = criticalError_ = anyError_ = false;
  current_ = 0;
  if (engine_) engine_->tbl.SetExclusive(false);  // packing leaves it exclusive
  nodes_[current_].image = kImageRunning;
  Changed();
}

void CheckRun::Run() {
  running_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  Begin();
  StepFolders();
  if (!criticalError_) StepConnection();
  if (!criticalError_) StepTables();
  if (!criticalError_) WriteDefaultAdminRow();
  if (!criticalError_) StepIndexes();
  if (!criticalError_) StepCleaning();
  if (!criticalError_) StepPacking();
  // The last step's bar counts tables before each one, and a critical error
  // skips the steps after it: a run that came to its end shows a whole bar.
  SetProgress(100);
}

void CheckRun::StepFolders() {
  stepError_ = false;
  SetStatus(QStringLiteral("data"));
  const QString data = DataFolderPath();
  if (!QFileInfo(data).isDir() && !MakeSharedFolder(data))
    Critical({u'\'' + programFolder_ + QStringLiteral("data' not found. Failed to recreate...")});
  SetStatus(QStringLiteral("skins"));
  const QString skins = programFolder_ + QStringLiteral("skins");
  if (!QFileInfo(skins).isDir() && !QDir().mkdir(skins)) {
    StepFailed(false);
    Error(u'\'' + programFolder_ + QStringLiteral("skins' not found. Failed to recreate..."));
  }
  EndStep();
}

}  // namespace velm

// ---- steps on the table engine ----------------------------------------------

namespace velm {

namespace {

QString ClassOf(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return QString::fromLatin1(db->ClassName());
  if (dynamic_cast<const EAbort*>(&e)) return QStringLiteral("EAbort");
  return QStringLiteral("Exception");
}

QString MessageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A filter that no row meets, on the table's first field. The open tests,
// index checks and packing need the table open, not its rows: the engine still
// reads through the table's pages to apply the filter, but keeps no row.
QString NoRowsFilter(const QString& tableLine) {
  const SchemaTable table = ParseTableLine(tableLine);
  if (table.fields.empty()) return QString();
  const SchemaField& first = table.fields.front();
  switch (first.code) {
    case 1:
    case 16:
      return first.name + QStringLiteral("='a' and ") + first.name + QStringLiteral("='b'");
    case 5:
      return first.name + QStringLiteral("=true and ") + first.name + QStringLiteral("=false");
    case 2:
    case 3:
    case 6:
    case 14:
      return first.name + QStringLiteral("=0 and ") + first.name + QStringLiteral("=1");
    default:
      return QString();
  }
}

bool Exists(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Renames a file or folder to a name that nothing has yet; false with the
// system's reason when it could not.
bool RenameNew(const QString& from, const QString& to, QString* problem) {
  const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
  int rc = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE);
  if (rc != 0 && errno == EINVAL && !Exists(to)) rc = ::rename(a.constData(), b.constData());  // no such flag there
  if (rc == 0) return true;
  if (problem)
    *problem = from + QStringLiteral(" could not be renamed to ") + to + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

// "<file>.<why>-<time>", a name that nothing has yet: a second run within
// the same second keeps a name of its own.
QString AsideName(const QString& path, const QString& why) {
  const QString stem =
      path + u'.' + why + u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = stem;
  for (int n = 2; Exists(aside) || Exists(aside + QStringLiteral("-wal")); ++n)
    aside = stem + u'-' + QString::number(n);
  return aside;
}

// Renames a table file (or what stands in its place) to `aside` with its
// journal, which holds committed rows of that file and must never meet a new
// table of its name; the journal's shared index goes. False with `problem`
// said when it could not, and then nothing has moved.
bool MoveAsideTo(const QString& path, const QString& aside, QString* problem) {
  if (!RenameNew(path, aside, problem)) return false;
  const QString journal = path + QStringLiteral("-wal");
  QString why2;
  if (Exists(journal) && !RenameNew(journal, aside + QStringLiteral("-wal"), &why2)) {
    QString back;
    if (RenameNew(aside, path, &back))
      *problem = QStringLiteral("its journal ") + journal + QStringLiteral(" could not be moved with it (") + why2 +
                 QStringLiteral("), so the file stays where it is");
    else
      *problem = QStringLiteral("its journal ") + journal + QStringLiteral(" could not be moved with it (") + why2 +
                 QStringLiteral(") and the file could not be put back (") + back +
                 QStringLiteral("): the file is at ") + aside;
    return false;
  }
  QFile::remove(path + QStringLiteral("-shm"));
  return true;
}

// MoveAsideTo a new "<file>.<why>-<time>"; its name, or empty when it did not move.
QString MoveAside(const QString& path, const QString& why, QString* problem) {
  const QString aside = AsideName(path, why);
  return MoveAsideTo(path, aside, problem) ? aside : QString();
}

// The journal or shared index of another file where a table is to be made:
// the engine would take its pages into the new table.
QString ForeignJournalAt(const QString& path) {
  for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (Exists(path + suffix)) return path + suffix;
  return QString();
}

// The salvage folder goes once nothing of a repair is left in it (the lock
// files of the tables made there are held by nobody any more).
void RemoveSalvageFolder(const QString& folder) {
  ads::RemoveUnheldLockFiles(folder);
  QDir().rmdir(folder);
}

// Removes a table file a run was making, with its journal and index.
void RemoveMade(const QString& path) {
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    QFile::remove(path + suffix);
}

QString PasswordOfTable(QString fileName) {
  // A table made in the salvage folder is named with that folder before it.
  fileName = QFileInfo(fileName).fileName();
  const QString name = fileName.toLower();
  if (name == QLatin1String("admin.adt")) return TablePassword(QStringLiteral("admin"));
  if (name == QLatin1String("link_element.adt")) return TablePassword(QStringLiteral("link_element"));
  return TablePassword(QString());
}

// Orphans are deleted by id in statements of this many ids each.
constexpr int kDeleteChunk = 500;

}  // namespace


CheckRun::~CheckRun() = default;

void CheckRun::EnsureEngine() {
  if (!engine_) engine_ = std::make_unique<Engine>();
}

// Opens `tbl` for the name it holds with the table's password and encrypts a
// table that is still plain. Failures reach the caller.
void CheckRun::OpenCheckedTable(bool encryptPlain) {
  TAdsTable& tbl = engine_->tbl;
  try {
    OpenKeyed(encryptPlain);
  } catch (const EADSDatabaseError& e) {
    // A table laid out otherwise than the schema says may lack the field the
    // no-rows filter names: it opens all the same, with its rows.
    if (!tbl.Filtered() || e.ACEErrorCode != ads::kErrBadFilter) throw;
    CloseTable();
    tbl.SetFiltered(false);
    OpenKeyed(encryptPlain);
  }
}

void CheckRun::OpenKeyed(bool encryptPlain) {
  TAdsTable& tbl = engine_->tbl;
  tbl.Open();
  tbl.AdsEnableEncryption(PasswordOfTable(tbl.TableName()));
  if (encryptPlain && !tbl.AdsIsTableEncrypted()) tbl.AdsEncryptTable();
}

void CheckRun::SkipRows(int tableNumber) {
  const QString filter = NoRowsFilter(tableSchema_.at(tableNumber));
  engine_->tbl.SetFilter(filter);
  engine_->tbl.SetFiltered(!filter.isEmpty());
}

void CheckRun::CloseTable() {
  try {
    engine_->tbl.Close();
  } catch (const std::exception&) {
    // Closing gives nothing back worth reporting; the next open reports.
  }
}

void CheckRun::StepConnection() {
  StartStep();
  SetStatus(QStringLiteral("connectiong..."));
  SetProgress(10);
  EnsureEngine();
  try {
    engine_->conn.Disconnect();
    engine_->conn.SetConnectPath(DataFolderPath());
    engine_->conn.Connect();
  } catch (const std::exception& e) {
    Critical({QStringLiteral("Connection to database failed:"),
              QStringLiteral("Exception ") + ClassOf(e) + u':' + MessageOf(e)});
  }
  EndStep(QStringLiteral("connected."), QStringLiteral("failed to connect!"));
}

// Steps 3 and 4 open every table the same way: a missing file is logged (and
// in step 3 put on the re-create list), a file that does not open is a
// critical error and stays as it is.
bool CheckRun::OpenSchemaTable(int tableNumber, bool recreateWhenMissing) {
  const QString file = TableFileName(tableSchema_.at(tableNumber));
  const QString path = TablePath(file);
  engine_->tbl.SetTableName(file);
  SkipRows(tableNumber);
  if (recreateWhenMissing && ResumeSalvage(tableNumber)) return false;
  const QFileInfo info(path);
  if (recreateWhenMissing && info.isFile() && info.size() == 0) {
    // An empty file holds nothing to lose: it goes aside and a new table
    // takes its place.
    StepFailed(false);
    QString problem;
    const QString aside = MoveAside(path, QStringLiteral("empty"), &problem);
    if (aside.isEmpty()) {
      Critical({QStringLiteral("table ") + path + QStringLiteral(" is empty and could not be moved aside: ") + problem +
                u'.'});
      return false;
    }
    Error(QStringLiteral("table ") + path + QStringLiteral(" is empty: moved aside to ") + aside + u'.');
    recreate_.push_back(tableNumber);
    return false;
  }
  if (recreateWhenMissing && info.exists() && !info.isFile()) {
    // A folder (or anything but a file) with the table's name: the table
    // cannot be made beside it. It goes aside, kept, and a new table takes
    // its place.
    StepFailed(false);
    QString problem;
    const QString aside = MoveAside(path, QStringLiteral("damaged"), &problem);
    if (aside.isEmpty()) {
      Critical({QStringLiteral("table ") + path +
                QStringLiteral(" is a folder, not a table file, and could not be moved aside: ") + problem + u'.'});
      return false;
    }
    Error(QStringLiteral("table ") + path + QStringLiteral(" is a folder, not a table file: moved aside to ") + aside +
          QStringLiteral("; a new table takes its place."));
    replacedLines_ << QFileInfo(path).fileName() + QStringLiteral(" was a folder, not a table file: it is kept as ") +
                          aside + QStringLiteral(" and the table is made afresh.");
    recreate_.push_back(tableNumber);
    return false;
  }
  if (recreateWhenMissing && info.isFile() && QFileInfo::exists(path + QStringLiteral("-wal")) &&
      SetAsideDamaged(tableNumber))
    return false;  // read only, before the engine opens it: its journal stays as it was found
  if (info.isFile()) {
    try {
      // Step 3 checks a plain table before encrypting it: a damaged or
      // foreign file is left exactly as it was found.
      OpenCheckedTable(!recreateWhenMissing);
      return true;
    } catch (const std::exception&) {
      CloseTable();
      if (recreateWhenMissing && SetAsideDamaged(tableNumber)) return false;
      QStringList lines{QStringLiteral("Can't open table ") + path};
      const QString why = WhyUnopened(path);
      if (!why.isEmpty()) lines << why;
      Critical(lines);
    }
  } else if (recreateWhenMissing && newInstall_) {
    recreate_.push_back(tableNumber);
    ++missing_;
  } else {
    StepFailed(false);
    Error(QStringLiteral("table ") + path + QStringLiteral(" not found."));
    if (recreateWhenMissing) {
      recreate_.push_back(tableNumber);
      ++missing_;
    }
  }
  return false;
}

QString UnfinishedSalvage(const QString& dataFolder, const QString& fileName, QString* keptFile) {
  QFile mark(dataFolder + u'/' + QLatin1String(kSalvageFolder) + u'/' + fileName + QStringLiteral(".from"));
  // The mark holds one file name; anything longer is no mark of ours.
  if (!mark.open(QIODevice::ReadOnly)) return QString();
  const QString kept = QString::fromUtf8(mark.read(1024)).trimmed();
  const QString path = dataFolder + u'/' + fileName;
  // Only a name of this folder: the mark never points elsewhere.
  if (kept.isEmpty() || kept.contains(u'/') || Exists(path) || !QFileInfo(dataFolder + u'/' + kept).isFile())
    return QString();
  if (keptFile) *keptFile = dataFolder + u'/' + kept;
  return path;
}

// A salvage an earlier run did not finish: its half-made file goes, and when
// the damaged file stands aside (named by the mark) with no table in its
// place, its rows are copied again. True when it is taken up.
bool CheckRun::ResumeSalvage(int tableNumber) {
  const QString file = TableFileName(tableSchema_.at(tableNumber));
  const QString made = SalvageFolderPath() + u'/' + file;
  const QString mark = made + QStringLiteral(".from");
  if (!Exists(made) && !Exists(mark)) return false;
  RemoveMade(made);
  QString kept;
  const QString path = UnfinishedSalvage(DataFolderPath(), file, &kept);
  if (path.isEmpty()) {
    // The damaged file is still in its place (the check finds it again) or
    // the new table already took it: nothing is left to finish.
    QFile::remove(mark);
    RemoveSalvageFolder(SalvageFolderPath());
    return false;
  }
  StepFailed(false);
  // The damaged file moves aside first and its journal second: a run ended
  // between the two left the journal, with committed rows of the kept file,
  // in the table's place. It joins the kept file before anything is read or
  // made there.
  const QString stray = path + QStringLiteral("-wal");
  if (Exists(stray)) {
    QString problem;
    if (Exists(kept + QStringLiteral("-wal"))) {
      Critical({QStringLiteral("table ") + path + QStringLiteral(" is missing and an earlier repair left ") + stray +
                QStringLiteral(" in its place, while the damaged file kept as ") + kept +
                QStringLiteral(" has a journal of its own: whose rows it holds cannot be told. Nothing was made in "
                               "its place; move one of the journals out of the data folder and run the check again.")});
      return true;
    }
    if (!RenameNew(stray, kept + QStringLiteral("-wal"), &problem)) {
      Critical({QStringLiteral("table ") + path + QStringLiteral(" is missing and the journal of the damaged file kept as ") +
                kept + QStringLiteral(" could not join it: ") + problem + QStringLiteral(". Nothing was made in its place.")});
      return true;
    }
    QFile::remove(path + QStringLiteral("-shm"));
    Error(QStringLiteral("table ") + path + QStringLiteral(": the journal an earlier repair left in its place (") +
          stray + QStringLiteral(") now stands with the damaged file as ") + kept + QStringLiteral("-wal."));
  }
  Error(QStringLiteral("table ") + path +
        QStringLiteral(" is missing: an earlier repair ended before it finished. "
                       "The rows of the damaged file kept as ") +
        kept + QStringLiteral(" go into a new table again."));
  damaged_.push_back({tableNumber, kept, true});
  return true;
}

void CheckRun::StepTables() {
  StartStep();
  SetStatus(QStringLiteral("..."));
  SetProgress(15);
  EnsureEngine();
  engine_->tbl.SetExclusive(false);
  const int count = static_cast<int>(tableSchema_.size());
  newInstall_ = newInstallExpected_ && std::none_of(tableSchema_.begin(), tableSchema_.end(), [this](const QString& line) {
                  return QFileInfo::exists(TablePath(TableFileName(line)));
                });
  for (int i = 0; i < count; ++i) {
    SetStatus(TableFileName(tableSchema_.at(i)));
    if (OpenSchemaTable(i, true) && TableIsSound(i)) EncryptIfPlain(i);
    CloseTable();
    SetProgress(i * 100 / count);
  }
  EndStep();
  if (!recreate_.empty() || !damaged_.empty()) RecreateMissingTables();
}

// A table whose file opens with its password but holds pages that do not
// read is salvaged: its rows go into a new table that takes its place, and
// the file is kept aside, never deleted. False when the file is not such a
// table (a wrong password, a file this account cannot write): it is then
// left as it is.
bool CheckRun::SetAsideDamaged(int tableNumber) {
  const QString file = TableFileName(tableSchema_.at(tableNumber));
  const QString path = TablePath(file);
  if (!TableWriteProblem(path).isEmpty()) return false;
  if (ads::InspectTableFile(path, PasswordOfTable(file)) != ads::TableFileState::Damaged) return false;
  StepFailed(false);
  Error(QStringLiteral("table ") + path + QStringLiteral(" is damaged: the rows that still read go into a new table."));
  damaged_.push_back({tableNumber, path, false});
  return true;
}

// The second line of "Can't open table": why, in words; empty when the
// engine's own line says it (a table in use by another program).
QString CheckRun::WhyUnopened(const QString& path) {
  const QString unwritable = TableWriteProblem(path);
  if (!unwritable.isEmpty()) return unwritable;
  const QString file = QFileInfo(path).fileName();
  switch (ads::InspectTableFile(path, PasswordOfTable(file))) {
    case ads::TableFileState::Unreadable:
      return QStringLiteral("table ") + path +
             QStringLiteral(
                 " does not read with its password: the password differs, or the start of the file is damaged.");
    case ads::TableFileState::Damaged:
      return QStringLiteral("table ") + path + QStringLiteral(" is damaged.");
    case ads::TableFileState::Sound:
      break;
  }
  return QString();
}

// A table is sound when the engine finds no damage in its file and its fields
// are the schema's. Either fault is critical: no later step writes to it.
bool CheckRun::TableIsSound(int tableNumber) {
  TAdsTable& tbl = engine_->tbl;
  const SchemaTable schema = ParseTableLine(tableSchema_.at(tableNumber));
  const QString path = TablePath(schema.fileName);
  const QString damage = tbl.AdsCheckIntegrity();
  if (!damage.isEmpty()) {
    CloseTable();
    if (SetAsideDamaged(tableNumber)) return false;
    Critical({QStringLiteral("table ") + path + QStringLiteral(" is damaged.")});
    return false;
  }
  QSet<QString> expected, actual;
  for (const SchemaField& field : schema.fields) expected.insert(field.name.toUpper());
  for (int i = 0; i < tbl.FieldCount(); ++i) actual.insert(tbl.Fields(i)->FieldName().toUpper());
  if (expected == actual) return true;
  QStringList missing, extra;
  for (const QString& name : expected) if (!actual.contains(name)) missing << name;
  for (const QString& name : actual) if (!expected.contains(name)) extra << name;
  missing.sort();
  extra.sort();
  Critical({QStringLiteral("table ") + path + QStringLiteral(" is not the table ") + schema.fileName +
                QStringLiteral(" (fields differ)."),
            QStringLiteral("missing fields: ") + (missing.isEmpty() ? QStringLiteral("none") : missing.join(u',')) +
                QStringLiteral("; fields not in the schema: ") +
                (extra.isEmpty() ? QStringLiteral("none") : extra.join(u','))});
  return false;
}

void CheckRun::EncryptIfPlain(int tableNumber) {
  TAdsTable& tbl = engine_->tbl;
  try {
    if (!tbl.AdsIsTableEncrypted()) tbl.AdsEncryptTable();
  } catch (const std::exception&) {
    Critical({QStringLiteral("Can't open table ") + TablePath(TableFileName(tableSchema_.at(tableNumber)))});
  }
}

void CheckRun::RecreateMissingTables() {
  stepError_ = false;
  // Tables made afresh in place of a damaged file (or an empty one, or a
  // folder) were not missing: the row says what was done to them.
  const QString caption = missing_ > 0 ? kRecreateCaption : kRemakeCaption;
  nodes_.insert(nodes_.begin() + current_ + 1, CheckNode{caption, QStringLiteral("..."), kImageRunning, true});
  ++current_;
  Changed();
  for (int number : recreate_) {
    SetStatus(QStringLiteral("recreating ") + TableFileName(tableSchema_.at(number)) + QStringLiteral("... "));
    CreateTable(number, TablePath(TableFileName(tableSchema_.at(number))));
  }
  for (const Damaged& damaged : damaged_) {
    SetStatus(QStringLiteral("salvaging ") + TableFileName(tableSchema_.at(damaged.number)) + QStringLiteral("... "));
    Salvage(damaged);
  }
  EndStep(damaged_.empty() && recreate_.size() == missing_ ? QStringLiteral("ok.") : QStringLiteral("made afresh."));
}

// Creates a table of the schema at `path` (its place in the data folder, or
// the salvage folder), encrypted and with its indexes: a table this run made
// is whole, and the index step finds nothing missing in it.
bool CheckRun::CreateTable(int number, const QString& path) {
  TAdsTable& tbl = engine_->tbl;
  const QString line = tableSchema_.at(number);
  const QString file = TableFileName(line);
  const QString name = QDir(DataFolderPath()).relativeFilePath(path);
  const QString foreign = ForeignJournalAt(path);
  if (!foreign.isEmpty()) {
    // Its pages would join the new table: nothing is made beside it.
    Critical({QStringLiteral("Can't recreate table ") + path,
              foreign + QStringLiteral(" is the journal of a file that is no longer there; it holds rows of that file "
                                       "and would join a new table. Move it out of the data folder and run the "
                                       "check again.")});
    return false;
  }
  bool made = false;
  try {
    tbl.SetTableName(name);
    AdsCreateTable(path, ADS_ADT, ADS_ANSI, 9, TableFieldList(line));
    made = true;
    tbl.SetTableName(name);
    SkipRows(number);
    tbl.SetExclusive(true);
    // Opened with its password at once, so the new table is encrypted even
    // when a later critical error skips the index step.
    OpenCheckedTable();
    for (const SchemaIndex& index : TableIndexes(indexSchema_, number)) {
      try {
        tbl.AdsCreateIndex(QString(), index.tag, index.expression, index.condition, QString(), 0);
      } catch (const std::exception&) {
        // The index step finds it missing, tries again and reports the cause.
      }
    }
  } catch (const std::exception&) {
    Critical({QStringLiteral("Can't recreate table ") + path});
  }
  CloseTable();
  tbl.SetExclusive(false);
  return made;
}

// Copies the readable rows of a damaged table into a new file of the salvage
// folder and puts that in the table's place once the copy is whole; until
// then the damaged file stays as it is. A stop, or any failure, leaves no
// half-made file behind.
void CheckRun::Salvage(const Damaged& damaged) {
  const QString file = TableFileName(tableSchema_.at(damaged.number));
  const QString path = TablePath(file);
  const QString made = SalvageFolderPath() + u'/' + file;
  try {
    // Nobody may have the table open while its rows are read and its file changes places.
    ads::FileLock lock;
    try {
      lock.Acquire(path, true);
    } catch (const std::exception& e) {
      Critical({QStringLiteral("Can't open table ") + path, MessageOf(e)});
      return;
    }
    if (!QFileInfo(SalvageFolderPath()).isDir() && !MakeSharedFolder(SalvageFolderPath())) {
      Critical({QStringLiteral("Can't recreate table ") + path, QStringLiteral("the folder ") + SalvageFolderPath() +
                                                                    QStringLiteral(" could not be made: ") +
                                                                    QString::fromLocal8Bit(std::strerror(errno))});
      return;
    }
    RemoveMade(made);
    if (!CreateTable(damaged.number, made)) {
      RemoveMade(made);
      return;
    }
    ads::SalvageCount count;
    try {
      count = ads::SalvageRows(damaged.source, made, PasswordOfTable(file), stop_);
    } catch (const EAbort&) {
      throw RunStopped();
    } catch (const EDatabaseError& e) {
      RemoveMade(made);
      Critical({QStringLiteral("Can't copy the rows of ") + damaged.source + QStringLiteral(" into table ") + path,
                QStringLiteral("Exception ") + ClassOf(e) + u':' + MessageOf(e)});
      return;
    }
    QString aside = damaged.source;
    if (!PutInPlace(damaged, made, &aside)) return;
    salvaged_.push_back(
        {file, aside, count.saved, count.Lost(), count.refused, count.described, count.sequenceProblem});
    anyError_ = true;  // a repaired table still counts: the log tells what was lost
    Error(QStringLiteral("table ") + file + QStringLiteral(": ") +
          SalvageCounts(count.saved, count.Lost(), count.refused, count.described) +
          QStringLiteral("; the damaged file is kept as ") + aside + u'.');
    if (!count.sequenceProblem.isEmpty()) Error(QStringLiteral("table ") + SequenceLine(file, count.sequenceProblem));
  } catch (...) {
    RemoveMade(made);
    RemoveSalvageFolder(SalvageFolderPath());
    throw;
  }
}

// Moves the damaged file aside (unless an earlier run did) and the new one
// into its place. A mark names the kept file while the table has no file, so
// a run ended in between copies it again. False, said, when the damaged file
// could not move: it then stays where it is, and so does nothing else.
bool CheckRun::PutInPlace(const Damaged& damaged, const QString& made, QString* aside) {
  const QString file = TableFileName(tableSchema_.at(damaged.number));
  const QString path = TablePath(file);
  const QString mark = made + QStringLiteral(".from");
  QString problem;
  if (!damaged.kept) {
    // The mark names the kept file before it moves.
    *aside = AsideName(path, QStringLiteral("damaged"));
    QSaveFile markFile(mark);
    if (!markFile.open(QIODevice::WriteOnly) || markFile.write(QFileInfo(*aside).fileName().toUtf8()) < 0 ||
        !markFile.commit()) {
      RemoveMade(made);
      Critical({QStringLiteral("table ") + path + QStringLiteral(" is damaged and was left as it is: the mark ") +
                mark + QStringLiteral(" could not be written.")});
      return false;
    }
    if (!MoveAsideTo(path, *aside, &problem)) {
      RemoveMade(made);
      QFile::remove(mark);
      RemoveSalvageFolder(SalvageFolderPath());
      Critical({QStringLiteral("table ") + path + QStringLiteral(" is damaged and could not be moved aside: ") +
                problem + QStringLiteral(". Nothing was made in its place.")});
      return false;
    }
  }
  // The new table takes its place in one rename, never beside a journal or
  // index that is not its own: a journal of its own left beside it would
  // need a second rename that an end in between could split from it.
  const QString foreign = ForeignJournalAt(path);
  if (Exists(made + QStringLiteral("-wal")))
    problem = QStringLiteral("the new table's journal ") + made + QStringLiteral("-wal was not folded into it");
  else if (!foreign.isEmpty())
    problem = foreign + QStringLiteral(" stands in its place and is not the new table's");
  const bool placed = problem.isEmpty() && RenameNew(made, path, &problem);
  if (!placed) {
    // The mark stays: the next run copies the kept file again.
    Critical({QStringLiteral("Can't recreate table ") + path + QStringLiteral(": ") + problem +
              QStringLiteral(". The damaged file is kept as ") + *aside +
              QStringLiteral("; the next check copies its rows again.")});
    return false;
  }
  QFile::remove(made + QStringLiteral("-shm"));
  QFile::remove(mark);
  RemoveSalvageFolder(SalvageFolderPath());
  return true;
}
void CheckRun::WriteDefaultAdminRow() {
  EnsureEngine();
  const QString file = TableFileName(tableSchema_.at(0));
  if (!QFileInfo(TablePath(file)).isFile()) return;
  TAdsTable admin(&engine_->conn);
  try {
    admin.SetTableName(file);
    admin.Open();
    admin.AdsEnableEncryption(TablePassword(QStringLiteral("admin")));
    if (admin.IsEmpty()) {
      admin.Append();
      admin.FieldByName(QStringLiteral("ADMIN_PASSWORD"))->SetAsString(DefaultAdminPasswordDigest());
      admin.FieldByName(QStringLiteral("HISTORY_DOMAIN_DEPTH"))->SetAsInteger(kDefaultHistoryDomainDepth);
      admin.FieldByName(QStringLiteral("SESSION_TIMEOUT"))->SetAsFloat(kDefaultSessionTimeout);
      admin.FieldByName(QStringLiteral("SESSION_ALLOW_UNEXPIRED"))->SetAsBoolean(kDefaultSessionAllowUnexpired);
      admin.Post();
    }
  } catch (const std::exception& e) {
    StepFailed(false);
    Error(QStringLiteral("Can't write the default administration values to ") + TablePath(file));
    Error(QStringLiteral("Exception ") + ClassOf(e) + u':' + MessageOf(e));
  }
  try {
    admin.Close();
  } catch (const std::exception&) {
    // Closing gives nothing back worth reporting.
  }
}

void CheckRun::StepIndexes() {
  StartStep();
  SetStatus(QStringLiteral("..."));
  SetProgress(15);
  EnsureEngine();
  recreate_.clear();
  const int count = static_cast<int>(tableSchema_.size());
  for (int i = 0; i < count; ++i) {
    SetStatus(TableFileName(tableSchema_.at(i)));
    if (OpenSchemaTable(i, false)) CheckIndexesOf(i);
    CloseTable();
    engine_->tbl.SetIndexName(QString());
    SetProgress(i * 100 / count);
  }
  EndStep();
}

void CheckRun::CheckIndexesOf(int tableNumber) {
  TAdsTable& tbl = engine_->tbl;
  const QString file = TableFileName(tableSchema_.at(tableNumber));
  QStringList existing;
  try {
    for (ADSHANDLE handle : tbl.AdsGetAllIndexes(100)) existing << tbl.AdsGetIndexName(handle);
  } catch (const std::exception&) {
    // Tags that cannot be listed are treated as missing; creating them reports the cause.
    existing.clear();
  }
  for (const SchemaIndex& index : TableIndexes(indexSchema_, tableNumber)) {
    SetStatus(file + QStringLiteral(" : ") + index.tag);
    if (existing.contains(index.tag, Qt::CaseInsensitive)) continue;
    StepFailed(false);
    Error(QStringLiteral("table ") + file + QStringLiteral(" : index '") + index.tag + QStringLiteral("' not found."));
    try {
      tbl.SetIndexName(QString());
      tbl.Close();
      tbl.SetIndexName(QString());
      tbl.SetExclusive(true);
      // With the table's password: an encrypted table cannot be indexed without it.
      OpenCheckedTable();
      tbl.AdsCreateIndex(QString(), index.tag, index.expression, index.condition, QString(), 0);
      tbl.SetIndexName(index.tag);
      existing << index.tag;
    } catch (const std::exception& e) {
      Critical({QStringLiteral("table ") + file + QStringLiteral(" : index '") + index.tag +
                    QStringLiteral("' creation failed."),
                QStringLiteral("Exception ") + ClassOf(e) + u':' + MessageOf(e)});
    }
    try {
      tbl.Close();
      tbl.SetIndexName(QString());
      tbl.SetExclusive(false);
      OpenCheckedTable();
    } catch (const std::exception&) {
      // The next open of this table reports what is wrong with it.
    }
  }
}

void CheckRun::StepCleaning() {
  StartStep();
  SetStatus(QStringLiteral("removing deleted data [favorites]..."));
  EnsureEngine();
  CleanFavorites();
  CloseTable();
  SetProgress(progress_ + 10);

  TAdsQuery& q = engine_->q;
  SetStatus(QStringLiteral("Cleaning events [10] ..."));
  q.AdsStmtSetTablePassword(QStringLiteral("event"), TablePassword(QStringLiteral("event")));
  q.AdsStmtSetTablePassword(QStringLiteral("tracking"), TablePassword(QStringLiteral("tracking")));
  DeleteOldRows(QStringLiteral("delete from event where event_time<:t and event_id=1"), 10,
                QStringLiteral("Events cleaning failed"));
  SetStatus(QStringLiteral("Cleaning tracking [30] ..."));
  DeleteOldRows(QStringLiteral("delete from tracking where access_time<:t"), 30,
                QStringLiteral("Tracking cleaning failed"));
  q.AdsStmtClearTablePasswords();
  SetProgress(progress_ + 10);

  try {
    engine_->conn.Disconnect();
    engine_->conn.Connect();
  } catch (const std::exception&) {
    // Reconnecting only drops cached handles; packing reports a real problem.
  }
  SetProgress(progress_ + 10);
  EndStep();
}

void CheckRun::CleanFavorites() {
  TAdsQuery& q = engine_->q;
  try {
    // Only the two link fields are read: the table component would read
    // every field of every row.
    q.AdsStmtSetTablePassword(QStringLiteral("favorites"), TablePassword(QStringLiteral("favorites")));
    q.Close();
    q.SQL.SetText(QStringLiteral("select DBID, PARENTID from favorites"));
    q.Open();
    std::vector<FavoriteLink> rows;
    rows.reserve(static_cast<size_t>(q.RecordCount()));
    TField* id = q.FieldByName(QStringLiteral("DBID"));
    TField* parent = q.FieldByName(QStringLiteral("PARENTID"));
    for (q.First(); !q.Eof(); q.Next()) {
      FavoriteLink row;
      row.id = id->AsLargeInt();
      if (!parent->IsNull()) row.parent = parent->AsLargeInt();
      rows.push_back(row);
    }
    q.Close();
    const std::unordered_set<qint64> orphans = OrphanFavorites(rows);
    // The ids are our own numbers; a few statements delete them all, so the
    // pass stays linear however many rows go.
    std::vector<qint64> ids(orphans.begin(), orphans.end());
    std::sort(ids.begin(), ids.end());
    for (size_t from = 0; from < ids.size(); from += kDeleteChunk) {
      QStringList list;
      for (size_t i = from; i < ids.size() && i < from + kDeleteChunk; ++i) list << QString::number(ids[i]);
      q.Close();
      q.SQL.SetText(QStringLiteral("delete from favorites where DBID in (") + list.join(u',') + u')');
      q.ExecSQL();
    }
    q.Close();
    q.AdsStmtClearTablePasswords();
  } catch (const std::exception& e) {
    q.AdsStmtClearTablePasswords();
    StepFailed(false);
    Error(QStringLiteral("Favorites cleaning failed"));
    Error(QStringLiteral("Exception:"));
    Error(ClassOf(e) + QStringLiteral(": ") + MessageOf(e));
  }
}

// A failed deletion is a failure of the step like any other: it is logged and
// the run goes on.
void CheckRun::DeleteOldRows(const QString& sql, int days, const QString& failureLine) {
  TAdsQuery& q = engine_->q;
  try {
    q.Close();
    q.SQL.SetText(sql);
    q.ParamByName(QStringLiteral("t"))->SetAsDateTime(now_().addDays(-days));
    q.ExecSQL();
    q.Close();
  } catch (const std::exception& e) {
    q.Close();
    StepFailed(false);
    Error(failureLine);
    Error(QStringLiteral("Exception:"));
    Error(ClassOf(e) + QStringLiteral(": ") + MessageOf(e));
  }
}

void CheckRun::StepPacking() {
  StartStep();
  SetStatus(QStringLiteral("..."));
  SetProgress(15);
  EnsureEngine();
  TAdsTable& tbl = engine_->tbl;
  const int count = static_cast<int>(tableSchema_.size());
  for (int i = 0; i < count; ++i) {
    const QString file = TableFileName(tableSchema_.at(i));
    const QString path = TablePath(file);
    SetStatus(QStringLiteral("opening ") + file + QStringLiteral("..."));
    CloseTable();
    // The open test is a shared open: packing the table before left the
    // component exclusive, and a table another program merely reads must
    // not count as one that does not open.
    tbl.SetExclusive(false);
    tbl.SetTableName(file);
    SkipRows(i);
    bool opened = false;
    if (QFileInfo(path).isFile()) {
      try {
        OpenCheckedTable();
        opened = true;
      } catch (const std::exception&) {
        CloseTable();
        Critical({QStringLiteral("Can't open table ") + path});
      }
    } else {
      StepFailed(false);
      Error(QStringLiteral("table ") + path + QStringLiteral(" not found."));
    }
    SetStatus(QStringLiteral("packing ") + file + QStringLiteral("..."));
    try {
      // Packing takes exclusive use of the table itself and fails while
      // another program has it open, so a table that just opened is packed
      // on that open instead of being read in again.
      if (!opened) {
        CloseTable();
        tbl.SetExclusive(true);
        OpenCheckedTable();
      }
      tbl.AdsPackTable();
    } catch (const std::exception& e) {
      StepFailed(false);
      Error(QStringLiteral("Can't pack table ") + path);
      Error(QStringLiteral("Exception:"));
      Error(ClassOf(e) + QStringLiteral(": ") + MessageOf(e));
    }
    CloseTable();
    SetProgress(i * 100 / count);
  }
  tbl.SetFiltered(false);
  tbl.SetFilter(QString());
  EndStep();
}

}  // namespace velm

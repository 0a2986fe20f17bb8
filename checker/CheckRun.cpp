#include "checker/CheckRun.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "checker/Schema.h"

namespace velm {

namespace {
const char* const kStepCaptions[] = {
    "Folders and files checking", "Connection to database", "Database tables checking",
    "Database indexes checking",  "Database cleaning",      "Database tables packing"};
const QString kRecreateCaption = QStringLiteral("Recreating missing tables");
}  // namespace

bool AutoStartRequested(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1) == QStringLiteral("-auto");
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

QString CheckRun::EndText() const {
  if (!anyError_) return QStringLiteral("Work completed successfully");
  return (criticalError_ ? QStringLiteral("Work completed with critical errors.")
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
  stepError_ = criticalError_ = anyError_ = false;
  current_ = 0;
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
  if (!criticalError_) StepIndexes();
  if (!criticalError_) StepCleaning();
  if (!criticalError_) StepPacking();
}

void CheckRun::StepFolders() {
  stepError_ = false;
  SetStatus(QStringLiteral("data"));
  const QString data = DataFolderPath();
  if (!QFileInfo(data).isDir() && !QDir().mkdir(data)) {
    StepFailed(true);
    Error(u'\'' + programFolder_ + QStringLiteral("data' not found. Failed to recreate..."));
  }
  SetStatus(QStringLiteral("skins"));
  const QString skins = programFolder_ + QStringLiteral("skins");
  if (!QFileInfo(skins).isDir() && !QDir().mkdir(skins)) {
    StepFailed(false);
    Error(u'\'' + programFolder_ + QStringLiteral("skins' not found. Failed to recreate..."));
  }
  EndStep();
}

}  // namespace velm

// ---- steps on the table engine (inactive until the engine layer is linked) --
namespace velm {
struct CheckRun::Engine {};
CheckRun::~CheckRun() = default;
void CheckRun::StepConnection() {
  StartStep();
  StepFailed(true);
  Error(QStringLiteral("Connection to database failed:"));
  Error(QStringLiteral("Exception ENotBuilt:the table engine is not linked into this build"));
  EndStep(QStringLiteral("connected."), QStringLiteral("failed to connect!"));
}
void CheckRun::StepTables() {}
void CheckRun::StepIndexes() {}
void CheckRun::StepCleaning() {}
void CheckRun::StepPacking() {}
}  // namespace velm

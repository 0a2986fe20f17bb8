#pragma once
// The checker's run without any widget: six steps over the data folder
// (folders, connection, tables, indexes, cleaning, packing), their statuses
// as rows of a list, the error log, the progress and the three flags. The
// window only shows what this object holds and answers the end question.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace velm {

// Pictures of a row: the values match the image list of the window.
enum NodeImage { kImageNone = 0, kImageRunning = 1, kImageDone = 2, kImageErrors = 3 };

struct CheckNode {
  QString operation;
  QString status;
  int image = kImageNone;
  bool inserted = false;  // "Recreating missing tables", added by a run
};

// A damaged table the run replaced by a fresh one holding its readable rows.
struct SalvagedTable {
  QString file;   // the schema's file name
  QString aside;  // where the damaged file is kept
  qint64 saved = 0;
  qint64 lost = -1;     // -1: the damaged file no longer tells how many rows it held
  qint64 refused = 0;   // rows that read but the new table refused (a number given twice)
  bool described = true;  // false: the damaged file's description of the table no longer reads
  QString sequenceProblem;  // why its last row number could not be carried over (empty when it was)
};

// Mode of a data folder the checker creates.
inline constexpr unsigned kDataFolderMode = 0770;

// How a run of the checker ended, as its exit code tells Velmorant and an
// installation script: the tables are ready (what was missing or damaged
// has been mended), a critical error left a table as it was, or the run
// was stopped (a signal, an engine failure) before it finished.
enum CheckExit { kCheckReady = 0, kCheckCritical = 1, kCheckStopped = 2, kCheckUsage = 64 };

// Thrown at the run's next safe point once a stop was asked for: what was
// half made is gone, what was found stays as it was.
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "the run was stopped before it finished"; }
};

// A damaged table's rows are copied into a new file in this folder of the
// data folder, which takes the table's place once the copy is whole. While
// the damaged file stands aside and the new one is not yet in place, a mark
// "<file>.from" there names the kept file, so that the next run copies it
// again.
inline constexpr const char* kSalvageFolder = ".salvage";
// The table of `dataFolder` whose repair was left unfinished: the mark's
// table path when its file is missing and the kept file it names (put in
// `keptFile`) is there; empty otherwise.
QString UnfinishedSalvage(const QString& dataFolder, const QString& fileName, QString* keptFile = nullptr);

// True when the first argument after the program name is exactly "-auto".
bool AutoStartRequested(const QStringList& arguments);
// True when the first argument is exactly "-prepare": one run without the
// window and without questions, as a step of the installation.
bool PrepareRequested(const QStringList& arguments);

// Values of the administration row written on a fresh folder: no root
// password yet (the console asks for one), three path levels in the audit,
// a saved session taken up again within 30 minutes.
inline constexpr int kDefaultHistoryDomainDepth = 3;
inline constexpr double kDefaultSessionTimeout = 30.0 / (24 * 60);  // a fraction of a day
inline constexpr bool kDefaultSessionAllowUnexpired = false;
QString DefaultAdminPasswordDigest();  // the digest of the empty password

class CheckRun {
 public:
  // programFolder: the folder that holds "data" and "skins" (no trailing slash needed).
  explicit CheckRun(QString programFolder);
  ~CheckRun();
  CheckRun(const CheckRun&) = delete;
  CheckRun& operator=(const CheckRun&) = delete;

  // Called after every change of a status, an image or the progress, so that
  // a window can repaint and process its pending messages.
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }
  // The clock of the cleaning step (events and tracking rows are aged from it).
  void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }
  // For the installation step: a data folder that holds none of the
  // schema's tables is a new install, whose tables are made without an
  // error line each (the window's run reports every missing table).
  void SetNewInstallExpected(bool expected) { newInstallExpected_ = expected; }
  // Whether the last run found a new install (with SetNewInstallExpected).
  bool NewInstall() const { return newInstall_; }

  // Asked at every safe point of a run (between two engine operations, and
  // now and then while rows are copied): when it says yes the run ends with
  // RunStopped.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }

  // One complete run from step 1. Engine failures inside the steps become
  // error lines and flags; anything else leaves the run as an exception.
  void Run();
  bool Running() const { return running_; }
  // kCheckReady or kCheckCritical for the last run that came to its end.
  int ExitCode() const { return criticalError_ ? kCheckCritical : kCheckReady; }

  const std::vector<CheckNode>& Nodes() const { return nodes_; }
  int CurrentNode() const { return current_; }
  int Progress() const { return progress_; }
  const QStringList& ErrorLog() const { return log_; }
  bool AnyError() const { return anyError_; }
  bool CriticalError() const { return criticalError_; }
  // The lines of the critical errors: each names the table or folder that
  // stopped the run and why.
  const QStringList& CriticalLines() const { return criticalLines_; }
  const std::vector<SalvagedTable>& Salvaged() const { return salvaged_; }
  // One sentence per salvaged table (rows saved and lost, where the damaged
  // file is) and per table made afresh in place of what stood there (why,
  // and where that is kept).
  QStringList SalvageLines() const;

  // "Work completed successfully" after a clean run; otherwise the question
  // "Work completed with [critical ]errors. Do you want to save error log?",
  // after the salvage lines when the run salvaged a table and the critical
  // lines when it met a critical error.
  QString EndText() const;
  // Writes the error log, one line per entry; false with a reason on failure.
  bool SaveErrorLog(const QString& fileName, QString* error) const;

  QString ProgramFolderPath() const { return programFolder_; }  // ends with "/"
  QString DataFolderPath() const;                                // no trailing "/"
  QString TablePath(const QString& fileName) const;
  QString SalvageFolderPath() const;

  // The administration table holds one row that the log-in reads; a table
  // without it (a fresh folder) gets the default values. Failures become
  // error lines like any step's.
  void WriteDefaultAdminRow();

  // The six steps; public so tests can drive a single step after Begin().
  void Begin();
  void StepFolders();
  void StepConnection();
  void StepTables();
  void StepIndexes();
  void StepCleaning();
  void StepPacking();

  // Opens the run's table component for the name it holds with the table's
  // password, and encrypts a table that is still plain (unless told not to).
  // Failures pass on.
  void OpenCheckedTable(bool encryptPlain = true);

 private:
  struct Engine;

  void StartStep();  // clears the step error, moves to the next node, shows it running
  void EndStep(const QString& okText = QStringLiteral("ok."),
               const QString& errorText = QStringLiteral("errors!"));
  void SetStatus(const QString& status);
  void SetImage(int image);
  void SetProgress(int value);
  void Changed();
  void Error(const QString& line) { log_.append(line); }
  // A critical error: the step's and the run's flags, and its lines.
  void Critical(const QStringList& lines);
  void StepFailed(bool critical);
  void EnsureEngine();
  void OpenKeyed(bool encryptPlain);
  void CloseTable();
  void SkipRows(int tableNumber);
  bool OpenSchemaTable(int tableNumber, bool recreateWhenMissing);
  bool SetAsideDamaged(int tableNumber);
  QString WhyUnopened(const QString& path);
  bool ResumeSalvage(int tableNumber);
  bool CreateTable(int tableNumber, const QString& path);
  struct Damaged;
  void Salvage(const Damaged& damaged);
  bool PutInPlace(const Damaged& damaged, const QString& made, QString* aside);
  bool TableIsSound(int tableNumber);
  void EncryptIfPlain(int tableNumber);
  void RecreateMissingTables();
  void CheckIndexesOf(int tableNumber);
  void CleanFavorites();
  void DeleteOldRows(const QString& sql, int days, const QString& failureLine);

  QString programFolder_;
  std::vector<CheckNode> nodes_;
  int current_ = 0;
  int progress_ = 0;
  QStringList log_;
  bool stepError_ = false;
  bool criticalError_ = false;
  bool anyError_ = false;
  bool running_ = false;
  bool newInstallExpected_ = false;
  bool newInstall_ = false;
  std::vector<int> recreate_;
  size_t missing_ = 0;  // tables of recreate_ that were not found (the others stood aside)
  // A damaged table to salvage: its rows are read from `source`, its own
  // file, or the file an earlier run kept aside (`kept`) and did not finish.
  struct Damaged {
    int number = 0;
    QString source;
    bool kept = false;
  };
  std::vector<Damaged> damaged_;
  std::vector<SalvagedTable> salvaged_;
  QStringList criticalLines_;
  QStringList replacedLines_;  // tables made afresh in place of something else, kept aside
  QStringList tableSchema_;
  QStringList indexSchema_;
  std::function<void()> changed_;
  std::function<QDateTime()> now_;
  std::function<bool()> stop_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace velm

#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>

#include "store/Kestsettings.h"

#include <exception>
#include <functional>

// The central data module of Velmorant. One global instance (dmKestrova) is
// created first at start-up; the other modules reach it through that pointer.
// This is its core: the program log and the fields the log and the registry
// helpers read. The start-up, tables, users and settings grow on it.
class TdmKestrova : public TKestrovaSettings {
  Q_OBJECT

 public:
  explicit TdmKestrova(QObject* owner = nullptr);
  ~TdmKestrova() override;

  // Appends one entry to Velmorant.log in the program's folder:
  // "v <VersionText> - <date time>: addr=<8 hex digits>, <message>\n".
  // Safe from any thread; entries never interleave. A log that cannot be
  // written loses the entry silently.
  void WriteLog(const QString& message) const;

  // The running version as "major.minor.release b build"; empty until the
  // start-up builds it.
  QString VersionText;

  // The clock of the log lines (tests pass a fixed one).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
};

extern TdmKestrova* dmKestrova;

namespace velm {

// Appends bytes to the program log as one write under the log's lock; false
// when the file cannot be opened or written. The last-resort line of the
// program's entry routine goes through here too.
bool AppendToProgramLog(const QByteArray& entry);

// Formats one log entry (without writing it).
QByteArray FormatLogEntry(const QString& versionText, const QDateTime& when, const QString& message);
// The entry routine's last-resort entry for an exception that reached it:
// "<date time>: JU Exception:\n<class>: <message>\n", no version, no address.
QByteArray FormatLastResortLogEntry(const QDateTime& when, const std::exception& e);

// Message shapes of the exception handlers:
//   HandlerLogMessage(464, kLogTagDmKest, e) -> "464: dmKest:: Exception:\n<class>: <what>"
//   MethodLogMessage(kLogSettingsSave, e)   -> "TdmKestrova::SettingsSave Exception:\n<class>: <what>"
QString ExceptionClassName(const std::exception& e);
QString HandlerLogMessage(int line, const char* tag, const std::exception& e);
QString MethodLogMessage(const char* literal, const std::exception& e);

inline constexpr const char* kLogTagFrmMain = ": frmMain:: Exception:\n";
inline constexpr const char* kLogTagTFrmMain = ": TfrmMain:: Exception:\n";
inline constexpr const char* kLogTagDmKest = ": dmKest:: Exception:\n";
inline constexpr const char* kLogTagTdmKestrova = ": TdmKestrova:: Exception:\n";
inline constexpr const char* kLogTagUTab = ": uTab:: Exception:\n";
inline constexpr const char* kLogTagDmSpider = ": dmSpider:: Exception:\n";
inline constexpr const char* kLogTagDmSettings = ": dmSettings:: Exception:\n";
inline constexpr const char* kLogTagFrmFavImport = ": frmFavImport:: Exception:\n";
inline constexpr const char* kLogTagFrmFavSL = ": frmFavSL:: Exception:\n";

inline constexpr const char* kLogDataModuleCreate = "TdmKestrova::DataModuleCreate Exception:\n";
inline constexpr const char* kLogSettingsSave = "TdmKestrova::SettingsSave Exception:\n";
inline constexpr const char* kLogPanelTipRandom = "TdmKestrova::aPanelTipRandomExecute Exception:\n";
inline constexpr const char* kLogAutolaunch = "TdmKestrova::aAutolaunchExecute( Exception:\n";
inline constexpr const char* kLogGetAllLinksFull = "TdmKestrova::GetAllLinksFull( Exception:\n";
inline constexpr const char* kLogVersionThread = "TJUVersionThread::Execute Exception:\n";
inline constexpr const char* kLogIconsLoader = "TJUIconsLoader::Execute Exception:\n";
inline constexpr const char* kLogIconsLoaderSetDomain = "TJUIconsLoader::SetDomain Exception:\n";

}  // namespace velm

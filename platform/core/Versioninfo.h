#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// Version numbers and texts of the running program, all taken from the one
// version set in the build, and a plain-text report about the machine.
class TVersionInfo {
 public:
  explicit TVersionInfo(QObject* owner = nullptr);  // the owner is not used
  virtual ~TVersionInfo();

  // 0 major, 1 minor, 2 release, 3 build; any other index gives 0.
  int GetVersionNumber(int index) const;
  // 0 the language name; 1 CompanyName, 2 FileDescription, 3 FileVersion,
  // 4 InternalName, 5 LegalCopyright, 6 LegalTrademarks, 7 OriginalFilename,
  // 8 ProductName, 9 ProductVersion, 10 Comments; other indexes give "".
  // Values are cut to 254 characters.
  QString GetVersionString(int index) const;

  // "LLLLCCCC": language id and code page of the version texts.
  QString TranslationKey() const { return m_translation; }

 protected:
  QString m_fileName;
  QString m_translation;
  QString m_languageName;
  QStringList m_strings;  // indexes 1 to 10
  unsigned m_numbers[4] = {};
};

// Clears `lines` and fills them with the report on this machine: processors,
// memory, screen, operating system and identification.
void SystemInfo(QStringList& lines);

namespace velm {

// Facts the report is made of; SystemInfo reads them from /proc, /sys, the
// screen and the system, tests build their own.
struct SystemFacts {
  int processors = 0;
  QString vendor, model;
  bool mmx = false;
  bool hasBios = false;
  QString biosName, biosVersion, biosDate;
  qint64 totalKb = 0, availableKb = 0;
  int bitsPerPixel = 0, screenWidth = 0, screenHeight = 0;
  QString osName, osVersion;
  QString user, computerName;
};

SystemFacts ReadSystemFacts();
QStringList SystemInfoLines(const SystemFacts& facts);

// Thousands separators of the system locale, no decimals: 16384256 -> "16,384,256".
QString FormatThousands(qint64 value);

// Field values of /proc/cpuinfo and /proc/meminfo style text ("key : value").
QString ProcField(const QString& text, const QString& key);

}  // namespace velm

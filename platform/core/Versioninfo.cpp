/*
 * Answers for the program's version texts and writes a report on the machine it runs on.
 * TVersionInfo fills its numbers and strings once, in its constructor, and then serves them by
 * index. For the report, ReadSystemFacts collects values from /proc, /sys, Qt and the C library,
 * and SystemInfoLines only formats them, so the layout can be produced from made-up facts. A
 * system file that cannot be opened reads as empty text, and the report goes on without it.
 */
#include "platform/core/Versioninfo.h"

#include "platform/core/BuildVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

#include <pwd.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kMaxVersionString = 254;
// The version texts are in US English, Unicode (language 0x0409, code page 1200).
constexpr const char* kTranslation = "040904B0";

QString ExecutableFilePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Reads at most 1 MiB (1 << 20 bytes). A file that cannot be opened gives the same empty string as
// an empty file, so callers need no error path.
QString ReadSmallFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.read(1 << 20));
}

// The key must start the line and be followed directly by "=", so a search for NAME passes over
// PRETTY_NAME=. The first match wins, and one pair of matching quotes is taken off; escapes inside
// them stay as written.
QString OsReleaseValue(const QString& text, const QString& key) {
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (!line.startsWith(key + QLatin1Char('='))) continue;
    QString v = line.mid(key.size() + 1).trimmed();
    // A lone quote mark is both first and last character; the length test keeps it from counting
    // as a pair.
    if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) && v.back() == v.front())
      v = v.mid(1, v.size() - 2);
    return v;
  }
  return {};
}

}  // namespace

TVersionInfo::TVersionInfo(QObject* /*owner*/) {
  using namespace velm::build;
  m_fileName = ExecutableFilePath();
  m_translation = QLatin1String(kTranslation);
  m_languageName = QLocale::languageToString(QLocale::English) + QStringLiteral(" (") +
                   QLocale::territoryToString(QLocale::UnitedStates) + QLatin1Char(')');
  m_numbers[0] = kVersionMajor;
  m_numbers[1] = kVersionMinor;
  m_numbers[2] = kVersionRelease;
  m_numbers[3] = kVersionBuild;
  const QFileInfo exe(m_fileName);
  // Empty when the executable's path could not be found; the fixed name then stands in.
  QString product = exe.completeBaseName();
  if (product.isEmpty()) product = QStringLiteral("Velmorant");
  const QString version = QString::fromLatin1(kVersionText);
  // The order is a contract with GetVersionString, whose index is the position here plus one: 1 is
  // CompanyName, 3 FileVersion, 10 Comments. An entry put in the middle would shift every later
  // index.
  m_strings = {
      QStringLiteral("Quillmarsh"),                    // CompanyName
      product,                                         // FileDescription
      version,                                         // FileVersion
      product,                                         // InternalName
      QStringLiteral("Copyright (C) Quillmarsh"),      // LegalCopyright
      QString(),                                       // LegalTrademarks
      exe.fileName(),                                  // OriginalFilename
      QStringLiteral("Velmorant"),                     // ProductName
      version,                                         // ProductVersion
      QString(),                                       // Comments
  };
}

TVersionInfo::~TVersionInfo() = default;

int TVersionInfo::GetVersionNumber(int index) const {
  if (index < 0 || index > 3) return 0;
  // Only the low 16 bits are given out, so 65537 would come back as 1.
  return static_cast<int>(m_numbers[index] & 0xffffu);
}

QString TVersionInfo::GetVersionString(int index) const {
  if (index == 0) return m_languageName;
  // Index 0 is the language name and the list starts at 1, so an index equal to the list's size is
  // still valid and means its last entry.
  if (index < 1 || index > m_strings.size()) return {};
  return m_strings.at(index - 1).left(kMaxVersionString);
}

// Replaces whatever the caller's list held.
void SystemInfo(QStringList& lines) {
  lines = velm::SystemInfoLines(velm::ReadSystemFacts());
}

namespace velm {

// Finds the first "key : value" line. /proc/cpuinfo repeats its fields for each processor, so the
// first processor answers. The trimmed key is compared whole, so "model" does not match "model
// name", and only the first colon splits, so a value may contain others.
QString ProcField(const QString& text, const QString& key) {
  qsizetype from = 0;
  while (from < text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    if (end < 0) end = text.size();
    const QStringView line = QStringView(text).mid(from, end - from);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0 && line.left(colon).trimmed() == key) return line.mid(colon + 1).trimmed().toString();
    // For a last line without a newline, end is the text's size, so this steps past it and ends
    // the loop.
    from = end + 1;
  }
  return {};
}

QString FormatThousands(qint64 value) {
  const QString sep = QLocale::system().groupSeparator();
  QString digits = QString::number(value < 0 ? -value : value);
  // Works from the right so that an insertion does not move the places still to come: 1234567 gets
  // a separator at 4, then at 1, giving 1,234,567. The sign is added afterwards, so it is not
  // counted as a digit.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, sep.isEmpty() ? QStringLiteral(",") : sep);
  return value < 0 ? QLatin1Char('-') + digits : digits;
}

SystemFacts ReadSystemFacts() {
  SystemFacts f;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell; hardware_concurrency may itself answer 0.
  f.processors = online > 0 ? static_cast<int>(online) : static_cast<int>(std::thread::hardware_concurrency());

  const QString cpu = ReadSmallFile(QStringLiteral("/proc/cpuinfo"));
  f.vendor = ProcField(cpu, QStringLiteral("vendor_id"));
  f.model = ProcField(cpu, QStringLiteral("model name"));
  if (f.model.isEmpty()) f.model = ProcField(cpu, QStringLiteral("Processor"));
  // Split into words so that only the whole flag counts; a plain text search would also find
  // "mmxext".
  f.mmx = ProcField(cpu, QStringLiteral("flags")).split(QLatin1Char(' ')).contains(QStringLiteral("mmx"));

  const QString dmi = QStringLiteral("/sys/class/dmi/id/");
  f.biosName = ReadSmallFile(dmi + QStringLiteral("bios_vendor")).trimmed();
  f.biosVersion = ReadSmallFile(dmi + QStringLiteral("bios_version")).trimmed();
  f.biosDate = ReadSmallFile(dmi + QStringLiteral("bios_date")).trimmed();
  // One of the three texts is enough for the report to show its BIOS section.
  f.hasBios = !(f.biosName.isEmpty() && f.biosVersion.isEmpty() && f.biosDate.isEmpty());

  const QString mem = ReadSmallFile(QStringLiteral("/proc/meminfo"));
  // The field reads like "16384 kB"; the part before the first space is the number, and a missing
  // field becomes 0.
  f.totalKb = ProcField(mem, QStringLiteral("MemTotal")).section(QLatin1Char(' '), 0, 0).toLongLong();
  f.availableKb = ProcField(mem, QStringLiteral("MemAvailable")).section(QLatin1Char(' '), 0, 0).toLongLong();

  // Screens exist only under a QGuiApplication. With a plain QCoreApplication, or none yet, the
  // cast gives null and the screen fields keep their initial values.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = app->primaryScreen()) {
      f.bitsPerPixel = screen->depth();
      f.screenWidth = screen->size().width();
      f.screenHeight = screen->size().height();
    }
  }

  const QString release = ReadSmallFile(QStringLiteral("/etc/os-release"));
  f.osName = OsReleaseValue(release, QStringLiteral("PRETTY_NAME"));
  if (f.osName.isEmpty()) f.osName = QSysInfo::prettyProductName();
  struct utsname uts {};
  if (::uname(&uts) == 0) {
    f.osVersion = QString::fromLocal8Bit(uts.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(uts.release);
  }

  // The effective user's account may have no passwd entry; the USER variable is the fallback.
  if (const passwd* pw = ::getpwuid(::geteuid())) f.user = QString::fromLocal8Bit(pw->pw_name);
  if (f.user.isEmpty()) f.user = QString::fromLocal8Bit(qgetenv("USER"));
  f.computerName = QSysInfo::machineHostName();
  return f;
}

QStringList SystemInfoLines(const SystemFacts& f) {
  QStringList l;
  // Sections are parted by a line of one space, not by an empty line.
  const QString blank = QStringLiteral(" ");
  l << QStringLiteral("System Information Service: ") << blank << QStringLiteral("Hardware Configuration:");
  l << QStringLiteral(" Processor(s) : ") + QString::number(f.processors);
  l << QStringLiteral(" Processor Vendor : ") + f.vendor;
  // Trimming serves only the test for emptiness; a model that has text is shown as it was read.
  const QString model = f.model.trimmed().isEmpty() ? QStringLiteral("unknown") : f.model;
  l << QStringLiteral(" Processor Type : ") + model;
  if (f.mmx) l << QStringLiteral(" MMX : MMX");
  if (f.hasBios) {
    l << blank << QStringLiteral("BIOS Information:") << QStringLiteral(" BIOS Name: ") + f.biosName
      << QStringLiteral(" BIOS Version : ") + f.biosVersion << QStringLiteral(" BIOS Date : ") + f.biosDate;
  }
  l << blank << QStringLiteral("Memory Status: ")
    << QStringLiteral(" Total Physical Memory : ") + FormatThousands(f.totalKb) + QStringLiteral(" KB")
    << QStringLiteral(" Available Physical Memory : ") + FormatThousands(f.availableKb) + QStringLiteral(" KB");
  l << blank << QStringLiteral("Video Driver Information: ")
    << QStringLiteral(" Bits per Pixel : ") + QString::number(f.bitsPerPixel) + QStringLiteral("-Bit")
    << QStringLiteral(" Resolution : ") + QString::number(f.screenWidth) + QStringLiteral(" x ") +
           QString::number(f.screenHeight);
  l << blank << QStringLiteral("Operating System Information:")
    << QStringLiteral(" Operating System : ") + f.osName << QStringLiteral(" Version : ") + f.osVersion;
  l << blank << QStringLiteral("Identification:") << QStringLiteral(" User : ") + f.user
    << QStringLiteral(" ComputerName : ") + f.computerName << blank;
  return l;
}

}  // namespace velm

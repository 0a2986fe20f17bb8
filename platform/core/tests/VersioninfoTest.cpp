/*
 * Checks version numbers and texts against the build constants, and the machine report in two
 * ways: built from hand-made facts, where each line is compared exactly, and read from the running
 * machine, where only broad properties and the processor count are checked.
 */
#include "platform/core/Versioninfo.h"

#include "platform/core/BuildVersion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

TEST(VersionInfo, NumbersComeFromTheBuildVersion) {
  TVersionInfo info(nullptr);
  EXPECT_EQ(info.GetVersionNumber(0), velm::build::kVersionMajor);
  EXPECT_EQ(info.GetVersionNumber(1), velm::build::kVersionMinor);
  EXPECT_EQ(info.GetVersionNumber(2), velm::build::kVersionRelease);
  EXPECT_EQ(info.GetVersionNumber(3), velm::build::kVersionBuild);
  // Covers just below the range, just above it and far outside.
  for (int bad : {-1, 4, 100}) EXPECT_EQ(info.GetVersionNumber(bad), 0) << bad;
}

TEST(VersionInfo, Strings) {
  TVersionInfo info;
  EXPECT_EQ(info.TranslationKey(), "040904B0");
  EXPECT_EQ(info.GetVersionString(0), "English (United States)");
  EXPECT_EQ(info.GetVersionString(1), "Quillmarsh");
  EXPECT_EQ(info.GetVersionString(3), velm::build::kVersionText);
  EXPECT_EQ(info.GetVersionString(7), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(info.GetVersionString(8), "Velmorant");
  EXPECT_EQ(info.GetVersionString(9), velm::build::kVersionText);
  for (int bad : {-1, 11}) EXPECT_EQ(info.GetVersionString(bad), "") << bad;
}

// A long value is cut to 254 characters.
class LongCommentVersionInfo : public TVersionInfo {
 public:
  // m_strings starts at text index 1, so slot 9 is what GetVersionString(10) returns.
  LongCommentVersionInfo() { m_strings[9] = QString(300, 'c'); }
};

TEST(VersionInfo, LongValuesAreCut) {
  LongCommentVersionInfo info;
  EXPECT_EQ(info.GetVersionString(10), QString(254, 'c'));
}

TEST(SystemInfo, ReportLinesFromFacts) {
  velm::SystemFacts f;
  f.processors = 8;
  f.vendor = "GenuineIntel";
  // A model of blanks alone has to be reported as "unknown".
  f.model = " ";
  f.mmx = true;
  f.totalKb = 16384256;
  // Below 1000, so no separator may appear.
  f.availableKb = 999;
  f.bitsPerPixel = 24;
  f.screenWidth = 1920;
  f.screenHeight = 1080;
  f.osName = "Debian GNU/Linux 12 (bookworm)";
  f.osVersion = "Linux 6.1.0";
  f.user = "ann";
  f.computerName = "desk";
  // The report uses the locale's separator, and a locale without one is expected to fall back to a
  // comma.
  const QString sep = QLocale::system().groupSeparator().isEmpty() ? "," : QLocale::system().groupSeparator();
  const QStringList expected{
      "System Information Service: ", " ", "Hardware Configuration:", " Processor(s) : 8",
      " Processor Vendor : GenuineIntel", " Processor Type : unknown", " MMX : MMX",
      " ", "Memory Status: ", " Total Physical Memory : 16" + sep + "384" + sep + "256 KB",
      " Available Physical Memory : 999 KB", " ", "Video Driver Information: ", " Bits per Pixel : 24-Bit",
      " Resolution : 1920 x 1080", " ", "Operating System Information:",
      " Operating System : Debian GNU/Linux 12 (bookworm)", " Version : Linux 6.1.0", " ", "Identification:",
      " User : ann", " ComputerName : desk", " "};
  EXPECT_EQ(velm::SystemInfoLines(f), expected);

  f.hasBios = true;
  f.biosName = "SeaBIOS";
  const QStringList withBios = velm::SystemInfoLines(f);
  // Entries 0 to 6 end with the MMX line, so the BIOS block has to start at entry 7, with its own
  // blank line; version and date were left empty and still get their lines.
  EXPECT_EQ(withBios.mid(7, 5),
            QStringList({" ", "BIOS Information:", " BIOS Name: SeaBIOS", " BIOS Version : ", " BIOS Date : "}));
}

TEST(SystemInfo, ReadsThisMachine) {
  // The old entry shows that SystemInfo clears the list before filling it.
  QStringList lines{"old"};
  SystemInfo(lines);
  ASSERT_GE(lines.size(), 20);
  EXPECT_EQ(lines.first(), "System Information Service: ");
  // Entry 3 is the processor line: " Processor(s) : 8" gives " 8" after the colon, then 8.
  const int processors = lines.at(3).section(':', 1).trimmed().toInt();
  EXPECT_GE(processors, 1);
  EXPECT_EQ(processors, sysconf(_SC_NPROCESSORS_ONLN));  // the real count, not a fixed 1
  EXPECT_TRUE(lines.filter("Total Physical Memory").first().endsWith(" KB"));
  EXPECT_FALSE(lines.contains(" Total Physical Memory : 0 KB"));
  // The padding after the colon goes, the unit stays.
  EXPECT_EQ(velm::ProcField("MemTotal:       16384256 kB\nMemFree: 1 kB\n", "MemTotal"), "16384256 kB");
}

}  // namespace

// The store file itself: damaged files, and two processes at once.
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <thread>

namespace {

// Shared by the tests of this file. A test that checks it clears it first, because other tests
// install the handler only to keep warnings out of the output and leave the texts behind.
QStringList g_warnings;
// Qt takes a plain function pointer as message handler, which cannot capture anything, so the
// texts go to the global list. Messages of other types are dropped while it is installed.
void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) g_warnings << text;
}

// ASSERT_TRUE needs a void function and leaves only this helper: after a failed open the calling
// test runs on, with the failure recorded.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A file that cannot be opened reads the same as one of no bytes.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store with enough values to span many pages, then closed.
void FillStore(const QString& file) {
  {
    // The block ends the accessor before the release below, so it is gone when the thread's
    // connection is let go.
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true));
    // 400 values of 100 letters each are 40,000 characters, far more than the 8192 bytes the junk
    // pages case asks for. The letter follows the index, so value1 holds 100 times "b".
    for (int i = 0; i < 400; ++i) reg.WriteString(QString("value%1").arg(i), QString(100, QChar('a' + i % 26)));
  }
  TRegistry::ReleaseThreadConnections();  // the last close folds the journal into the file
}

// One way of spoiling a store. The damage function gets the path and leaves the file there;
// movedAside says whether the test then expects one copy beside it and one warning.
struct DamageCase {
  const char* label;
  std::function<void(const QString& file)> damage;
  bool movedAside;
};

TEST(RegistryStoreFile, DamagedFileIsMovedAsideAndAFreshStoreStarts) {
  const DamageCase cases[] = {
      {"junk text", [](const QString& f) { WriteFile(f, QByteArray("this is not a database\n").repeated(200)); },
       true},
      {"junk pages",
       [](const QString& f) {
         // Bytes 2048 to 6143 of a real store become junk while the length and the file header
         // stay the same. The file still looks like a database from its start, so the damage shows
         // only when the pages behind it are looked at.
         FillStore(f);
         QByteArray bytes = ReadFile(f);
         // Ensures that the overwritten range lies wholly inside the file; past the end, replace
         // would not give the damage meant here.
         ASSERT_GT(bytes.size(), 8192);
         bytes.replace(2048, 4096, QByteArray(4096, '\xab'));
         WriteFile(f, bytes);
       },
       true},
      {"another program's database",
       [](const QString& f) {
         // The store is built under a second name and only its bytes are copied, so the file under
         // test has had no connection and no journal of its own. The second name does not match
         // the "damaged-*" pattern searched below.
         const QString other = f + ".other";
         FillStore(other);
         // A sound SQLite file that is not marked as ours: clear the
         // application id in the header (4 bytes at offset 68).
         QByteArray bytes = ReadFile(other);
         bytes.replace(68, 4, QByteArray(4, '\0'));
         WriteFile(f, bytes);
       },
       true},
      {"empty file", [](const QString& f) { WriteFile(f, QByteArray()); }, false},
  };
  // Each case gets its own folder, so the count of files moved aside starts at zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.sqlite");
    c.damage(file);
    // Must be read before the store is opened, since opening may put a new file in this place. The
    // copy moved aside is compared with it byte for byte.
    const QByteArray before = ReadFile(file);

    // Cleared after the damage is done, so that only warnings from opening the damaged file are
    // counted.
    g_warnings.clear();
    const auto previous = qInstallMessageHandler(CaptureWarnings);
    {
      TRegistry reg(file);
      // FillStore created this very key in two of the cases, so finding it here would mean that
      // old content had survived. The value1 read below checks the same for a value.
      EXPECT_FALSE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", false));
      ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true));
      EXPECT_EQ(reg.ReadString("value1"), "");  // missing, not an error
      reg.WriteString("skin", "Blue");
      EXPECT_EQ(reg.ReadString("skin"), "Blue");
    }
    qInstallMessageHandler(previous);

    const QStringList aside = QDir(dir.path()).entryList({"registry.sqlite.damaged-*"}, QDir::Files);
    if (c.movedAside) {
      // Stops the test when there is no copy, because aside[0] is used below.
      ASSERT_EQ(aside.size(), 1) << aside.join(", ").toStdString();
      EXPECT_EQ(ReadFile(dir.filePath(aside[0])), before);  // kept as it was
      // One warning for the whole block, though it makes several calls: recovery happens once and
      // the new store serves the rest. The text must name the copy so that a user can find it.
      ASSERT_EQ(g_warnings.size(), 1);
      EXPECT_TRUE(g_warnings[0].contains("damaged")) << g_warnings[0].toStdString();
      EXPECT_TRUE(g_warnings[0].contains(aside[0])) << g_warnings[0].toStdString();
    } else {
      // SQLite takes a file of no bytes as a new database, so there is nothing to keep and nothing
      // to warn about.
      EXPECT_TRUE(aside.isEmpty());
      EXPECT_TRUE(g_warnings.isEmpty());
    }
    // The connection is cached for this thread and would otherwise outlive the folder, which is
    // removed at the end of the round.
    TRegistry::ReleaseThreadConnections();
  }
}

// A store the program wrote before its values became one table keyed by
// name: opened now, it keeps every value, its type, the case of its name and
// its place in the listing, and new values come after the old ones.
TEST(RegistryStoreFile, AStoreOfTheFirstFormatKeepsItsValuesAndTheirOrder) {
  QTemporaryDir dir;
  const QString file = dir.filePath("registry.sqlite");
  {
    // Built with the SQLite API directly, because TRegistry would write the present format.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // The rows are inserted out of id order on purpose: ids 7, 2, 5, 3 must come out as 2, 3, 5,
    // 7, that is Skin, Blob, Count, Zeta. The three root keys have ids 1 to 3, matching RootId
    // (root + 1), and the type numbers are those of RegValueType. The application id marks the
    // file as ours and user_version 1 as the first format.
    const char* v1 =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE keys(id INTEGER PRIMARY KEY, root INTEGER NOT NULL, parent INTEGER,"
        " name TEXT NOT NULL, path TEXT NOT NULL, path_lc TEXT NOT NULL, UNIQUE(root, path_lc));"
        "CREATE INDEX keys_parent ON keys(parent);"
        "CREATE TABLE reg_values(id INTEGER PRIMARY KEY,"
        " key_id INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
        " name TEXT NOT NULL, name_lc TEXT NOT NULL, type INTEGER NOT NULL, data, UNIQUE(key_id, name_lc));"
        "INSERT INTO keys(id, root, parent, name, path, path_lc) VALUES"
        " (1, 0, NULL, '', '', ''), (2, 1, NULL, '', '', ''), (3, 2, NULL, '', '', ''),"
        " (4, 0, 1, 'Software', 'Software', 'software');"
        "INSERT INTO reg_values(id, key_id, name, name_lc, type, data) VALUES"
        " (7, 4, 'Zeta', 'zeta', 1, 'last'), (2, 4, 'Skin', 'skin', 1, 'Blue'), (5, 4, 'Count', 'count', 2, 12),"
        " (3, 4, 'Blob', 'blob', 3, x'0001ff');"
        "PRAGMA application_id=1448232263; PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  {
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    // The first open has converted the store by now. The old ids decide the order, neither the
    // names nor the order of insertion.
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Skin", "Blob", "Count", "Zeta"}));
    EXPECT_EQ(reg.ReadString("skin"), "Blue");
    EXPECT_EQ(reg.ReadInteger("COUNT"), 12);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), QByteArray("\x00\x01\xff", 3));
    // Overwriting under another case must keep both the place and the spelling "Zeta", while
    // "Added" has to get a place behind the highest converted one.
    reg.WriteString("zeta", "overwritten");
    reg.WriteString("Added", "new");
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Skin", "Blob", "Count", "Zeta", "Added"}));
    EXPECT_EQ(reg.ReadString("Zeta"), "overwritten");
  }
  // Drops the cached connection, so that the next accessor really opens the file again.
  TRegistry::ReleaseThreadConnections();
  TRegistry again(file);   // converted once: the next open reads it as it is
  ASSERT_TRUE(again.OpenKey("\\Software", false));
  EXPECT_EQ(again.GetValueNames(), QStringList({"Skin", "Blob", "Count", "Zeta", "Added"}));
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.damaged-*"}).isEmpty());
}

// A store of the first format whose conversion fails half-way (a value the
// new table refuses): the conversion is rolled back whole, so the store keeps
// its first format and every value, is not taken for damaged, and converts
// once the value is mended.
TEST(RegistryStoreFile, AFailedConversionLeavesTheStoreAsItWas) {
  QTemporaryDir dir;
  const QString file = dir.filePath("registry.sqlite");
  // Looks at the file through a connection of its own, since opening it with TRegistry would start
  // the conversion again. Gives the first column of each row followed by a semicolon, the error
  // text if the statement does not compile, and an empty string for a statement without rows.
  const auto query = [&](const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ';';
    else
      out = QString::fromUtf8(sqlite3_errmsg(db));
    // A connection with an unfinished statement refuses to close, so the statement goes first.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  };
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // A first-format store whose values table let a name be missing.
    const char* v1 =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE keys(id INTEGER PRIMARY KEY, root INTEGER NOT NULL, parent INTEGER,"
        " name TEXT NOT NULL, path TEXT NOT NULL, path_lc TEXT NOT NULL, UNIQUE(root, path_lc));"
        "CREATE TABLE reg_values(id INTEGER PRIMARY KEY, key_id INTEGER NOT NULL, name TEXT, name_lc TEXT NOT NULL,"
        " type INTEGER NOT NULL, data, UNIQUE(key_id, name_lc));"
        "INSERT INTO keys(id, root, parent, name, path, path_lc) VALUES"
        " (1, 0, NULL, '', '', ''), (2, 1, NULL, '', '', ''), (3, 2, NULL, '', '', ''),"
        " (4, 0, 1, 'Software', 'Software', 'software');"
        "INSERT INTO reg_values(id, key_id, name, name_lc, type, data) VALUES"
        " (1, 4, 'Skin', 'skin', 1, 'Blue'), (2, 4, NULL, 'count', 2, 12);"
        "PRAGMA application_id=1448232263; PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  const auto previous = qInstallMessageHandler(CaptureWarnings);
  {
    // The key is in the file, yet OpenKey answers false, because the store cannot be brought to
    // the present format.
    TRegistry reg(file);
    EXPECT_FALSE(reg.OpenKey("\\Software", false));
  }
  TRegistry::ReleaseThreadConnections();
  qInstallMessageHandler(previous);
  // Version, tables and rows are checked separately: a partial rollback could restore one and
  // leave another, such as a half-filled new table.
  EXPECT_EQ(query("PRAGMA user_version"), "1;");
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), "keys;reg_values;");
  // Uses name_lc because the second row has a NULL name, and joining text with NULL gives NULL in
  // SQL.
  EXPECT_EQ(query("SELECT name_lc || '=' || data FROM reg_values ORDER BY id"), "skin=Blue;count=12;");
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.damaged-*"}).isEmpty());

  // An UPDATE returns no rows, so the empty string means that it compiled and gave no error text.
  EXPECT_EQ(query("UPDATE reg_values SET name='Count' WHERE id=2"), "");
  TRegistry mended(file);
  ASSERT_TRUE(mended.OpenKey("\\Software", false));
  EXPECT_EQ(mended.GetValueNames(), QStringList({"Skin", "Count"}));
  EXPECT_EQ(mended.ReadInteger("count"), 12);
}

// Failing to open is not the same as damage: nothing may be moved aside. Questions about existence
// and OpenKey answer false, while reading, writing and listing values throw.
TEST(RegistryStoreFile, AStoreThatCannotBeOpenedFailsEveryCallWithoutMovingIt) {
  QTemporaryDir dir;
  const QString file = dir.filePath("registry.sqlite");
  ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file should be
  const auto previous = qInstallMessageHandler(CaptureWarnings);
  TRegistry reg(file);
  EXPECT_FALSE(reg.OpenKey("\\Software", true));
  EXPECT_FALSE(reg.KeyExists("\\Software"));
  EXPECT_FALSE(reg.ValueExists("v"));
  EXPECT_THROW(reg.ReadString("v"), ERegistryException);
  EXPECT_THROW(reg.WriteString("v", "x"), ERegistryException);
  EXPECT_THROW(reg.GetValueNames(), ERegistryException);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(QFileInfo(file).isDir());
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.damaged-*"}).isEmpty());
}

TEST(RegistryStoreFile, TwoProcessesWritingOneKeyLoseNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath("registry.sqlite");  // both processes also race to create it
  // The helper program has to be built into the same folder as this test.
  const QString writer = QCoreApplication::applicationDirPath() + "/registry_test_writer";
  ASSERT_TRUE(QFile::exists(writer)) << writer.toStdString();
  constexpr int kCount = 300;

  std::unique_ptr<QProcess> procs[2];
  const char* prefixes[2] = {"a", "b"};
  // Both are started before either is waited for, so that their writes overlap.
  for (int i = 0; i < 2; ++i) {
    procs[i] = std::make_unique<QProcess>();
    procs[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    procs[i]->start(writer, {file, prefixes[i], QString::number(kCount)});
  }
  for (auto& p : procs) {
    ASSERT_TRUE(p->waitForStarted(30000));
  }
  for (auto& p : procs) {
    // After four minutes a process is killed, which counts as a crash exit and so fails the check
    // below instead of hanging the test run.
    if (!p->waitForFinished(240000)) p->kill(), p->waitForFinished();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }

  TRegistry reg(file);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Shared", false));
  // 300 values from each process and the shared "last" make 601. Either process may have written
  // "last" finally, so a299 and b299 are both right.
  EXPECT_EQ(reg.GetValueNames().size(), 2 * kCount + 1);  // "last" once
  EXPECT_TRUE(QStringList({QString("a%1").arg(kCount - 1), QString("b%1").arg(kCount - 1)}).contains(reg.ReadString("last"))) << reg.ReadString("last").toStdString();
  for (const char* prefix : prefixes)
    for (int i = 0; i < kCount; ++i)
      ASSERT_EQ(reg.ReadString(prefix + QString::number(i)), QString::number(i)) << prefix << i;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", false));
  EXPECT_EQ(reg.GetKeyNames(), QStringList({"Shared"}));  // created once, not twice
}

TEST(RegistryStoreFile, ThreadsEachUseTheirOwnConnection) {
  QTemporaryDir dir;
  const QString file = dir.filePath("registry.sqlite");
  constexpr int kCount = 200;
  // Counted by both threads at once, hence atomic.
  std::atomic<int> failures{0};
  auto write = [&](const QString& prefix) {
    // An exception leaving a thread's function would end the whole program, so it is counted as a
    // failure instead.
    try {
      for (int i = 0; i < kCount; ++i) {
        // A new accessor in each round, while the connection behind it is the one cached for the
        // thread.
        TRegistry reg(file);
        if (!reg.OpenKey("\\Shared", true)) ++failures;
        reg.WriteInteger(prefix + QString::number(i), i);
      }
    } catch (const ERegistryException&) {
      ++failures;
    }
    // Has to run on the thread itself, because a connection serves only the thread that opened it.
    TRegistry::ReleaseThreadConnections();
  };
  std::thread a(write, QStringLiteral("a")), b(write, QStringLiteral("b"));
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  TRegistry reg(file);
  ASSERT_TRUE(reg.OpenKey("\\Shared", false));
  EXPECT_EQ(reg.GetValueNames().size(), 2 * kCount);
  EXPECT_EQ(reg.ReadInteger("b199"), 199);

  // An accessor stays with its thread: elsewhere it refuses instead of sharing the connection.
  bool threw = false;
  // A plain bool is enough for threw: join() puts the write before the check.
  std::thread([&] {
    try {
      reg.ReadInteger("b199");
    } catch (const ERegistryException&) {
      threw = true;
    }
  }).join();
  EXPECT_TRUE(threw);
}

}  // namespace

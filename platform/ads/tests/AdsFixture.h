/*
 * Gives table tests a fresh home folder with an open connection on its data folder, and helpers
 * that create, open and fill tables there. Tables are encrypted with one shared password unless a
 * test asks for a plain one.
 */
#pragma once
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "testsupport/TempHome.h"
#include <QDir>
#include <gtest/gtest.h>

namespace velm::test {

inline const QString kPassword = QStringLiteral("Nine2Ten");

// A fresh data folder with a connection on it.
class AdsFixture : public ::testing::Test {
 protected:
  AdsFixture() {
    // Connect throws when its folder does not exist, so the folder is made first.
    QDir().mkpath(home.dataFolder());
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
  }
  QString Path(const QString& file) const { return home.dataFolder() + "/" + file; }
  // Creates a table, encrypted with kPassword unless `plain`.
  void Create(const QString& file, const QString& fields, bool plain = false) {
    AdsCreateTable(Path(file), ADS_ADT, ADS_ANSI, 9, fields);
    if (plain) return;
    TAdsTable t(&conn);
    t.SetTableName(file);
    t.Open();
    // AdsEncryptTable takes no password of its own, so it must be enabled on the table beforehand.
    t.AdsEnableEncryption(kPassword);
    t.AdsEncryptTable();
    t.Close();
  }
  void OpenEncrypted(TAdsTable& t, const QString& name) {
    t.SetTableName(name);
    t.Open();
    t.AdsEnableEncryption(kPassword);
  }
  // Appends rows given as field=value maps.
  void AddRows(const QString& name, const std::vector<std::vector<std::pair<QString, QVariant>>>& rows) {
    TAdsTable t(&conn);
    OpenEncrypted(t, name);
    for (const auto& r : rows) {
      t.Append();
      for (const auto& [f, v] : r) t.FieldByName(f)->SetValue(v);
      t.Post();
    }
  }

  // Declared before `conn`, so the connection is destroyed first, while its folder object still
  // lives.
  TempHome home;
  TAdsConnection conn;
};

}  // namespace velm::test

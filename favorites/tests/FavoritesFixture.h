#pragma once
// A data folder made by the checker, a connection to it and a favourites
// store whose current user the test sets.
#include <gtest/gtest.h>

#include "favorites/FavoritesStore.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsTable.h"
#include "store/Constantsu.h"
#include "store/tests/DataModuleSupport.h"

#include <gtest/gtest.h>

namespace velm::test {

struct FavoriteRow {
  int parent = 0;
  QString title;
  bool folder = false;
  int owner = 1;
  QVariant privacy = 0;  // invalid: empty
  int order = 0;
  QString url = {};
};

class FavoritesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyCheckedFolder(home.dataFolder()));
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    store = std::make_unique<favorites::FavoritesStore>(&conn, [this] { return user; });
  }

  // Adds a row as another program would; returns its DBID.
  int Add(const FavoriteRow& r) {
    TAdsTable t(&conn);
    t.SetTableName("favorites");
    OpenEncryptedTable(t);
    t.Append();
    t.FieldByName("PARENTID")->SetAsInteger(r.parent);
    t.FieldByName("TITLE")->SetAsString(r.title);
    t.FieldByName("IS_FOLDER")->SetAsBoolean(r.folder);
    t.FieldByName("USERID")->SetAsInteger(r.owner);
    if (r.privacy.isValid()) t.FieldByName("PRIVATE")->SetAsInteger(r.privacy.toInt());
    t.FieldByName("ORDER")->SetAsInteger(r.order);
    t.FieldByName("URL")->SetAsString(r.url);
    t.Post();
    const int id = t.FieldByName("DBID")->AsInteger();
    CloseEncryptedTable(t);
    return id;
  }

  QVariant Field(int dbid, const QString& field) {
    TAdsTable t(&conn);
    t.SetTableName("favorites");
    OpenEncryptedTable(t);
    const QVariant v = t.LookupValue("DBID", dbid, field);
    CloseEncryptedTable(t);
    return v;
  }

  TempHome home;
  TAdsConnection conn;
  favorites::FavoriteUser user{1, false};
  std::unique_ptr<favorites::FavoritesStore> store;
};

}  // namespace velm::test

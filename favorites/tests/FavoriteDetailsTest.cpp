// The values of the link and folder dialogs without widgets: a favourites row
// read into the dialog's values and written back, the security boxes, the
// access mode, the swatch, and a folder's settings over its subtree.
#include "favorites/FavoriteDetails.h"
#include "favorites/tests/FavoritesFixture.h"

#include <csignal>
#include <sys/resource.h>

namespace velm::test {
namespace {

using namespace velm::favorites;

QVariantMap BaseRow() {
  return {{"DBID", 7},         {"GUID", "ABCDEFGHIJ"}, {"USERID", 1},         {"TITLE", "Wiki"},
          {"URL", "http://wiki.test/"}, {"LOGIN", false},  {"STICKY_TITLE", true}, {"RATING", 4},
          {"COLOR", 255},      {"NEWPAGE", true},      {"GRAPHICS", QVariant()}, {"POPUPS", 2},
          {"AUTO_REFRESH", 600}, {"MULTIMEDIA", 3},    {"PRIVATE", 2},
          {"NO_CACHE", true},  {"NO_DLACTIVEXCTLS", false}, {"NO_RUNACTIVEXCTLS", QVariant()},
          {"NO_JAVA", true},   {"NO_SCRIPTS", false},  {"SILENT", QVariant()}, {"SCRIPT_ERROR_DIALOG", true}};
}

bool Same(const QVariant& a, const QVariant& b) {
  const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
  return an || bn ? an == bn : a.toString() == b.toString();
}

// Every field the dialog writes comes back as it was read, unless the case
// says otherwise.
TEST(FavoriteDetailsTest, RowsComeBackFromTheDialogValuesUnchangedExceptWhereTheyMustNot) {
  struct Case {
    const char* name;
    QVariantMap changes;
    QString startUrl;
    QVariantMap expected;  // fields written differently from the row
    bool colorWritten = true;
  };
  const std::vector<Case> cases = {
      {"every control as stored", {}, {}, {}},
      {"tri-states true and false", {{"GRAPHICS", true}, {"NO_CACHE", false}}, {}, {}},
      {"protected stays protected", {{"PRIVATE", 1}}, {}, {}},
      {"empty privacy is public", {{"PRIVATE", QVariant()}}, {}, {{"PRIVATE", 0}}},
      {"rating above the list is clamped", {{"RATING", 9}}, {}, {{"RATING", 5}}},
      {"unlisted refresh stores none", {{"AUTO_REFRESH", 77}}, {}, {{"AUTO_REFRESH", 0}}},
      {"the longest refresh is listed", {{"AUTO_REFRESH", 86400}}, {}, {}},
      {"multimedia is taken mod 5", {{"MULTIMEDIA", 7}}, {}, {{"MULTIMEDIA", 2}}},
      {"no colour leaves the field alone", {{"COLOR", QVariant()}}, {}, {}, false},
      {"log-in page and page after it", {{"LOGIN", true}, {"URL", "http://site.test/home"}}, "http://site.test/login", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap row = BaseRow();
    for (auto it = c.changes.begin(); it != c.changes.end(); ++it) row[it.key()] = it.value();
    const LinkDetails d = LinkDetailsOfRow(row, c.startUrl);
    const LinkWrite w = LinkWriteOfDetails(d, true);
    EXPECT_EQ(w.startUrl, c.startUrl);
    EXPECT_EQ(w.fields.contains("COLOR"), c.colorWritten);
    for (auto it = w.fields.begin(); it != w.fields.end(); ++it) {
      const QVariant want = c.expected.contains(it.key()) ? c.expected.value(it.key()) : row.value(it.key());
      EXPECT_TRUE(Same(it.value(), want)) << it.key().toStdString() << ": " << it.value().toString().toStdString()
                                          << " instead of " << want.toString().toStdString();
    }
  }
}

TEST(FavoriteDetailsTest, AutomaticLoginSwapsTheLogInPageAndThePageAfterIt) {
  QVariantMap row = BaseRow();
  row["LOGIN"] = true;
  row["URL"] = "http://site.test/home";
  LinkDetails d = LinkDetailsOfRow(row, "http://site.test/login");
  // "URL" shows the log-in page, the page after log-in below it.
  EXPECT_EQ(d.url, "http://site.test/login");
  EXPECT_EQ(d.destination, "http://site.test/home");
  EXPECT_TRUE(d.useDestination);

  // Log-in on, no page after it: URL empty, START_URL the log-in page.
  LinkDetails noPage = d;
  noPage.useDestination = false;
  LinkWrite w = LinkWriteOfDetails(noPage, true);
  EXPECT_EQ(w.fields["URL"].toString(), "");
  EXPECT_EQ(w.startUrl, "http://site.test/login");

  // Log-in on and the box checked but empty: refused.
  LinkDetails empty = d;
  empty.destination.clear();
  EXPECT_EQ(CheckLinkDetails(empty), kMsgChooseDestination);
  EXPECT_EQ(CheckLinkDetails(d), "");

  // Switched off: the page after log-in becomes the address again.
  SetLogin(d, false);
  w = LinkWriteOfDetails(d, true);
  EXPECT_EQ(w.fields["URL"].toString(), "http://site.test/home");
  EXPECT_EQ(w.startUrl, "");
  EXPECT_FALSE(w.fields["LOGIN"].toBool());
  EXPECT_EQ(CheckLinkDetails(d), "");
}

TEST(FavoriteDetailsTest, SecurityBoxesShowTheirFieldOrItsOppositeAndGreyForEmpty) {
  // Box states: 0 clear, 1 grey, 2 checked.
  struct Case {
    const char* field;
    int state;  // 0 empty, 1 false, 2 true
    int box;
  };
  const std::vector<Case> cases = {
      {"NO_SCRIPTS", 2, 0}, {"NO_SCRIPTS", 1, 2}, {"NO_SCRIPTS", 0, 1},
      {"SILENT", 2, 2}, {"SILENT", 1, 0}, {"NO_CACHE", 2, 2}, {"SCRIPT_ERROR_DIALOG", 0, 1},
  };
  const auto& options = SecurityOptions();
  const auto option = [&](const char* field) {
    return std::find_if(options.begin(), options.end(), [&](const SecurityOption& o) { return field == QString(o.field); });
  };
  for (const Case& c : cases) {
    const auto it = option(c.field);
    ASSERT_NE(it, options.end());
    EXPECT_EQ(MissingSecurityOption(*it), nullptr) << c.field;
    EXPECT_EQ(BoxOfSecurity(*it, c.state), c.box) << c.field << " " << c.state;
    EXPECT_EQ(SecurityOfBox(*it, c.box), c.state) << c.field << " " << c.box;
  }
  // ActiveX and Java never run here: clear whatever the field holds.
  for (const char* field : {"NO_DLACTIVEXCTLS", "NO_RUNACTIVEXCTLS", "NO_JAVA"}) {
    const auto it = option(field);
    ASSERT_NE(it, options.end());
    EXPECT_NE(MissingSecurityOption(*it), nullptr) << field;
    for (int state : {0, 1, 2}) EXPECT_EQ(BoxOfSecurity(*it, state), 0) << field << " " << state;
  }
  EXPECT_FALSE(ValueOfTriState(0).isValid());
  EXPECT_EQ(ValueOfTriState(1), QVariant(false));
  EXPECT_EQ(TriStateOf(QVariant(true)), 2);
}

TEST(FavoriteDetailsTest, AccessModeKeepsAProtectedLinkUntilAnotherModeIsChosen) {
  struct Case {
    int stored, mode, expected;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {0, 1, 2}, {1, 0, 1}, {1, 1, 2}, {2, 1, 2}, {2, 0, 0}}) {
    EXPECT_EQ(PrivacyOfAccessMode(c.mode, c.stored), c.expected) << c.stored << " " << c.mode;
  }
  EXPECT_EQ(AccessModeOfPrivacy(1), 0);
  EXPECT_EQ(AccessModeOfPrivacy(2), 1);
}

TEST(FavoriteDetailsTest, TheSwatchIsFramedAndFilledWithTheColourOrTheNoneColour) {
  const QImage red = ColorSwatch(255);
  EXPECT_EQ(red.pixel(0, 0) & 0xFFFFFF, 0x563412u);
  EXPECT_EQ(red.pixel(8, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(ColorSwatch(kNoColor).pixel(8, 8) & 0xFFFFFF, 0x95EE93u);
}

// A link's tables are separate files, committed one after the other. A disk
// that fills during the commits (here: a file size limit, so only the table
// with a large write fails) leaves the favourites row, which makes the change
// visible, as it was, and the error names the tables that kept the change.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails with EFBIG instead
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
};

TEST_F(FavoritesFixture, ACommitThatFailsLeavesTheFavouriteAsItWasAndNamesWhatKeptTheChange) {
  const auto lookup = [&](const char* table, const char* keyField, const QVariant& key, const char* field) {
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    const QVariant v = t.LookupValue(keyField, key, field);
    CloseEncryptedTable(t);
    return v;
  };
  const struct {
    const char* failing;
    QString url;
    QImage icon;
    const char* kept;  // empty: nothing was kept
  } cases[] = {
      {"qk", "http://bank.test/" + QString(2 << 20, 'q'), QImage(16, 16, QImage::Format_RGB32), ""},
      {"fav_ico", "http://bank.test/login", QImage(1024, 1024, QImage::Format_RGB32), "kept in qk only; fav_ico "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    const int id = Add({0, "Bank", false, 1, 0, 0, "http://bank.test/accounts"});
    FavoriteDetailsStore details(&conn, store.get());
    LinkDetails d = LinkDetailsOfRow(details.Row(id), details.StartUrl(id));
    d.guid = details.EnsureGuid(id);
    d.title = "Renamed";
    SetLogin(d, true);
    d.url = c.url;
    d.quickKey = QString("bank%1").arg(++n);
    FavoriteDetailsStore::LinkOptions options;
    options.storeIcon = true;
    options.icon = c.icon;
    QString error;
    {
      FileSizeLimit limit(1 << 20);
      try {
        details.StoreLink(d, options);
      } catch (const EDatabaseError& e) {
        error = QString::fromUtf8(e.what());
      }
    }
    ASSERT_FALSE(error.isEmpty());
    if (*c.kept) EXPECT_TRUE(error.contains(c.kept)) << error.toStdString();
    else EXPECT_FALSE(error.contains("kept in")) << error.toStdString();
    EXPECT_EQ(Field(id, "TITLE").toString(), "Bank");
    EXPECT_FALSE(Field(id, "LOGIN").toBool());
    EXPECT_TRUE(lookup("favorites_login", "LINK_ID", id, "START_URL").isNull());
    EXPECT_TRUE(lookup("fav_ico", "FAV_ID", id, "ICO").isNull());
    EXPECT_EQ(lookup("qk", "ID", d.quickKey, "GUID").toString(), *c.kept ? d.guid : QString());
  }
}

// A folder's settings over a three-level tree holding another user's rows.
class FolderStoreTest : public FavoritesFixture {
 protected:
  void SetUp() override {
    FavoritesFixture::SetUp();
    folder = Add({0, "Work", true, 1});
    link1 = Add({folder, "One", false, 1});
    sub = Add({folder, "Sub", true, 1});
    link2 = Add({sub, "Two", false, 1});
    bobPrivate = Add({sub, "Bob's", false, 2, 2});
    subsub = Add({sub, "Deeper", true, 1});
    link3 = Add({subsub, "Three", false, 1});
    bobPublic = Add({subsub, "Bob's public", false, 2, 0});
    outside = Add({0, "Outside", false, 1});
    details = std::make_unique<FavoriteDetailsStore>(&conn, store.get());
  }
  FolderDetails Settings() {
    FolderDetails d = FolderDetailsOfRow(details->Row(folder));
    d.title = "Work renamed";
    d.multimedia = 4;
    d.graphics = 1;
    d.popups = 3;
    return d;
  }
  int folder, link1, sub, link2, bobPrivate, subsub, link3, bobPublic, outside;
  std::unique_ptr<FavoriteDetailsStore> details;
};

TEST_F(FolderStoreTest, SubtreeChangesEveryRowOfTheUserAtAllLevelsAndNoOtherRow) {
  EXPECT_EQ(details->StoreFolder(Settings(), true), 5);
  for (int id : {folder, link1, sub, link2, subsub, link3}) {
    EXPECT_EQ(Field(id, "MULTIMEDIA").toInt(), 4) << id;
    EXPECT_EQ(Field(id, "GRAPHICS"), QVariant(false)) << id;
    EXPECT_EQ(Field(id, "POPUPS").toInt(), 3) << id;
    EXPECT_TRUE(Field(id, "COLOR").isNull()) << id;  // no colour chosen
  }
  for (int id : {bobPrivate, bobPublic, outside}) {
    EXPECT_EQ(Field(id, "MULTIMEDIA").toInt(), 0) << id;
    EXPECT_EQ(Field(id, "POPUPS").toInt(), 0) << id;
  }
  EXPECT_EQ(Field(folder, "TITLE").toString(), "Work renamed");
  EXPECT_EQ(Field(sub, "TITLE").toString(), "Sub");  // titles are not copied

  // Default graphics clears the field below; a chosen colour goes down too.
  FolderDetails d = Settings();
  d.graphics = 0;
  d.color = 255;
  details->StoreFolder(d, true);
  EXPECT_TRUE(Field(link3, "GRAPHICS").isNull());
  EXPECT_EQ(Field(link3, "COLOR").toInt(), 255);
  EXPECT_TRUE(Field(bobPublic, "COLOR").isNull());
}

TEST_F(FolderStoreTest, FolderOnlyAnotherUsersFolderAndAnAdministrator) {
  EXPECT_EQ(details->StoreFolder(Settings(), false), 0);
  EXPECT_EQ(Field(folder, "MULTIMEDIA").toInt(), 4);
  EXPECT_EQ(Field(link1, "MULTIMEDIA").toInt(), 0);

  // Another user may not change the folder at all.
  user = {2, false};
  EXPECT_EQ(details->StoreFolder(Settings(), true), 0);
  EXPECT_EQ(Field(link1, "MULTIMEDIA").toInt(), 0);
  EXPECT_EQ(Field(folder, "TITLE").toString(), "Work renamed");

  // An administrator changes every row below.
  user = {3, true};
  EXPECT_EQ(details->StoreFolder(Settings(), true), 7);
  EXPECT_EQ(Field(bobPrivate, "MULTIMEDIA").toInt(), 4);
}

}  // namespace
}  // namespace velm::test

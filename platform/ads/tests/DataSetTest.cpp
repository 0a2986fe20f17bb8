/*
 * Exercises datasets, their fields and the two item models on top of them against real table
 * files. Rows go in through Append, field setters and Post, and are then checked through the
 * cursor, through RowValue without moving it, or after a Refresh or reopen that reads the file
 * again. RecNo counts rows from 1 while RowValue and the models count from 0, so many expectations
 * differ by one. The look-up tests take their expected row from a plain walk over the rows, and
 * the model tests link dataset and model by one TDataSource.
 */
#include "platform/ads/DayNumber.h"
#include "platform/ads/tests/AdsFixture.h"
#include <QFile>

using namespace velm::test;

namespace {

// TITLE holds ten characters only, so test titles must stay within that unless the cut itself is
// what is tested.
const QString kFavFields = QStringLiteral(
    "DBID,AutoInc,0;PARENTID,Integer,0;TITLE,Char,10;USERID,Integer,0;PRIVATE,ShortInt,0;"
    "IS_FOLDER,Logical,0;CREATION_TIME,TimeStamp,0;ORDER,Integer,0;ICO,Binary,1;NOTE,Memo,1;");

// GoogleTest builds a new fixture for each test, so every test here starts with an empty table
// whose DBID numbering is its own.
class TableTest : public AdsFixture {
 protected:
  TableTest() { Create("FAVORITES.ADT", kFavFields); }
};

TEST_F(TableTest, AppendPostReadsBackWithAutoIncAndTypes) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10));
  t.Append();
  t.FieldByName("TITLE")->SetAsString("it's \"quoted\" and long");
  t.FieldByName("PARENTID")->SetAsInteger(0);
  t.FieldByName("IS_FOLDER")->SetAsBoolean(true);
  t.FieldByName("CREATION_TIME")->SetAsDateTime(when);
  // The length is given because the bytes contain a zero, where a plain C string would end.
  t.FieldByName("ICO")->SetAsBytes(QByteArray("BM\0\1\2", 5));
  t.FieldByName("NOTE")->SetAsString("line1\nline2");
  t.Post();
  // The number is readable right after Post, with no Refresh: the dataset has to bring the
  // generated DBID back into the current row.
  const int id = t.FieldByName("DBID")->AsInteger();
  EXPECT_GT(id, 0);
  t.Append();
  t.FieldByName("TITLE")->SetAsString("second   ");
  t.Post();
  EXPECT_EQ(t.FieldByName("DBID")->AsInteger(), id + 1);
  t.Close();

  // Opening again makes the checks below read what was stored, not what the first session still
  // had in memory. The name now carries its extension and other letter case, yet means the same
  // table.
  OpenEncrypted(t, "FAVORITES.ADT");
  ASSERT_EQ(t.RecordCount(), 2);
  t.First();
  // The first ten characters are kept, counting the apostrophe, the blank and the opening quote.
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "it's \"quot");   // cut to size 10
  EXPECT_TRUE(t.FieldByName("IS_FOLDER")->AsBoolean());
  EXPECT_EQ(t.FieldByName("CREATION_TIME")->AsDateTime(), when);
  EXPECT_EQ(t.FieldByName("ICO")->AsBytes(), QByteArray("BM\0\1\2", 5));
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "line1\nline2");
  // A field nobody assigned stays NULL, and the typed getter turns that NULL into 0. Code that
  // must tell the two apart has to ask IsNull.
  EXPECT_TRUE(t.FieldByName("PRIVATE")->IsNull());    // never assigned
  EXPECT_EQ(t.FieldByName("PRIVATE")->AsInteger(), 0);
  t.Next();
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "second");   // trailing blanks dropped
  EXPECT_TRUE(t.FieldByName("ICO")->IsNull());
  EXPECT_TRUE(t.FieldByName("IS_FOLDER")->IsNull());
  t.Next();
  EXPECT_TRUE(t.Eof());
}

// Empty text and NULL are two stored states: SetAsString with no characters gives the first, Clear
// gives the second. The Refresh after each Post has the difference come from the file.
TEST_F(TableTest, EmptyTextIsNotNull) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  t.Append();
  t.FieldByName("TITLE")->SetAsString("");
  t.Post();
  t.Refresh();
  EXPECT_FALSE(t.FieldByName("TITLE")->IsNull());
  t.Edit();
  t.FieldByName("TITLE")->Clear();
  t.Post();
  t.Refresh();
  EXPECT_TRUE(t.FieldByName("TITLE")->IsNull());
}

// A bulk load keeps only the row posted last; Commit shows the rows under the
// filter again, Rollback writes nothing, and the ordinary transaction keeps
// every row posted.
TEST_F(TableTest, TransactionOfAppendsKeepsOnlyTheLastRow) {
  // This row takes DBID 1 and lies outside the filter below, so it is never counted while the
  // filter is on.
  AddRows("favorites", {{{"TITLE", "old"}, {"PARENTID", 1}}});
  TAdsTable t(&conn);
  t.SetFilter("PARENTID=7");
  t.SetFiltered(true);
  OpenEncrypted(t, "favorites");
  t.StartTransaction(TAdsTable::AppendedRows::LastOnly);
  for (int i = 0; i < 3; ++i) {
    t.Append();
    t.FieldByName("TITLE")->SetAsString(QStringLiteral("new %1").arg(i));
    t.FieldByName("PARENTID")->SetAsInteger(7);
    t.Post();
    // The count stays 1 after each of the three posts, since each posted row replaces the one
    // before it in memory. The file still receives them all, as the count of 3 after Commit shows.
    EXPECT_EQ(t.RecordCount(), 1);
    // DBID 1 belongs to the old row, so the new ones get 2, 3 and 4.
    EXPECT_EQ(t.FieldByName("DBID")->AsInteger(), 2 + i);
    EXPECT_EQ(t.FieldByName("TITLE")->AsString(), QStringLiteral("new %1").arg(i));
  }
  t.Commit();
  ASSERT_EQ(t.RecordCount(), 3);
  // Commit leaves the cursor on the first row under the filter, not on the row posted last.
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "new 0");

  t.StartTransaction(TAdsTable::AppendedRows::LastOnly);
  t.Append();
  t.FieldByName("PARENTID")->SetAsInteger(7);
  t.Post();
  t.Rollback();
  // Rolling back a bulk load closes the table, so it has to be opened with its password again
  // before further use.
  EXPECT_FALSE(t.Active());
  t.SetFiltered(false);
  OpenEncrypted(t, "favorites");
  // One old row and three committed ones; the row that was rolled back is not among them.
  EXPECT_EQ(t.RecordCount(), 4);

  t.StartTransaction();
  for (int i = 0; i < 2; ++i) {
    t.Append();
    t.FieldByName("PARENTID")->SetAsInteger(8);
    t.Post();
  }
  // In the ordinary transaction both new rows are visible before Commit: 4 + 2 = 6, and Commit
  // does not change that.
  EXPECT_EQ(t.RecordCount(), 6);
  t.Commit();
  EXPECT_EQ(t.RecordCount(), 6);
}

// Open succeeds on an encrypted table without the password, but no record can be reached yet.
// AfterOpen is held back until AdsEnableEncryption, so a handler that reads fields runs only once
// there are rows to read.
TEST_F(TableTest, RecordsAreUnreadableUntilEncryptionIsEnabled) {
  AddRows("favorites", {{{"TITLE", "a"}}});
  TAdsTable t(&conn);
  int afterOpen = 0;
  t.AfterOpen = [&](TDataSet*) { ++afterOpen; };
  t.SetTableName("favorites");
  t.Open();
  EXPECT_EQ(afterOpen, 0);
  EXPECT_THROW(t.First(), EADSDatabaseError);
  EXPECT_TRUE(t.AdsIsTableEncrypted());
  EXPECT_FALSE(t.AdsIsEncryptionEnabled());
  t.AdsEnableEncryption(kPassword);
  EXPECT_EQ(afterOpen, 1);
  EXPECT_TRUE(t.AdsIsEncryptionEnabled());
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "a");
  t.AdsDisableEncryption();
  EXPECT_FALSE(t.AdsIsEncryptionEnabled());
  t.Close();
}

}  // namespace

namespace {

// Four rows with DBID 1 to 4, in the order Alpha, beta, Gamma, delta. TREE_ID runs 1, 1, 2, 2 and
// USERID 1, 2, 1, 2; the tests below rely on these numbers and on the mixed letter case.
class CursorTest : public AdsFixture {
 protected:
  CursorTest() {
    Create("KS.ADT", "DBID,AutoInc,0;TREE_ID,Integer,0;LABEL,Char,30;TEXT,Char,30;USERID,Integer,0;");
    AddRows("ks", {{{"TREE_ID", 1}, {"LABEL", "Alpha"}, {"TEXT", "apple pie"}, {"USERID", 1}},
                   {{"TREE_ID", 1}, {"LABEL", "beta"}, {"TEXT", "Banana"}, {"USERID", 2}},
                   {{"TREE_ID", 2}, {"LABEL", "Gamma"}, {"TEXT", "cherry"}, {"USERID", 1}},
                   {{"TREE_ID", 2}, {"LABEL", "delta"}, {"TEXT", "apricot"}, {"USERID", 2}}});
    OpenEncrypted(t, "ks");
  }
  QString Label() { return t.FieldByName("LABEL")->AsString(); }
  TAdsTable t{&conn};
};

TEST_F(CursorTest, NavigationRecNoAndBookmarks) {
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_TRUE(t.Bof());
  t.Last();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Label(), "delta");
  // MoveBy returns the distance really moved. From row 4 only three rows lie above, so asking for
  // -10 gives -3 and sets Bof.
  EXPECT_EQ(t.MoveBy(-10), -3);
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(t.MoveBy(2), 2);
  EXPECT_EQ(t.RecNo(), 3);
  const TBookmark b = t.GetBookmark();
  t.SetRecNo(1);
  EXPECT_EQ(Label(), "Alpha");
  // Already on row 1, so Prior has nowhere to go and only raises Bof.
  t.Prior();
  EXPECT_TRUE(t.Bof());
  t.GotoBookmark(b);
  EXPECT_EQ(Label(), "Gamma");
  EXPECT_TRUE(t.BookmarkValid(b));
  // The cursor is on Gamma, the row the bookmark stands for; once that row is deleted the bookmark
  // must stop being valid.
  t.Delete();
  EXPECT_FALSE(t.BookmarkValid(b));
}

// Without options a text match is exact in length and letter case. With several fields, separated
// by semicolons, all of them must match: DBID 4 with USERID 2 finds delta, DBID 4 with USERID 1
// finds nothing.
TEST_F(CursorTest, LocateOptions) {
  const struct {
    const char* fields;
    QVariant values;
    TLocateOptions opts;
    const char* expect;   // nullptr = not found
  } cases[] = {
      {"LABEL", "beta", 0, "beta"},
      {"LABEL", "BETA", 0, nullptr},
      {"LABEL", "BETA", loCaseInsensitive, "beta"},
      {"TEXT", "ap", loPartialKey, "Alpha"},
      {"TEXT", "AP", loPartialKey, nullptr},
      {"TEXT", "AP", loPartialKey | loCaseInsensitive, "Alpha"},
      {"TEXT", "apr", loPartialKey | loCaseInsensitive, "delta"},
      {"DBID", 3, 0, "Gamma"},
      {"DBID", "3", 0, "Gamma"},
      {"DBID;USERID", QVariantList{4, 2}, 0, "delta"},
      {"DBID;USERID", QVariantList{4, 1}, 0, nullptr},
  };
  for (const auto& c : cases) {
    // Starting from the last row also shows that a search does not begin at the cursor: "Alpha" is
    // still found from there.
    t.Last();   // a miss keeps the cursor where it was
    const bool found = t.Locate(c.fields, c.values, c.opts);
    EXPECT_EQ(found, c.expect != nullptr) << c.fields << " " << c.values.toString().toStdString();
    EXPECT_EQ(Label(), c.expect ? c.expect : "delta") << c.fields;
  }
  // Repeated look-ups go through the hash; results must not change.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(t.Locate("LABEL", "Gamma"));
    EXPECT_EQ(t.RecNo(), 3);
  }
}

// Past a few rows, repeated look-ups of one integer field go through an
// index (the AutoInc one straight from the row keys; close values by their
// place, spread ones sorted): it finds what a walk finds, the first of equal
// values and NULL included, in any order of the values, after a post and
// after the table opens again.
TEST_F(TableTest, LocateOnManyRowsFindsTheFirstMatchAsAWalkDoes) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  // 37 and 50 share no factor, so the values run through 0 to 49 out of order and repeat after 50
  // rows. Value 7 comes from i = 11, 61 and 111, and row 12 is the one to find. Rows with i ending
  // in 3 stay NULL, the first of them being row 4.
  for (int i = 0; i < 120; ++i) {
    t.Append();
    if (i % 10 != 3) t.FieldByName("PARENTID")->SetAsInteger((i * 37) % 50);
    // The same numbers spread 100000 apart, from -700000 up, so the values are far from dense and
    // include negative ones: 7 becomes 0.
    if (i % 10 != 3) t.FieldByName("USERID")->SetAsInteger((i * 37) % 50 * 100000 - 700000);
    t.FieldByName("TITLE")->SetAsString(QString::number(i));
    t.Post();
  }
  // The reference answer: the 1-based number of the first row that matches, or 0 when none does.
  // It reads through RowValue and so leaves the cursor alone. A NULL key matches only NULL, never
  // 0.
  const auto walkFinds = [&](const char* field, const QVariant& value) {
    for (int row = 0; row < t.RecordCount(); ++row) {
      const QVariant v = t.RowValue(row, t.FieldByName(field)->Index());
      if (value.isNull() ? v.isNull() : !v.isNull() && v.toLongLong() == value.toLongLong()) return row + 1;
    }
    return 0;
  };
  const auto check = [&](const char* why) {
    const int firstId = t.RowValue(0, t.FieldByName("DBID")->Index()).toInt();
    for (int round = 0; round < 2; ++round) {   // the second round meets the index
      // Besides NULL and values that occur, the keys include ones just outside the range on both
      // sides, 50 and -1. 77 is missing at first and appears with the later post.
      for (const QVariant& key : {QVariant(), QVariant(0), QVariant(7), QVariant(36), QVariant(49), QVariant(50),
                                  QVariant(-1), QVariant(77)}) {
        for (const char* field : {"PARENTID", "USERID"}) {
          // Maps the small key onto the USERID scale, so 36 is searched as 2900000; NULL stays
          // NULL for both fields.
          const QVariant value = key.isNull() || QLatin1String(field) == QLatin1String("PARENTID")
                                     ? key : QVariant(key.toLongLong() * 100000 - 700000);
          const int expected = walkFinds(field, value);
          EXPECT_EQ(t.Locate(field, value), expected > 0) << why << " " << field << " " << value.toString().toStdString();
          if (expected > 0) EXPECT_EQ(t.RecNo(), expected) << why << " " << field << " " << value.toString().toStdString();
        }
      }
      // Takes the first, middle and last DBID of the initial 120 rows, then two that are missing
      // at first. After the extra row is posted, the first DBID plus 120 does exist.
      for (const int id : {firstId, firstId + 59, firstId + 119, firstId + 120, 0}) {
        const int expected = walkFinds("DBID", id);
        EXPECT_EQ(t.Locate("DBID", id), expected > 0) << why << " DBID " << id;
        if (expected > 0) EXPECT_EQ(t.RecNo(), expected) << why << " DBID " << id;
      }
    }
  };
  check("as appended");
  // Only PARENTID is set, so USERID is NULL in this row. An index that missed the post would not
  // find 77 at row 121.
  t.Append();
  t.FieldByName("PARENTID")->SetAsInteger(77);
  t.Post();
  check("after a post");
  t.Close();
  t.SetIndexName("");
  t.SetIndexFieldNames("TITLE");   // the values in another order
  OpenEncrypted(t, "favorites");
  check("reopened in title order");
}

// A text index, once made, follows the posts that come after it (rows put
// in before others, appended, edited with or without their key, equal keys
// of other case): each look-up finds what a walk finds.
TEST_F(TableTest, ATextIndexFollowsPostsAsAWalkFinds) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  for (int i = 0; i < 100; ++i) {
    t.Append();
    // Titles 0 to 19 occur twice, 80 rows apart: "Title 5" is in rows 6 and 86, and a look-up must
    // give row 6.
    t.FieldByName("TITLE")->SetAsString(QStringLiteral("Title %1").arg(i % 80));  // 20 keys twice
    t.Post();
  }
  const int title = t.FieldByName("TITLE")->Index();
  // The spellings differ in case from the stored text, and some keys are absent at first: "new"
  // and "moved" appear with later edits, "gone" never does.
  const QStringList keys = {"title 0", "TITLE 5", "Title 79", "Title 80", "new", "NEW", "moved", "Title 3", "gone"};
  const auto check = [&](const char* why) {
    for (int round = 0; round < 2; ++round) {   // the first look-ups after the rows were read make the index
      for (const QString& key : keys) {
        int expected = 0;
        for (int row = 0; row < t.RecordCount() && !expected; ++row)
          if (t.RowValue(row, title).toString().compare(key, Qt::CaseInsensitive) == 0) expected = row + 1;
        EXPECT_EQ(t.Locate("TITLE", key, loCaseInsensitive), expected > 0) << why << " " << key.toStdString();
        if (expected > 0) EXPECT_EQ(t.RecNo(), expected) << why << " " << key.toStdString();
      }
    }
  };
  check("as appended");
  t.SetRecNo(10);
  t.Insert();   // before row 10: the rows after it move on
  // "Title 79" was in row 80. The inserted row 10 comes before it and pushes it to row 81, so the
  // index must both move its entry and prefer the new one.
  t.FieldByName("TITLE")->SetAsString("Title 79");   // now the first of its key
  t.Post();
  check("a row put in before others");
  t.Append();
  t.FieldByName("TITLE")->SetAsString("New");
  t.Post();
  check("a row appended");
  ASSERT_TRUE(t.Locate("TITLE", "title 3", loCaseInsensitive));
  t.Edit();
  // Title 3 was in rows 4 and 85, the second moved on by the insert above. After this edit a
  // look-up for it must give row 85, and "moved" must give row 4.
  t.FieldByName("TITLE")->SetAsString("moved");   // its key's first row is now the other one
  t.Post();
  check("a key edited");
  ASSERT_TRUE(t.Locate("TITLE", "moved", loCaseInsensitive));
  t.Edit();
  t.FieldByName("NOTE")->SetAsString("note");   // the key kept
  t.Post();
  check("another field edited");
}

// A large read keeps text as its stored bytes until a row is used: every
// way of reaching a row gives the text as written, and a row edited or a
// value kept keeps its text after the table closes.
TEST_F(TableTest, TextOfALargeReadReadsAsWrittenWhicheverWayARowIsReached) {
  // Each row number decides its own texts through the two functions below, so any row can be
  // checked without keeping a list. TITLE cycles through its forms every five rows, and NOTE is
  // left NULL in every seventh.
  constexpr int kRows = 1200;   // past the rows a read keeps on the heap
  const auto title = [](int i) {
    switch (i % 5) {
      case 0: return QString();                                   // empty
      case 1: return QStringLiteral("t%1 ").arg(i);               // trailing blank cut
      case 2: return QStringLiteral("\u00e9\u65e5%1").arg(i);     // not ASCII
      default: return QStringLiteral("\"q'%1").arg(i);
    }
  };
  const auto note = [](int i) { return i % 7 == 0 ? QString() : QStringLiteral("note\n%1 \U0001F600").arg(i); };
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  for (int i = 0; i < kRows; ++i) {
    t.Append();
    t.FieldByName("TITLE")->SetAsString(title(i));
    if (i % 7) t.FieldByName("NOTE")->SetAsString(note(i));
    t.Post();
  }
  t.Close();
  // Trailing blanks are not stored, so the expected title is the written one without them; none of
  // the titles begins with a blank.
  const auto expectedTitle = [&](int i) { return title(i).trimmed(); };

  OpenEncrypted(t, "favorites");
  ASSERT_EQ(t.RecordCount(), kRows);
  const int titleField = t.FieldByName("TITLE")->Index(), noteField = t.FieldByName("NOTE")->Index();
  // Read from the end backwards, so no earlier access can have prepared these rows. Row index 700
  // has an empty title and a NULL note at once: the title must still come back as a QString.
  for (int row : {kRows - 1, 700, 3}) {   // rows never visited
    const QVariant v = t.RowValue(row, titleField);
    EXPECT_EQ(v.typeId(), QMetaType::QString) << row;
    EXPECT_EQ(v.toString(), expectedTitle(row)) << row;
    EXPECT_EQ(t.RowValue(row, noteField).isNull(), row % 7 == 0) << row;
  }
  for (int round = 0; round < 2; ++round) {   // the second round meets the index
    ASSERT_TRUE(t.Locate("TITLE", expectedTitle(1003))) << round;
    EXPECT_EQ(t.RecNo(), 1004);
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), note(1003));
  }
  // Titles with these two leading characters exist only where i % 5 is 2. Among them 112 is the
  // first whose number begins with 11, since row index 11 itself has a title of the "t" form.
  ASSERT_TRUE(t.Locate("TITLE", QStringLiteral("\u00e9\u65e511"), loPartialKey));
  EXPECT_EQ(t.RecNo(), 113);   // "\u00e9\u65e5112" comes first
  const QString kept = t.FieldByName("NOTE")->AsString();

  // Row 901 holds i = 900. Only NOTE is changed, so its title must still read as written, both in
  // the walk below and after the table is opened again.
  t.SetRecNo(901);
  t.Edit();
  t.FieldByName("NOTE")->SetAsString("changed");
  t.Post();
  int seen = 0;
  for (t.First(); !t.Eof(); t.Next(), ++seen) {
    ASSERT_EQ(t.FieldByName("TITLE")->AsString(), expectedTitle(seen)) << seen;
    EXPECT_EQ(t.FieldByName("NOTE")->IsNull(), seen % 7 == 0 && seen != 900) << seen;
  }
  // Guards against a walk that ends early, which would let the checks inside the loop pass on
  // fewer rows.
  EXPECT_EQ(seen, kRows);
  t.Close();
  EXPECT_EQ(kept, note(112));

  OpenEncrypted(t, "favorites");
  t.SetRecNo(901);
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), expectedTitle(900));
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "changed");
}

TEST_F(CursorTest, DeleteMovesToTheNextRowAndWalkDeleteEnds) {
  t.SetRecNo(2);
  t.Delete();
  EXPECT_EQ(Label(), "Gamma");
  t.First();
  int visited = 0;
  // Delete already moves to the next row, so Next is called only when nothing was deleted; calling
  // both would skip a row. Deleting the last row must raise Eof at once: Alpha, Gamma and delta
  // make three visits, and falling back to Alpha without Eof would make a fourth.
  while (!t.Eof()) {
    ++visited;
    if (t.FieldByName("TREE_ID")->AsInteger() == 2) t.Delete();
    else t.Next();
  }
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(t.RecordCount(), 1);
  // Reads the file again, so the deletes are shown to have reached it and not only the rows in
  // memory.
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 1);
}

// Handlers may change the record they are told about: OnNewRecord puts in a default and BeforePost
// rewrites a value just before it is stored. Since "keep" is stored as "KEEP", the comparison in
// BeforeDelete matches later.
TEST_F(CursorTest, EventsInOrderAndAbortStopsDelete) {
  QStringList log;
  t.BeforeInsert = [&](TDataSet*) { log << "BeforeInsert"; };
  t.OnNewRecord = [&](TDataSet* ds) {
    log << "OnNewRecord";
    ds->FieldByName("TREE_ID")->SetAsInteger(9);
  };
  t.AfterInsert = [&](TDataSet*) { log << "AfterInsert"; };
  t.BeforePost = [&](TDataSet* ds) {
    log << "BeforePost";
    ds->FieldByName("LABEL")->SetAsString(ds->FieldByName("LABEL")->AsString().toUpper());
  };
  t.AfterPost = [&](TDataSet*) { log << "AfterPost"; };
  t.BeforeDelete = [&](TDataSet* ds) {
    log << "BeforeDelete";
    if (ds->FieldByName("LABEL")->AsString() == "KEEP") Abort();
  };
  t.AfterDelete = [&](TDataSet*) { log << "AfterDelete"; };
  t.AfterScroll = [&](TDataSet*) { log << "AfterScroll"; };
  t.Append();
  t.FieldByName("LABEL")->SetAsString("keep");
  t.Post();
  EXPECT_EQ(log, (QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost"}));
  EXPECT_EQ(t.FieldByName("TREE_ID")->AsInteger(), 9);
  EXPECT_EQ(Label(), "KEEP");
  log.clear();
  // Abort in BeforeDelete leaves Delete as EAbort before anything is removed, so neither
  // AfterDelete nor AfterScroll is logged and all five rows remain.
  EXPECT_THROW(t.Delete(), EAbort);
  EXPECT_EQ(log, QStringList{"BeforeDelete"});
  EXPECT_EQ(t.RecordCount(), 5);
  t.First();
  // Cleared after First, so that the scroll it causes does not count among the events of the
  // delete.
  log.clear();
  t.Delete();
  EXPECT_EQ(log, (QStringList{"BeforeDelete", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(t.RecordCount(), 4);
  // An appended row left untouched (defaults only) is dropped on moving away.
  t.Append();
  t.First();
  EXPECT_EQ(t.RecordCount(), 4);
  // Here a value was assigned by the caller, so moving away posts the row instead of dropping it,
  // and the count goes from 4 to 5.
  t.Append();
  t.FieldByName("LABEL")->SetAsString("kept");
  t.First();
  EXPECT_EQ(t.RecordCount(), 5);
}

// Each dataset keeps the rows it read. Edit fetches just the current row afresh, while rows
// appended through another dataset appear only after Refresh: the count stays 4 until then.
TEST_F(CursorTest, EditCancelAndRefreshSeeOtherWriters) {
  t.Edit();
  t.FieldByName("LABEL")->SetAsString("changed");
  t.Cancel();
  EXPECT_EQ(Label(), "Alpha");
  EXPECT_EQ(t.State(), dsBrowse);
  TAdsTable other(&conn);
  OpenEncrypted(other, "ks");
  other.Edit();
  other.FieldByName("LABEL")->SetAsString("fromOther");
  other.Post();
  other.Append();
  other.FieldByName("LABEL")->SetAsString("new");
  other.Post();
  t.Edit();   // re-reads the row before changing it
  EXPECT_EQ(Label(), "fromOther");
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 4);
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 5);
  EXPECT_EQ(Label(), "fromOther");   // the cursor stays on its row
  EXPECT_THROW(t.FieldByName("LABEL")->SetAsString("x"), EADSDatabaseError);   // not editing
  t.Edit();
  // An AutoInc field refuses assignment even while the record is being edited.
  EXPECT_THROW(t.FieldByName("DBID")->SetAsInteger(77), EADSDatabaseError);
  EXPECT_THROW(t.FieldByName("TREE_ID")->SetAsString("abc"), EADSDatabaseError);
  t.Cancel();
}

TEST_F(CursorTest, CalculatedAndLookupFields) {
  // The extra fields are added while the table is closed, then it is opened again with them in
  // place.
  t.Close();
  TAdsTable users(&conn);
  Create("USERS.ADT", "USERID,AutoInc,0;USERNAME,Char,20;");
  AddRows("users", {{{"USERNAME", "ann"}}, {{"USERNAME", "bob"}}});
  OpenEncrypted(users, "users");
  TField* calc = t.AddCalculatedField("SORTING", ftString, 40);
  // Takes USERID of the current row, finds the `users` row with that USERID and shows its
  // USERNAME: row 2 has USERID 2, which is bob.
  t.AddLookupField("USERNAME", ftString, 20, "USERID", &users, "USERID", "USERNAME");
  int calcs = 0;
  t.OnCalcFields = [&](TDataSet* ds) {
    ++calcs;
    ds->FieldByName("SORTING")->SetAsString(ds->FieldByName("TEXT")->AsString().toLower());
  };
  OpenEncrypted(t, "ks");
  t.SetRecNo(2);
  EXPECT_EQ(calc->AsString(), "banana");
  EXPECT_EQ(t.FieldByName("USERNAME")->AsString(), "bob");
  // Computes the field for a row that is not current. The handler reads TEXT through the dataset,
  // so during the call the dataset must present row 0, and afterwards row 2 again.
  EXPECT_EQ(t.RowValue(0, calc->Index()).toString(), "apple pie");
  const int after = calcs;
  EXPECT_EQ(calc->AsString(), "banana");
  EXPECT_EQ(calcs, after);   // computed once per row
}

TEST_F(CursorTest, MasterDetailFollowsTheMasterAndKeysNewRows) {
  Create("TREES.ADT", "DBID,AutoInc,0;NAME,Char,10;");
  AddRows("trees", {{{"NAME", "one"}}, {{"NAME", "two"}}, {{"NAME", "three"}}});
  TAdsTable master(&conn);
  OpenEncrypted(master, "trees");
  TDataSource ds(&master);
  t.Close();
  t.SetIndexFieldNames("TREE_ID");
  // The detail shows only rows whose TREE_ID equals the master's DBID and is read again each time
  // the master moves: trees 1 and 2 have two rows each, tree 3 none.
  t.SetMasterSource(&ds);
  t.SetMasterFields("DBID");
  OpenEncrypted(t, "ks");
  EXPECT_EQ(t.RecordCount(), 2);
  master.Next();
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(Label(), "Gamma");
  master.Next();   // tree 3 has no rows: Edit appends one keyed by the master
  EXPECT_TRUE(t.IsEmpty());
  t.Edit();
  EXPECT_EQ(t.State(), dsInsert);
  t.FieldByName("LABEL")->SetAsString("child");
  t.Post();
  // The test never sets TREE_ID; it comes from the master's current DBID. Without it the new row
  // would not belong to tree 3 and would be missing when the master returns there.
  EXPECT_EQ(t.FieldByName("TREE_ID")->AsInteger(), 3);
  master.First();
  EXPECT_EQ(t.RecordCount(), 2);
  master.Last();
  EXPECT_EQ(t.RecordCount(), 1);
}

// However many moves happen between DisableControls and EnableControls, listeners get one
// notification at the end. Both signals feed the same counter, so it does not matter which of them
// is sent.
TEST_F(CursorTest, DisableControlsHoldsNotificationsUntilEnabled) {
  TDataSource src(&t);
  int changes = 0;
  QObject::connect(&src, &TDataSource::DataSetChanged, [&] { ++changes; });
  QObject::connect(&src, &TDataSource::Scrolled, [&] { ++changes; });
  t.DisableControls();
  for (t.First(); !t.Eof(); t.Next()) {
  }
  EXPECT_EQ(changes, 0);
  t.EnableControls();
  EXPECT_EQ(changes, 1);
  t.Next();
  t.Prior();
  // The walk left the cursor at the end, where Next has no row to move to. Next and Prior together
  // therefore add one notification, not two.
  EXPECT_EQ(changes, 2);
}

}  // namespace

#include "platform/ads/DataSetModel.h"
#include <QSignalSpy>

namespace {

class ModelTest : public AdsFixture {};

TEST_F(ModelTest, ShowsRowsFollowsTheDataSetAndWritesEdits) {
  Create("AUDIT.ADT", "DBID,AutoInc,0;PATH,Char,20;SUM_T,Double,0;");
  AddRows("audit", {{{"PATH", "a"}, {"SUM_T", 1.5}}, {{"PATH", "b"}, {"SUM_T", 0.25}}});
  TAdsTable t(&conn);
  TDataSource ds(&t);
  velm::DataSetModel model(&ds);
  // The model is attached while the table is closed and must follow the later open by itself.
  EXPECT_EQ(model.rowCount(), 0);
  OpenEncrypted(t, "audit");
  // Display text comes from the handler, so the stored 0.25 is shown as 0.25 * 24 = "6 h"; the
  // value in the field is not changed.
  t.FieldByName("SUM_T")->OnGetText = [](TField* f, QString& text, bool) {
    text = QString::number(f->AsFloat() * 24) + " h";
  };
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "PATH");
  EXPECT_EQ(model.data(model.index(1, 2)).toString(), "6 h");
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);   // AutoInc
  QSignalSpy moved(&model, &velm::DataSetModel::CurrentRowChanged);
  EXPECT_TRUE(model.setData(model.index(0, 1), "renamed"));
  EXPECT_EQ(t.FieldByName("PATH")->AsString(), "renamed");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "renamed");
  t.Last();
  EXPECT_GE(moved.count(), 1);
  t.Append();
  // The record being inserted is a last row to fill in before it is posted.
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_TRUE(model.setData(model.index(2, 1), "c"));
  EXPECT_EQ(model.data(model.index(2, 1)).toString(), "c");
  // Writing a cell of the new row fills the pending record but does not post it; that is left to
  // the Post below.
  EXPECT_EQ(t.State(), dsInsert);
  t.Post();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.data(model.index(2, 1)).toString(), "c");
  t.Append();
  // Cancelling takes the extra row away again, so the model is back to the three posted rows.
  t.Cancel();
  EXPECT_EQ(model.rowCount(), 3);
  t.Close();
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace

#include "platform/ads/DataSetTreeModel.h"

namespace {

// Draws the tree as indented text, one node a line.
QString Draw(const velm::DataSetTreeModel& m, const QModelIndex& parent = {}, int depth = 0) {
  // Each node is followed at once by its children, two blanks deeper. The recursion ends only if
  // the model contains no loop, so the cycle case below depends on the model breaking it.
  QString out;
  for (int r = 0; r < m.rowCount(parent); ++r) {
    const QModelIndex i = m.index(r, 0, parent);
    out += QString(depth * 2, ' ') + m.data(i).toString() + "\n" + Draw(m, i, depth + 1);
  }
  return out;
}

TEST_F(ModelTest, TreeFollowsParentKeysBreaksCyclesAndReparents) {
  Create("QK.ADT", "DBID,AutoInc,0;PARENT_ID,Integer,0;TEXT,Char,20;");
  AddRows("qk", {{{"PARENT_ID", 0}, {"TEXT", "root"}},
                 {{"PARENT_ID", 1}, {"TEXT", "child"}},
                 {{"PARENT_ID", 2}, {"TEXT", "grandchild"}},
                 {{"PARENT_ID", 99}, {"TEXT", "orphan"}},
                 {{"PARENT_ID", 6}, {"TEXT", "cycleA"}},
                 {{"PARENT_ID", 5}, {"TEXT", "cycleB"}}});
  TAdsTable t(&conn);
  TDataSource ds(&t);
  velm::DataSetTreeModel tree(&ds, "DBID", "PARENT_ID", {"TEXT"});
  OpenEncrypted(t, "qk");
  // "orphan" names a parent that does not exist and becomes a root. cycleA (DBID 5) and cycleB
  // (DBID 6) name each other; the one that comes first in row order becomes the root and the other
  // its child.
  EXPECT_EQ(Draw(tree), "root\n  child\n    grandchild\norphan\ncycleA\n  cycleB\n");
  const QModelIndex grandchild = tree.index(0, 0, tree.index(0, 0, tree.index(0, 0)));
  EXPECT_EQ(tree.parent(grandchild), tree.index(0, 0, tree.index(0, 0)));
  EXPECT_FALSE(tree.Reparent(tree.index(0, 0), grandchild));   // not below its own descendant
  // Root index 1 is "orphan", the second root in row order.
  EXPECT_TRUE(tree.Reparent(grandchild, tree.index(1, 0)));
  EXPECT_EQ(Draw(tree), "root\n  child\norphan\n  grandchild\ncycleA\n  cycleB\n");
  // The node is looked up again from the root, since the index taken earlier describes its place
  // before the move. An invalid target index means "make it a root".
  EXPECT_TRUE(tree.Reparent(tree.index(0, 0, tree.index(1, 0)), QModelIndex()));
  EXPECT_EQ(Draw(tree), "root\n  child\ngrandchild\norphan\ncycleA\n  cycleB\n");   // roots in row order
}

}  // namespace

#include "platform/ads/AdsSettings.h"

namespace {

class TextTest : public AdsFixture {};

TEST_F(TextTest, SetTextConvertsPerTypeAndRejectsNonsense) {
  TAdsSettings settings;
  // The table is never handed `settings`, yet its fields use this format: it is shared state,
  // which is why the test sets it once more before it ends.
  settings.SetDateFormat("MM/DD/YY");
  Create("T.ADT", "I,Integer,0;S,ShortInt,0;L,Logical,0;D,Double,0;DA,Date,0;TI,Time,0;TS,TimeStamp,0;C,Char,5;");
  TAdsTable t(&conn);
  OpenEncrypted(t, "t");
  const struct {
    const char* field;
    const char* text;
    const char* shown;   // AsString afterwards; nullptr = rejected
  } cases[] = {
      {"I", "12", "12"},        {"I", " -7 ", "-7"},      {"I", "abc", nullptr},     {"I", "", ""},
      {"S", "40000", nullptr},  {"L", "True", "True"},    {"L", "f", "False"},       {"L", "maybe", nullptr},
      {"D", "3.5", "3.5"},      {"D", "x", nullptr},      {"DA", "12/31/24", "12/31/24"},
      {"TI", "10:20:30", "10:20:30"},                     {"TS", "02/29/24 23:59:58", "02/29/24 23:59:58"},
      {"TS", "31/31/24", nullptr},                        {"C", "abcdefg", "abcde"},
  };
  t.Append();
  // All cases write into one appended record, in order, so the last accepted text of each field is
  // what gets posted. The rejected "31/31/24" comes after a good TS value, which must survive it.
  for (const auto& c : cases) {
    TField* f = t.FieldByName(c.field);
    if (c.shown) {
      f->SetText(c.text);
      EXPECT_EQ(f->AsString(), c.shown) << c.field << " " << c.text;
    } else {
      EXPECT_THROW(f->SetText(c.text), EADSDatabaseError) << c.field << " " << c.text;
    }
  }
  t.Post();
  t.Refresh();
  EXPECT_EQ(t.FieldByName("TS")->AsString(), "02/29/24 23:59:58");
  // As a number a date is its day count, and a time is the part of a day gone by: 10:20:30 is
  // 37230 seconds of 86400, about 0.4309.
  EXPECT_DOUBLE_EQ(t.FieldByName("DA")->AsFloat(), velm::ToDayNumber(QDate(2024, 12, 31)));
  EXPECT_NEAR(t.FieldByName("TI")->AsFloat(), (10 * 3600 + 20 * 60 + 30) / 86400.0, 1e-9);
  settings.SetDateFormat("MM/dd/yyyy");
}

}  // namespace

namespace {

// One component is pointed at two tables in turn, each with its own password, as a form would
// reuse it. The password belongs to the open table, so it has to be given again after each Open.
TEST_F(TableTest, RetargetedComponentReadsTheNewTableWithItsOwnPassword) {
  AdsCreateTable(Path("link_element.ADT"), ADS_ADT, ADS_ANSI, 9, "DBID,AutoInc,0;NAME,Char,20;");
  TAdsTable t(&conn);
  t.SetTableName("link_element");
  t.Open();
  t.AdsEnableEncryption("Qw8m;%");
  t.AdsEncryptTable();
  t.Append();
  t.FieldByName("NAME")->SetAsString("element");
  t.Post();
  t.AdsDisableEncryption();
  t.Close();
  AddRows("favorites", {{{"TITLE", "fav"}}});

  TAdsTable shared(&conn);
  // The second round returns to tables the component has already had open, so anything kept from
  // the first round, fields or password, would show up as a wrong value or an error.
  for (int round = 0; round < 2; ++round) {
    shared.SetTableName("FAVORITES.ADT");
    shared.Open();
    shared.AdsEnableEncryption(kPassword);
    EXPECT_EQ(shared.FieldByName("TITLE")->AsString(), "fav");
    shared.AdsDisableEncryption();
    shared.Close();
    shared.SetTableName("LINK_ELEMENT.adt");
    shared.Open();
    shared.AdsEnableEncryption("Qw8m;%");
    EXPECT_EQ(shared.FieldByName("NAME")->AsString(), "element");
    shared.AdsDisableEncryption();
    shared.Close();
  }
  shared.Open();
  EXPECT_THROW(shared.AdsEnableEncryption(kPassword), EADSDatabaseError);   // the other table's password
  // A refused password does not leave the table half open: the component is closed and must be
  // opened again before another try.
  EXPECT_FALSE(shared.Active());
}

}  // namespace

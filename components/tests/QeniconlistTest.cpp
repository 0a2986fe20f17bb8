/*
 * Checks how a list of icons is read from and written to a byte stream: a 32-bit little-endian
 * count, then for each entry a 32-bit size and that many bytes of an icon file, with size 0 for an
 * empty entry. Streams are put together from Int32 and MakeIconFile, loaded, and compared with
 * what the list saves. Further tests cover index limits, change reports and icons from files or
 * pictures, and the last one the small minimum and maximum helpers.
 */
#include "components/Qeniconlist.h"
#include "components/Qenutils.h"
#include "components/tests/IconFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using velm::EReadError;
using velm::TIcon;
using velm::test::Int32;
using velm::test::MakeIconFile;

namespace {
// The caller keeps ownership of the icon: the list stores a copy on Add or Put, so this one can go
// at the end of the test.
std::unique_ptr<TIcon> IconOf(int bits, quint8 shade = 0x80) {
  auto icon = std::make_unique<TIcon>();
  icon->LoadFromBytes(MakeIconFile(bits, shade));
  return icon;
}
}  // namespace

TEST(IconFixture, HasTheSizesOfTheStoredTrayFrames) {
  // Directory 22, header 40, 16 colours of 4 bytes, 16 rows of 8 bytes and 64 bytes of mask make
  // 318. With 256 colours and rows of 16 bytes it is 22 + 40 + 1024 + 256 + 64 = 1406.
  EXPECT_EQ(MakeIconFile(4, 1).size(), 318);
  EXPECT_EQ(MakeIconFile(8, 1).size(), 1406);
}

TEST(IconList, StoredTrayFramesReadBackAsNineteenIcons) {
  QByteArray stream = Int32(19) + Int32(318) + MakeIconFile(4, 0x10);
  for (int i = 1; i < 19; ++i) stream += Int32(1406) + MakeIconFile(8, quint8(i * 10));
  // 4 bytes of count, 4 + 318 for the first entry and 18 * (4 + 1406) for the others: 4 + 322 +
  // 25380 = 25706.
  ASSERT_EQ(stream.size(), 25706);
  TqenIconList list;
  list.LoadFromBytes(stream);
  ASSERT_EQ(list.GetCount(), 19);
  for (int i = 0; i < 19; ++i) {
    ASSERT_NE(list.Get(i), nullptr);
    EXPECT_EQ(list.Get(i)->Width(), 16);
    EXPECT_EQ(list.Get(i)->Height(), 16);
  }
  EXPECT_EQ(list.SaveToBytes(), stream);  // the very bytes go back out
}

TEST(IconList, RoundTripKeepsEmptyEntries) {
  const QByteArray stream = Int32(3) + Int32(318) + MakeIconFile(4, 1) + Int32(0) + Int32(1406) + MakeIconFile(8, 2);
  TqenIconList list;
  list.LoadFromBytes(stream);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.Get(1), nullptr);
  EXPECT_EQ(list.SaveToBytes(), stream);

  TqenIconList copy;
  copy.Assign(&list);  // an empty entry is copied as an empty icon
  EXPECT_EQ(copy.GetCount(), 3);
  // A loaded empty entry is null and a copied one is an icon without data, yet both are saved as
  // size 0.
  EXPECT_TRUE(copy.Get(1)->Empty());
  EXPECT_EQ(copy.SaveToBytes(), stream);
}

TEST(IconList, EmptyListWritesOnlyItsCount) {
  TqenIconList list;
  EXPECT_EQ(list.SaveToBytes(), Int32(0));
  EXPECT_FALSE(list.StoresIcons(nullptr));
  auto icon = IconOf(4);
  list.Add(icon.get());
  EXPECT_TRUE(list.StoresIcons(nullptr));
  EXPECT_FALSE(list.StoresIcons(&list));  // the very same icons as the ancestor
}

TEST(IconList, DamagedStreamsAreRejectedAndTheListKept) {
  const QByteArray icon = MakeIconFile(4, 1);
  // The message is looked for as a part of the error text. In the last case all 100 announced
  // bytes arrive, but the icon's own directory still places 296 bytes of image at offset 22, which
  // end at 318.
  struct Case {
    const char* what;
    QByteArray stream;
    const char* message;
  } cases[] = {
      {"no count", QByteArray(2, '\0'), "no count"},
      {"negative count", Int32(-1), "announces -1 entries"},
      {"count past the end", Int32(1000), "announces 1000 entries"},
      {"size field cut", Int32(2) + Int32(318) + icon, "no size for entry 1"},
      {"icon cut", Int32(1) + Int32(318) + icon.left(200), "entry 0 announces 318 bytes, 200 arrived"},
      {"oversized entry", Int32(1) + Int32(TqenIconList::kMaxIconBytes + 1), "more than an icon may hold"},
      {"not an icon", Int32(1) + Int32(8) + QByteArray("garbage!"), "entry 0: Invalid icon"},
      {"directory past the data", Int32(1) + Int32(100) + icon.left(100), "lies outside the icon file"},
  };
  for (const Case& c : cases) {
    TqenIconList list;
    auto kept = IconOf(8);
    list.Add(kept.get());
    list.Add(nullptr);
    const QByteArray before = list.SaveToBytes();
    int changes = 0;
    // Set after the two Adds, so only the load is counted. A load that fails must neither change
    // an entry nor report a change.
    list.OnChange = [&](QObject*) { ++changes; };
    try {
      list.LoadFromBytes(c.stream);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EReadError& e) {
      EXPECT_TRUE(e.Message().contains(c.message)) << c.what << ": " << e.what();
    }
    EXPECT_EQ(list.SaveToBytes(), before) << c.what;
    EXPECT_EQ(changes, 0) << c.what;
  }
}

TEST(IconList, EveryCutOrBentStreamFailsCleanly) {
  const QByteArray stream = Int32(3) + Int32(318) + MakeIconFile(4, 1) + Int32(0) + Int32(1406) + MakeIconFile(8, 2);
  for (int length = 0; length < stream.size(); ++length) {
    TqenIconList list;
    // A cut between two entries fails as well: 326 bytes hold the count and the whole first entry,
    // but the count promises three.
    EXPECT_THROW(list.LoadFromBytes(stream.left(length)), EReadError) << length;
    EXPECT_EQ(list.GetCount(), 0);
  }
  // Bent bytes are read or refused, never more.
  for (int at = 0; at < stream.size(); at += 7) {
    QByteArray bent = stream;
    // XOR with a value other than 0 is sure to change the byte. An exception of another type than
    // EReadError would fail the test.
    bent[at] = char(bent[at] ^ 0x5a);
    TqenIconList list;
    try {
      list.LoadFromBytes(bent);
    } catch (const EReadError&) {
    }
  }
}

TEST(IconList, PutAppendsAtTheEndAndFillsEmptyEntries) {
  TqenIconList list;
  list.LoadFromBytes(Int32(1) + Int32(0));
  auto icon = IconOf(4);
  list.Put(0, icon.get());  // the empty entry gets an icon of its own
  ASSERT_NE(list.Get(0), nullptr);
  EXPECT_NE(list.Get(0), icon.get());
  EXPECT_EQ(list.Get(0)->Data(), icon->Data());
  // An index equal to the count appends; one further on is refused, as Put(3) shows with two
  // entries.
  list.Put(1, icon.get());
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_THROW(list.Put(3, icon.get()), velm::EListError);
  EXPECT_THROW(list.Get(2), velm::EListError);
}

TEST(IconList, ChangesAreReportedOncePerUpdate) {
  TqenIconList list;
  int changes = 0;
  list.OnChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  auto icon = IconOf(4);
  list.BeginUpdate();
  for (int i = 0; i < 10; ++i) list.Add(icon.get());
  EXPECT_EQ(changes, 0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.Get(3)->LoadFromBytes(MakeIconFile(8, 9));  // an icon of the list changed
  EXPECT_EQ(changes, 2);
  // Outside an update each of these three calls reports once, which takes the count from 2 to 5.
  list.Exchange(0, 9);
  list.Move(9, 0);
  list.Delete(0);
  EXPECT_EQ(changes, 5);
  list.Clear();
  EXPECT_EQ(changes, 6);
}

TEST(IconList, IndexOfFindsTheVeryObject) {
  TqenIconList list;
  auto icon = IconOf(4);
  list.Add(icon.get());
  list.Add(icon.get());
  // Both entries hold equal data, so a search by content would stop at 0; the result 1 shows that
  // pointers are compared.
  EXPECT_EQ(list.IndexOf(list.Get(1)), 1);
  EXPECT_EQ(list.IndexOf(icon.get()), -1);  // a copy was added, not the icon itself
}

TEST(IconList, IconsFromFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("frame.ico");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(MakeIconFile(8, 5));
  // Closing writes out the buffered bytes before the list opens the same path.
  file.close();
  TqenIconList list;
  int changes = 0;
  list.OnChange = [&](QObject*) { ++changes; };
  list.LoadResource({path, path});
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_THROW(list.AddResource(dir.filePath("missing.ico")), EReadError);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(IconList, PicturesBecomeIconFiles) {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::red);
  TIcon icon;
  icon.SetImage(image);
  TIcon back;
  back.LoadFromBytes(icon.Data());
  EXPECT_EQ(back.Width(), 24);
  EXPECT_FALSE(back.ToQIcon().isNull());
}

TEST(Qenutils, PicksAndTies) {
  const int ints[] = {3, 9, 2, 9};
  EXPECT_EQ(qenMaxInteger(ints), 9);
  EXPECT_EQ(qenMinInteger(ints), 2);
  const long double floats[] = {1.5L, -2.0L};
  EXPECT_EQ(qenMaxFloat(floats), 1.5L);
  EXPECT_EQ(qenMinFloat(floats), -2.0L);
  const double days[] = {45000.5, 45001.0};
  EXPECT_EQ(qenMaxDateTime(days), 45001.0);
  EXPECT_EQ(qenMinDateTime(days), 45000.5);
  // Equal values: the first one found wins.
  const QVariant mixed[] = {QVariant(2), QVariant(2.0), QVariant(1)};
  EXPECT_EQ(qenMaxOf(mixed).typeId(), QMetaType::Int);
  EXPECT_EQ(qenMinOf(mixed), QVariant(1));
  // An empty range has no value to return, so it is an error instead of a default.
  EXPECT_THROW(qenMaxInteger({}), velm::EInvalidOperation);
  EXPECT_EQ(qenMax(4, -1), 4);
  EXPECT_EQ(qenMin(4, -1), -1);
  int a = 1, b = 2;
  SwapInt(a, b);
  EXPECT_EQ(a * 10 + b, 21);
}

/*
 * Checks how LoadSkin turns a folder of bitmaps into the picture lists for small and large command
 * buttons. Each test writes bitmaps below the skins folder, loads the skin by name and compares
 * the lists given to the fake window with the built-in sets. A skin is built in one of two working
 * pairs of lists, which take turns, and the built-in lists serve as the reference for numbers a
 * skin does not replace. A successful load also records the skin name in the field and the
 * registry; a refused name changes neither.
 */
#include "platform/core/ProgramFolder.h"
#include "store/Picturelist.h"
#include "store/tests/FakeSettingsWindow.h"
#include "store/tests/SettingsTestSupport.h"

#include <QDir>
#include <QImage>

using namespace velm::test;

namespace {

class SkinTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    s_.MainWindow = &w_;
  }
  // A bitmap of one colour with a different top-left pixel.
  static QImage Bitmap(int w, int h, QColor fill, QColor corner) {
    // This format has no alpha channel, so the transparency found later can only come from loading
    // the skin.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    img.setPixelColor(0, 0, corner);
    return img;
  }
  static QString SkinFolder(const QString& name) { return velm::SkinsFolder() + "/" + name; }
  static void Put(const QString& skin, const QString& file, const QImage& img) {
    const QString path = SkinFolder(skin) + "/" + file;
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(img.save(path, "BMP")) << path.toStdString();
  }
  static bool Same(const velm::PictureList& a, const velm::PictureList& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
      if (a.Picture(i) != b.Picture(i)) return false;
    return true;
  }
  TKestrovaSettings s_;
  FakeSettingsWindow w_;
  velm::CommandPictureLists& lists_ = velm::CommandPictures();
};

}  // namespace

TEST_F(SkinTest, BuiltInSetsHoldAllPictures) {
  ASSERT_EQ(lists_.ilNavigate16.Count(), velm::kCommandPictureCount);
  ASSERT_EQ(lists_.ilNavigate24.Count(), velm::kCommandPictureCount);
  EXPECT_EQ(lists_.ilNavigate24.Picture(127).size(), QSize(24, 24));
  EXPECT_NE(lists_.ilNavigate16.Picture(73), lists_.ilNavigate16.Picture(74));
}

TEST_F(SkinTest, DefaultNamesRestoreTheBuiltInPictures) {
  for (const QString name : {"DEFAULT", "default", ""}) {
    // Cleared for each name, so that a list left by the previous round cannot satisfy the checks.
    w_.small = w_.large = nullptr;
    ASSERT_TRUE(s_.LoadSkin(name));
    EXPECT_EQ(w_.small, &lists_.ilNavigate16);
    EXPECT_EQ(w_.large, &lists_.ilNavigate24);
    EXPECT_EQ(s_.skin, name);
    EXPECT_EQ(Stored(kBaseKey, "skin"), name);
  }
}

// The number is the text before the first dot, so "007.bmp" and "7.old.bmp" both mean 7 and the
// ending does not matter. A name without a dot, a non-number or a number outside 0 to 127 replaces
// nothing.
TEST_F(SkinTest, PictureFileNamesChooseTheNumber) {
  const struct {
    const char* file;
    int replaced;  // -1: nothing replaced
  } cases[] = {{"7.bmp", 7}, {"007.bmp", 7}, {"7.old.bmp", 7}, {"0.bmp", 0},  {"127.x", 127},
               {"7", -1},    {"abc.bmp", -1}, {"128.bmp", -1}, {"-1.bmp", -1}};
  int i = 0;
  for (const auto& c : cases) {
    // Each case gets its own folder; otherwise files from earlier cases would replace pictures as
    // well.
    const QString skin = QString("s%1").arg(i++);
    Put(skin, QString("ico16/") + c.file, Bitmap(16, 16, Qt::green, Qt::red));
    ASSERT_TRUE(s_.LoadSkin(skin));
    velm::PictureList* list = s_.SkinImageList;
    ASSERT_EQ(list->Count(), velm::kCommandPictureCount) << c.file;
    for (int n = 0; n < list->Count(); ++n) {
      const bool replaced = n == c.replaced;
      // The numbers a skin leaves out must still show the built-in picture, so the whole list is
      // compared and not just the replaced entry.
      EXPECT_EQ(list->Picture(n) == lists_.ilNavigate16.Picture(n), !replaced) << c.file << " picture " << n;
    }
    if (c.replaced >= 0) {
      const QImage& p = list->Picture(c.replaced);
      EXPECT_EQ(qAlpha(p.pixel(0, 0)), 0);  // the top-left colour is transparent
      EXPECT_EQ(p.pixelColor(5, 5), QColor(Qt::green));
    }
  }
}

TEST_F(SkinTest, OtherSizesAreCentredOrCut) {
  QImage big = Bitmap(20, 20, Qt::blue, Qt::red);
  // Cutting 20 to 16 drops (20 - 16) / 2 = 2 pixels on each side, so pixel (2, 2) moves to (0, 0).
  // The transparent colour is taken after the cut: yellow, not the red that was cut away.
  big.setPixelColor(2, 2, Qt::yellow);  // becomes the new top-left corner
  Put("sizes", "ico16/1.bmp", big);
  // Centring 10 in 16 leaves a border of 3, so the bitmap covers 3 to 12 and 13 is border again.
  // For 16 in 24 the border is 4: the bitmap covers 4 to 19, and 3 and 20 lie outside.
  Put("sizes", "ico16/2.bmp", Bitmap(10, 10, Qt::green, Qt::red));
  Put("sizes", "ico24/3.bmp", Bitmap(16, 16, Qt::green, Qt::red));
  ASSERT_TRUE(s_.LoadSkin("sizes"));
  const QImage& cut = s_.SkinImageList->Picture(1);
  EXPECT_EQ(cut.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(cut.pixel(0, 0)), 0);
  EXPECT_EQ(cut.pixelColor(1, 1), QColor(Qt::blue));
  const QImage& centred = s_.SkinImageList->Picture(2);
  EXPECT_EQ(qAlpha(centred.pixel(2, 2)), 0);   // border in the top-left colour: transparent
  EXPECT_EQ(qAlpha(centred.pixel(3, 3)), 0);   // the bitmap's own top-left pixel
  EXPECT_EQ(centred.pixelColor(4, 4), QColor(Qt::green));
  EXPECT_EQ(qAlpha(centred.pixel(13, 13)), 0);
  const QImage& large = w_.large->Picture(3);
  EXPECT_EQ(large.size(), QSize(24, 24));
  EXPECT_EQ(qAlpha(large.pixel(3, 3)), 0);
  EXPECT_EQ(large.pixelColor(5, 5), QColor(Qt::green));
  EXPECT_EQ(qAlpha(large.pixel(20, 20)), 0);
}

// A skin with small pictures only does not borrow the built-in large ones; its large list stays
// empty. A strip file is cut into squares, so 48 by 16 gives three pictures, with no filling up
// from the built-in set.
TEST_F(SkinTest, MissingSizeLeavesThatListEmptyAndStripsAreCut) {
  Put("small-only", "ico16/5.bmp", Bitmap(16, 16, Qt::green, Qt::red));
  ASSERT_TRUE(s_.LoadSkin("small-only"));
  EXPECT_EQ(w_.small->Count(), velm::kCommandPictureCount);
  EXPECT_EQ(w_.large->Count(), 0);

  Put("strip", "small.bmp", Bitmap(48, 16, Qt::green, Qt::red));
  ASSERT_TRUE(s_.LoadSkin("strip"));
  EXPECT_EQ(w_.small->Count(), 3);
  EXPECT_EQ(w_.large->Count(), 0);
}

// Each load fills the pair that is not on show, so the window's current lists are not rebuilt
// under it. The built-in skin uses neither pair and does not take a turn: after il16temp2 and
// "Default" the next skin gets il16temp.
TEST_F(SkinTest, WorkingPairsAlternate) {
  QDir().mkpath(SkinFolder("a"));
  ASSERT_TRUE(s_.LoadSkin("a"));
  EXPECT_EQ(s_.SkinImageList, &lists_.il16temp);
  ASSERT_TRUE(s_.LoadSkin("a"));
  EXPECT_EQ(s_.SkinImageList, &lists_.il16temp2);
  EXPECT_EQ(w_.large, &lists_.il24temp2);
  ASSERT_TRUE(s_.LoadSkin("Default"));
  EXPECT_EQ(s_.SkinImageList, &lists_.il16temp2);  // left as it was
  ASSERT_TRUE(s_.LoadSkin("a"));
  EXPECT_EQ(s_.SkinImageList, &lists_.il16temp);
}

TEST_F(SkinTest, NamesLeavingTheSkinsFolderAreRefused) {
  // This folder really exists and holds a valid picture, so the refusal of "../outside" must come
  // from the name and not from a missing file.
  Put("../outside", "ico16/1.bmp", Bitmap(16, 16, Qt::green, Qt::red));
  s_.skin = "kept";
  for (const QString name : {"../outside", "..", ".", "a/b", "..\\outside", "/tmp"}) {
    EXPECT_FALSE(s_.LoadSkin(name)) << name.toStdString();
    EXPECT_EQ(s_.skin, "kept");
    // The window was given no list at all, which shows that the name is checked before any
    // pictures are handed over.
    EXPECT_EQ(w_.small, nullptr);
  }
  EXPECT_EQ(Stored(kBaseKey, "skin"), std::nullopt);
}

// Local files opened as a user opens them: a path typed in the address box,
// given to File > Open or a link from the site's first page shows a page of a
// saved site with the pictures, style sheet and font of the site's folders
// (a sub-folder's page reaches them with "../"), while the page's script
// still reads no file.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "pagetools/Maindm.h"
#include "pagetools/OpenDialogfrm.h"
#include "platform/ads/PreparedTables.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "testsupport/Fixture.h"
#include "testsupport/WaitUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

// A one-pixel picture.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(PrepareLoggedInHome(home.dataFolder()), 0);
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
    StartEngineAndTables();
    ASSERT_TRUE(WaitUntil([] { return ads::PreparedHandlesInProgress() == 0; }, kWaitLimitMs, 1));
    ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dmMain, nullptr);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    page = ::NavigatePage("about:blank", 0, 0, kPageOrdinary, -1, true, 0);
    ASSERT_GT(page, 0);

    // A saved site: its first page and a page in a sub-folder. Each page
    // reports in its title what it got: its picture's width, the colour its
    // style sheet gave, the fonts loaded for its text, and a fetch of the
    // site's notes and of the picture.
    site = home.root() + "/my site";
    Write(site + "/img/red.png", kPng);
    Write(site + "/fonts/one.ttf", ReadFixture("one-glyph.ttf"));
    Write(site + "/css/look.css", R"(@font-face { font-family: "one"; src: url(../fonts/one.ttf); }
body { background: rgb(1, 2, 3); font-family: "one"; })");
    Write(site + "/notes.txt", "private notes");
    const QString report = R"(<script>
function read(url) {
  return fetch(url).then(function (r) { return r.blob(); }).then(function () { return 'read'; }, function () { return 'refused'; });
}
onload = function () {
  // A font that fails rejects the load: reported, not waited for.
  document.fonts.load('16px one').then(function (faces) { return faces.length; }, function () { return 'failed'; })
      .then(function (fonts) {
    var got = 'picture=' + document.getElementById('own').naturalWidth +
              ' colour=' + getComputedStyle(document.body).backgroundColor + ' font=' + fonts;
    Promise.all([read('%1notes.txt'), read('%1img/red.png')])
      .then(function (r) { document.title = '%2 ' + got + ' fetch=' + r[0] + ',' + r[1]; });
  });
};
</script>)";
    Write(site + "/form.html", (R"(<html><head><title>loading</title>
<link rel="stylesheet" href="css/look.css"></head><body>X
<img id="own" src="img/red.png"><a id="page3" href="sub/page3.html">Page 3</a>)" +
                                report.arg("", "form") + "</body></html>")
                                   .toUtf8());
    Write(site + "/sub/page3.html", (R"(<html><head><title>loading</title>
<link rel="stylesheet" href="../css/look.css"></head><body>X
<img id="own" src="../img/red.png">)" +
                                     report.arg("../", "page3") + "</body></html>")
                                        .toUtf8());
  }
  void TearDown() override {
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
    EXPECT_TRUE(WaitUntil([] { return !web::startload::Active(); }));
  }
  QString Title() {
    TjuTab* tab = TabList->PageById(page);
    return tab ? tab->Title : QString();
  }
  // `name` the page's file in the site ("form.html", "sub/page3.html").
  void ExpectTheLocalPage(const QString& name) {
    const QString report = QFileInfo(name).baseName() + " ";
    ASSERT_TRUE(WaitUntil([&] { return Title().startsWith(report); })) << Title().toStdString();
    EXPECT_EQ(Title().toStdString(),
              (report + "picture=1 colour=rgb(1, 2, 3) font=1 fetch=refused,refused").toStdString());
    EXPECT_EQ(QUrl(TabList->PageById(page)->Browser->LocationURL()), QUrl::fromLocalFile(site + "/" + name));
  }
  // Types `text` over the address box's text and presses Enter, as a user does.
  void TypeIntoTheAddressBox(const QString& text) {
    window->cbAddress->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window->cbAddress; }));
    window->cbAddress->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  // Answers the Open dialog that the next command shows with `text`; false
  // when it was not there to answer.
  void AnswerOpen(const QString& text, bool* answered, QString* error = nullptr) {
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<velm::shell::TfrmOpenDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->eURL->setText(text);
      dialog->bOpen->click();
      if (error) {
        *error = dialog->lError->isVisible() ? dialog->lError->text() : QString();
        dialog->reject();
      }
      *answered = true;
    });
  }

  TempHome home;
  TfrmMain* window = nullptr;
  int page = 0;
  QString site;
};

TEST_F(LocalFilesTest, APathTypedInTheAddressBoxOpensTheLocalPage) {
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheAddressBox(site + "/sub/page3.html"));
  ASSERT_NO_FATAL_FAILURE(ExpectTheLocalPage("sub/page3.html"));
}

TEST_F(LocalFilesTest, APageInASubFolderFollowedFromTheSitesFirstPageShowsTheSitesPictures) {
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheAddressBox(site + "/form.html"));
  ASSERT_NO_FATAL_FAILURE(ExpectTheLocalPage("form.html"));
  QString error;
  ASSERT_TRUE(TabList->PageById(page)->Browser->document().getElementById("page3").click(&error))
      << error.toStdString();
  ASSERT_NO_FATAL_FAILURE(ExpectTheLocalPage("sub/page3.html"));
}

TEST_F(LocalFilesTest, FileOpenTakesAWholePathAndRefusesARelativeOne) {
  bool answered = false;
  QString error;
  AnswerOpen("../my site/form.html", &answered, &error);
  dmMain->aFileOpen->trigger();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(error.contains("relative path")) << error.toStdString();
  EXPECT_EQ(TabList->PageById(page)->Browser->LocationURL(), "about:blank");

  answered = false;
  AnswerOpen("  " + site + "/sub/page3.html ", &answered);
  dmMain->aFileOpen->trigger();
  ASSERT_TRUE(answered);
  ASSERT_NO_FATAL_FAILURE(ExpectTheLocalPage("sub/page3.html"));
}

}  // namespace
}  // namespace velm::test

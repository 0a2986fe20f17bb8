// Local files opened as a user opens them: a path typed in the address box
// or given to File > Open shows the page with its own pictures and style
// sheet, while the page's script still reads no file beside it.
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

    // The page reports in its title what it got: its picture's width, the
    // colour its style sheet gave, a picture from above its folder, and a
    // fetch of the text file beside it.
    site = home.root() + "/my site";
    Write(site + "/images/dot.png", kPng);
    Write(home.root() + "/above.png", kPng);
    Write(site + "/style/look.css", "body { background: rgb(1, 2, 3); }");
    Write(site + "/notes.txt", "private notes");
    Write(site + "/form.html", R"(<html><head><title>loading</title>
<link rel="stylesheet" href="style/look.css"></head><body>
<img id="own" src="images/dot.png"><img id="above" src="../above.png">
<script>
onload = function () {
  var got = 'picture=' + document.getElementById('own').naturalWidth +
            ' above=' + document.getElementById('above').naturalWidth +
            ' colour=' + getComputedStyle(document.body).backgroundColor;
  fetch('notes.txt').then(function (r) { return r.text(); })
    .then(function (t) { document.title = got + ' fetch=read'; },
          function () { document.title = got + ' fetch=refused'; });
};
</script></body></html>)");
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
  void ExpectTheLocalPage() {
    ASSERT_TRUE(WaitUntil([&] { return Title().startsWith("picture="); })) << Title().toStdString();
    EXPECT_EQ(Title(), "picture=1 above=0 colour=rgb(1, 2, 3) fetch=refused");
    EXPECT_EQ(QUrl(TabList->PageById(page)->Browser->LocationURL()), QUrl::fromLocalFile(site + "/form.html"));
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
  window->cbAddress->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window->cbAddress; }));
  window->cbAddress->lineEdit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), site + "/form.html");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ExpectTheLocalPage();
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
  AnswerOpen("  " + site + "/form.html ", &answered);
  dmMain->aFileOpen->trigger();
  ASSERT_TRUE(answered);
  ExpectTheLocalPage();
}

}  // namespace
}  // namespace velm::test

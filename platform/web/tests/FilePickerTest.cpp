// A page's save picker (the file system access API) writes nothing: the
// engine would make the chosen file before asking whether the page may write
// to it, and the program never lets a page write to the user's files.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

// On a click the page asks for a file to save and writes to it; its title
// says how that ended.
const QByteArray kSavingPage = R"(<html><head><title>ready</title></head><body><script>
  addEventListener('mousedown', function () {
    if (document.title !== 'ready') return;
    document.title = 'asking';
    showSaveFilePicker({suggestedName: 'picked.txt'})
      .then(function (file) { return file.createWritable(); })
      .then(function (out) { return out.write('page data').then(function () { return out.close(); }); })
      .then(function () { document.title = 'written'; },
            function (e) { document.title = 'refused ' + e.name; });
  }, true);
</script></body></html>)";

TEST(FilePickerTest, ASavePickerOfAPageLeavesNoFileBehind) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString chosen = folder.filePath("picked.txt");
  velm::test::LoopbackHttpServer server;
  server.setPage("/save", kSavingPage);
  auto browser = MakeBrowser(Engine::WebEngine);
  auto* engine = static_cast<TEmbeddedWB*>(browser.get());
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/save")));

  // The user, should a file dialog come, picks a file in the test's folder.
  int dialogs = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        ++dialogs;
        dialog->setDirectory(folder.path());
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");  // as its Save button
      }
  });
  answer.start(20);

  // A click of the user's: the picker needs one.
  QString title;
  for (int attempt = 0; attempt < 4 && !title.startsWith("asking") && title != "written" &&
                        !title.startsWith("refused");
       ++attempt) {
    QWidget* target = engine->view()->focusProxy() ? engine->view()->focusProxy() : engine->view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    WaitUntil([&] {
      title = engine->page()->title();
      return title != "ready";
    }, 10000);
  }
  ASSERT_TRUE(WaitUntil([&] {
    title = engine->page()->title();
    return title == "written" || title.startsWith("refused");
  })) << title.toStdString();
  EXPECT_TRUE(title.startsWith("refused")) << title.toStdString();
  EXPECT_EQ(dialogs, 0) << "asked for a file it would not write";
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

}  // namespace
}  // namespace velm::web::test

/*
 * Checks the drop targets: which effect a drag gets, what is read from the dragged data, and how a
 * target is tied to a control. Most tests play the drag source themselves, calling DragEnter,
 * DragOver and Drop with global points and an effect that goes in as what the source offers and
 * comes back as what the target chose. What was read is picked up inside OnDrop, since a target
 * empties its fields after the drop. Helpers build the binary clipboard blocks byte by byte, and
 * the last test feeds random bytes to the same parsers.
 */
#include "components/Qendropurltarget.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <QDir>
#include <gtest/gtest.h>
#include <random>

#include "testsupport/QtPrinters.h"
#include <sys/stat.h>

namespace {

// The text's UTF-16 units in the machine's byte order, two bytes each and without a terminator;
// callers add one where the format has it. The bytes are copied, so the string may go away.
QByteArray Utf16(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// One descriptor of 332 bytes behind a 4-byte count of 1. The name starts at byte 76, and the
// zeros after it end it. A name must stay shorter than the 260 bytes left there, or it has no
// terminator and the block grows.
QByteArray FileGroupDescriptor(const QByteArray& firstName) {
  QByteArray block(4 + 332, '\0');
  qToLittleEndian<quint32>(1, reinterpret_cast<uchar*>(block.data()));
  block.replace(4 + 72, firstName.size(), firstName);
  return block;
}

// A 20-byte header, then the names. The header's first number is the offset of the names, and the
// 1 at byte 16 marks them as UTF-16. Each name ends with a zero unit and the list with one more,
// so "/x" makes 20 + 4 + 2 + 2 = 28 bytes.
QByteArray DropFilesBlock(const QStringList& names) {
  QByteArray block(20, '\0');
  qToLittleEndian<quint32>(20, reinterpret_cast<uchar*>(block.data()));
  qToLittleEndian<quint32>(1, reinterpret_cast<uchar*>(block.data()) + 16);
  for (const QString& n : names) block += Utf16(n) + QByteArray(2, '\0');
  return block + QByteArray(2, '\0');
}

// Returns the full path. The file is written out and closed as f goes out of scope, so it can be
// read as soon as the call returns.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  return path;
}

// Runs a whole drag over the target: enter, one move, drop.
struct DragResult {
  // The effect each stage answered with; -1 means that the stage has not run.
  int enter = -1, over = -1, drop = -1;
  int drops = 0;
};

DragResult DragAndDrop(TqenDropTarget& target, QWidget& control, const QMimeData& data,
                       int offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK) {
  // The handler counts into this call's result, so a target used for a second drag starts again
  // from zero.
  DragResult r;
  target.OnDrop = [&r](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) { ++r.drops; };
  const QPoint pt = control.mapToGlobal(QPoint(30, 40));
  r.enter = offered;
  target.DragEnter(&data, {}, pt, r.enter);
  // The last answer has replaced the offer, so the offer is set again before each stage.
  r.over = offered;
  target.DragOver({}, pt, r.over);
  r.drop = offered;
  target.Drop(&data, {}, pt, r.drop);
  return r;
}

}  // namespace

TEST(DropEffect, ChosenFromDragTypesKeysAndHandler) {
  struct Row {
    TqenDragTypes types;
    int offered;
    Qt::KeyboardModifiers keys;
    int expected;
  };
  // Offered by the source. A target may pick only what is both offered here and in its own
  // DragTypes.
  const int all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  const Row rows[] = {
      {{}, all, {}, DROPEFFECT_NONE},
      {{dtCopy, dtMove, dtLink}, all, {}, DROPEFFECT_COPY},
      {{dtCopy, dtMove, dtLink}, all, Qt::ShiftModifier, DROPEFFECT_MOVE},
      {{dtCopy, dtMove, dtLink}, all, Qt::ShiftModifier | Qt::ControlModifier, DROPEFFECT_LINK},
      {{dtCopy, dtMove, dtLink}, all, Qt::ControlModifier, DROPEFFECT_COPY},
      {{dtLink}, all, {}, DROPEFFECT_LINK},
      {{dtCopy, dtMove}, DROPEFFECT_MOVE | DROPEFFECT_LINK, {}, DROPEFFECT_MOVE},
      {{dtCopy, dtMove, dtLink}, DROPEFFECT_COPY, Qt::ShiftModifier, DROPEFFECT_COPY},
  };
  // Shift asks for a move, Ctrl for a copy and both together for a link; without keys copy comes
  // first. A wish the source does not offer falls back: Shift with only copy offered gives copy.
  for (const Row& row : rows) {
    TqenDropDummy target;
    target.DragTypes = row.types;
    EXPECT_EQ(target.GetValidDropEffect(row.keys, QPoint(5, 5), row.offered), row.expected)
        << "offered " << row.offered << " keys " << int(row.keys);
  }
  TqenDropDummy target;  // no drag types, but the handler may still choose
  // The handler gets the effect already worked out and may replace it. Its answer stands even
  // though link is not among the DragTypes.
  target.OnGeTqenDropEffect = [](QObject*, Qt::KeyboardModifiers, const QPoint&, int& effect) {
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    effect = DROPEFFECT_LINK;
  };
  EXPECT_EQ(target.GetValidDropEffect({}, QPoint(), all), DROPEFFECT_LINK);
}

TEST(DropUrlTarget, TakesLinkAndTitleFromEveryCarrier) {
  QTemporaryDir dir;
  // The extension is in capitals and must be recognised all the same. The title comes from the
  // file name without it.
  const QString news = WriteFile(dir, "News.URL", "[InternetShortcut]\r\nURL=https://news.example/today\r\n");
  const QString broken =
      WriteFile(dir, "Broken.url", "[InternetShortcut]\nIconIndex=0\n[Other]\nURL=https://wrong.example/\n");
  // The title is expected from the Name entry, not from the file name "site".
  const QString desktop = WriteFile(dir, "site.desktop",
                                    "[Desktop Entry]\nType=Link\nName=Desk Site\nURL=https://desk.example/\n");
  const QString plain = WriteFile(dir, "notes.txt", "just text");

  struct Row {
    const char* name;
    std::function<void(QMimeData&)> fill;
    // False for data that holds no link: the URL then stays empty and the title is not compared.
    bool taken;
    QString url, title;
  };
  const Row rows[] = {
      {"firefox link drag",
       [](QMimeData& d) {
         // The address and the title are two lines of one UTF-16 text.
         d.setData("text/x-moz-url", Utf16("https://example.com/page\nExample Page"));
         d.setText("https://example.com/page");
       },
       true, "https://example.com/page", "Example Page"},
      {"netscape url",
       [](QMimeData& d) { d.setData("_NETSCAPE_URL", "https://n.example/\nN Title"); }, true,
       "https://n.example/", "N Title"},
      {"shell link with group descriptor",
       [](QMimeData& d) {
         // The address has 20 characters; the length of 21 takes in the closing zero, which must
         // not end up in the URL.
         d.setData(velm::WindowsMimeType("UniformResourceLocator"), QByteArray("https://example.com/", 21));
         // This format carries a file name next to the address, and the title is that name without
         // ".url".
         d.setData(velm::WindowsMimeType("FileGroupDescriptor"), FileGroupDescriptor("Example Site.url"));
       },
       true, "https://example.com/", "Example Site"},
      {"plain text", [](QMimeData& d) { d.setText("https://text.example/"); }, true, "https://text.example/",
       "https://text.example/"},
      {"web link list", [](QMimeData& d) { d.setUrls({QUrl("https://list.example/a")}); }, true,
       "https://list.example/a", "https://list.example/a"},
      {"dropped .url file",
       [&](QMimeData& d) {
         // Two files, of which only the first is a shortcut; its link must be found in the list.
         d.setUrls({QUrl::fromLocalFile(news), QUrl::fromLocalFile(plain)});
         d.setText(news);  // file managers add the paths as text
       },
       true, "https://news.example/today", "News"},
      {"shortcut whose section ends before URL",
       [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(broken)}); }, false, "", ""},
      {"desktop link file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(desktop)}); }, true,
       "https://desk.example/", "Desk Site"},
      {"ordinary file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(plain)}); }, false, "", ""},
      {"file contents of a shortcut",
       [](QMimeData& d) {
         // Contents alone bring no file name, so the address has to serve as the title too.
         d.setData(velm::WindowsMimeType("FileContents"), "[InternetShortcut]\r\nURL=https://fc.example/\r\n");
       },
       true, "https://fc.example/", "https://fc.example/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QLabel control;
    TqenDropURLTarget target;
    target.Register(&control);
    QMimeData data;
    row.fill(data);
    QString url, title, error;
    target.OnDrop = [&](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) {
      url = target.URL;
      title = target.Title;
      error = target.ErrorText;
    };
    // The source offers copy and link, and the target takes link without having its DragTypes set
    // here. The rows without a link get the same answer on entering: that they yield no URL shows
    // only at the drop.
    int effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target.DragEnter(&data, {}, control.mapToGlobal(QPoint(1, 1)), effect);
    EXPECT_EQ(effect, DROPEFFECT_LINK);
    target.Drop(&data, {}, control.mapToGlobal(QPoint(1, 1)), effect);
    EXPECT_EQ(url, row.url);
    if (row.taken) {
      EXPECT_EQ(title, row.title);
    }
    // An ordinary file is passed over silently, while a shortcut without a readable URL must
    // explain itself. The row is recognised by its name, so renaming it means changing this line
    // too.
    EXPECT_EQ(error.isEmpty(), QString(row.name) != "shortcut whose section ends before URL") << error.toStdString();
    EXPECT_TRUE(target.URL.isEmpty()) << "data is cleared after the drop";
  }
}

TEST(DropUrlTarget, ShortcutReaderReadsOnlyTheFirstSection) {
  using velm::UrlOfInternetShortcut;
  // Section and key are matched without regard to case, and other keys before the URL are skipped.
  EXPECT_EQ(UrlOfInternetShortcut({"[internetshortcut]", "Foo=1", "url=https://a/", ""}), "https://a/");
  // The next section header ends the search, so a URL below it does not count.
  EXPECT_FALSE(UrlOfInternetShortcut({"[InternetShortcut]", "[Next]", "URL=https://b/"}));
  EXPECT_FALSE(UrlOfInternetShortcut({"URL=https://c/"}));
  EXPECT_FALSE(UrlOfInternetShortcut({"[InternetShortcut]"})) << "the header as last line starts nothing";
  EXPECT_FALSE(velm::ReadShortcutFile("/no/such/file.url"));
  // Damaged group descriptors give no title and no crash.
  EXPECT_FALSE(velm::FirstNameOfFileGroupDescriptor(QByteArray(10, '\1')));
  EXPECT_FALSE(velm::FirstNameOfFileGroupDescriptor(QByteArray(400, '\0')));
  // The name starts at byte 76, so a block cut to 80 bytes keeps four characters of "A.url".
  EXPECT_EQ(velm::FirstNameOfFileGroupDescriptor(FileGroupDescriptor("A.url").left(80)), "A.ur") << "a cut name ends with the block";
}

TEST(DropFileTarget, FilesAndMappedNames) {
  struct Row {
    const char* name;
    QStringList mapped;
    bool wide;
    // Number of files dragged. A map belongs to them by position, so one of a different length is
    // ignored as a whole: three files and two names give no mapped names.
    int files;
    QStringList expected;
  };
  const Row rows[] = {
      {"map names every file", {"a copy.txt", "b copy.txt"}, true, 2, {"a copy.txt", "b copy.txt"}},
      {"narrow map", {"x.txt", "y.txt"}, false, 2, {"x.txt", "y.txt"}},
      {"three files and a map of two", {"x.txt", "y.txt"}, true, 3, {}},
      {"no map", {}, false, 3, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QLabel control;
    TqenDropFileTarget target;
    target.DragTypes = {dtCopy};
    target.Register(&control);
    QMimeData data;
    QList<QUrl> urls;
    // The files are not created: only their paths are expected back.
    for (int i = 0; i < row.files; ++i) urls << QUrl::fromLocalFile(QString("/tmp/f%1.txt").arg(i));
    data.setUrls(urls);
    if (!row.mapped.isEmpty()) {
      QByteArray block;
      // The wide map has two-byte units with two-byte terminators, the narrow one local 8-bit text
      // with single zeros.
      for (const QString& n : row.mapped)
        block += row.wide ? Utf16(n) + QByteArray(2, '\0') : n.toLocal8Bit() + QByteArray(1, '\0');
      // An empty name closes the list.
      block += QByteArray(row.wide ? 2 : 1, '\0');
      data.setData(velm::WindowsMimeType(row.wide ? "FileNameMapW" : "FileNameMap"), block);
    }
    QStringList files, mapped;
    target.OnDrop = [&](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) {
      files = target.Files;
      mapped = target.MappedNames;
    };
    int effect = DROPEFFECT_COPY;
    target.DragEnter(&data, {}, QPoint(), effect);
    target.Drop(&data, {}, QPoint(), effect);
    EXPECT_EQ(files.size(), row.files);
    EXPECT_EQ(mapped, row.expected);
  }
}

TEST(DropFileTarget, ShellDropBlockAndDamagedBlocks) {
  // Filled beforehand to show that the names are appended and the list is not cleared.
  QStringList lines{"kept"};
  EXPECT_TRUE(GetFilesFromHGlobal(DropFilesBlock({"/a/b.txt", "/c/d é.txt"}), lines));
  EXPECT_EQ(lines, (QStringList{"kept", "/a/b.txt", "/c/d é.txt"}));

  QStringList none;
  // Eight bytes are fewer than the 20-byte header.
  EXPECT_FALSE(GetFilesFromHGlobal(QByteArray(8, 'x'), none));
  QByteArray badOffset = DropFilesBlock({"/x"});
  // The names would start at byte 5000, far behind the end of the block.
  qToLittleEndian<quint32>(5000, reinterpret_cast<uchar*>(badOffset.data()));
  EXPECT_FALSE(GetFilesFromHGlobal(badOffset, none));
  QByteArray cut = DropFilesBlock({"/first", "/second"});
  // The second name, its terminator and the end of the list take 14 + 2 + 2 = 18 bytes. Six
  // remain, an unterminated "/se", which is dropped while the first name is kept.
  cut.chop(12);  // the second name loses its end
  EXPECT_TRUE(GetFilesFromHGlobal(cut, none));
  // Also shows that the two refused blocks above added nothing to the list.
  EXPECT_EQ(none, QStringList{"/first"});
}

TEST(DropTargets, WithoutValidFormatNothingIsDropped) {
  QLabel control;
  QMimeData image;
  image.setData("image/png", "png");
  TqenDropTextTarget text;
  text.DragTypes = {dtCopy};
  text.Register(&control);
  const DragResult r = DragAndDrop(text, control, image);
  EXPECT_EQ(r.enter, DROPEFFECT_NONE);
  EXPECT_EQ(r.over, DROPEFFECT_NONE);
  EXPECT_EQ(r.drop, DROPEFFECT_NONE);
  EXPECT_EQ(r.drops, 0);

  QMimeData words;
  words.setText("hello");
  // The same target again: a refused drag must not keep it from taking the next one.
  const DragResult ok = DragAndDrop(text, control, words);
  EXPECT_EQ(ok.drop, DROPEFFECT_COPY);
  EXPECT_EQ(ok.drops, 1);
}

TEST(DropTargets, DummyShowsEffectButDropsNothing) {
  QLabel control;
  TqenDropDummy dummy;
  dummy.DragTypes = {dtCopy, dtMove};
  dummy.Register(&control);
  QMimeData anything;
  // A format no target here reads, since the dummy answers by its DragTypes and the keys and does
  // not look at the data.
  anything.setData("application/x-whatever", "x");
  int overEffect = -1;
  dummy.OnDragOver = [&](QObject*, Qt::KeyboardModifiers, const QPoint&, int& e) { overEffect = e; };
  int effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  dummy.DragEnter(&anything, {}, QPoint(), effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  // Set back to the offer, because DragEnter left only copy in it, and Shift could then not choose
  // move.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  dummy.DragOver(Qt::ShiftModifier, QPoint(), effect);
  EXPECT_EQ(overEffect, DROPEFFECT_MOVE);
  int drops = 0;
  dummy.OnDrop = [&](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) { ++drops; };
  dummy.Drop(&anything, {}, QPoint(), effect);
  // The drop reports that nothing was taken, so the source of a move has no reason to delete its
  // data.
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(drops, 0);
}

TEST(DropTargets, AutoScrollNearTheEdge) {
  velm::ManualControlClock clock;
  QPlainTextEdit edit;
  QFont font = edit.font();
  // The scroll margin checked below follows the font's size in pixels, so the size is fixed here.
  font.setPixelSize(11);
  edit.setFont(font);
  edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the frame added and no horizontal bar, the viewport is 100 pixels high, which leaves a
  // middle part outside both scroll margins.
  edit.resize(200, 100 + 2 * edit.frameWidth());
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QString("line %1").arg(i);
  edit.setPlainText(lines.join('\n'));
  edit.show();
  QScrollBar* bar = edit.verticalScrollBar();
  // Away from both ends, so there is room to scroll up and down. The bar counts in lines.
  bar->setValue(50);

  TqenDropTextTarget target(nullptr, &clock);
  target.DragTypes = {dtCopy};
  target.Register(&edit);
  QMimeData data;
  data.setText("t");
  // The points below are given in the viewport, the part that scrolls, and not in the framed
  // widget.
  QWidget* client = edit.viewport();
  int effect = DROPEFFECT_COPY;
  target.DragEnter(&data, {}, client->mapToGlobal(QPoint(50, 50)), effect);
  EXPECT_EQ(target.ScrollMargin(), 11);
  EXPECT_EQ(effect, DROPEFFECT_COPY);

  effect = DROPEFFECT_COPY;
  // Five pixels from the top is inside the margin of 11. The effect then carries the scroll flag
  // besides copy, and the timer starts.
  target.DragOver({}, client->mapToGlobal(QPoint(50, 5)), effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY | DROPEFFECT_SCROLL);
  EXPECT_TRUE(target.ScrollTimerActive());
  clock.advance(99);
  EXPECT_EQ(bar->value(), 50);
  clock.advance(1);
  EXPECT_EQ(bar->value(), 49);
  // One line each 100 ms: two more ticks lead from 49 to 47.
  clock.advance(200);
  EXPECT_EQ(bar->value(), 47);

  effect = DROPEFFECT_COPY;
  // Twenty pixels down is clear of the margin, so the timer stops and the flag is gone again.
  target.DragOver({}, client->mapToGlobal(QPoint(50, 20)), effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_FALSE(target.ScrollTimerActive());
  clock.advance(500);
  EXPECT_EQ(bar->value(), 47);

  effect = DROPEFFECT_COPY;
  // Three pixels from the lower edge scrolls the other way, from 47 to 48.
  target.DragOver({}, client->mapToGlobal(QPoint(50, client->height() - 3)), effect);
  clock.advance(100);
  EXPECT_EQ(bar->value(), 48);
  // Leaving must stop the timer, or the control would go on scrolling with no drag over it.
  target.DragLeave();
  EXPECT_FALSE(target.ScrollTimerActive());
}

TEST(DropTargets, RegisterOnceAndMoveToAnotherControl) {
  QLabel first, second;
  TqenDropTextTarget target;
  target.Register(&first);
  EXPECT_TRUE(first.acceptDrops());
  // Registering the same control again changes nothing.
  target.Register(&first);
  EXPECT_EQ(target.RegisteredControl(), &first);
  target.Register(&second);
  EXPECT_FALSE(first.acceptDrops()) << "the old registration is revoked";
  EXPECT_TRUE(second.acceptDrops());
  target.Unregister();
  EXPECT_FALSE(second.acceptDrops());
  EXPECT_EQ(target.RegisteredControl(), nullptr);
}

TEST(DropTargets, QtDragEventsReachTheTarget) {
  QLabel control;
  control.resize(100, 40);
  TqenDropURLTarget target;
  target.Register(&control);
  QString dropped;
  target.OnDrop = [&](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) { dropped = target.URL; };
  QMimeData data;
  data.setData("text/x-moz-url", Utf16("https://qt.example/\nQt"));
  const QPointF at(10, 10);
  // Real Qt events sent to the control, so this also covers the way from the widget to the target.
  // The offered actions become effects, and the chosen effect must come back as the event's drop
  // action.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&control, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
  QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&control, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(dropped, "https://qt.example/");
}

TEST(DropTargets, PasteFromClipboard) {
  // Not deleted here: the clipboard takes ownership of the data.
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile("/tmp/one.txt")});
  // The first line says whether the files were cut or copied; "cut" makes the paste a move.
  files->setData("x-special/gnome-copied-files", "cut\nfile:///tmp/one.txt");
  QGuiApplication::clipboard()->setMimeData(files);
  TqenDropFileTarget fileTarget;
  TqenDropTextTarget textTarget;
  EXPECT_EQ(fileTarget.PasteFromClipboard(), DROPEFFECT_MOVE);
  // After a paste the fields stay filled for the caller, unlike after a drop.
  EXPECT_EQ(fileTarget.Files, QStringList{"/tmp/one.txt"});

  QGuiApplication::clipboard()->setText("words");
  // Zero means that the clipboard holds nothing this target can read.
  EXPECT_EQ(fileTarget.PasteFromClipboard(), 0);
  EXPECT_EQ(textTarget.PasteFromClipboard(), DROPEFFECT_COPY);
  EXPECT_EQ(textTarget.Text, "words");
}

TEST(DropUrlTarget, ADroppedPipeOrFolderIsNoShortcut) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe.url");
  // Opening a pipe for reading waits until someone writes to it, so the reader has to look at the
  // kind of file before it opens it. The name ends in ".url" like a shortcut's.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.url"));
  for (const QString& path : {fifo, dir.filePath("folder.url")}) {
    EXPECT_FALSE(velm::ReadShortcutFile(path)) << path.toStdString();  // returns without blocking
  }
}

TEST(DropTargets, ParsersSurviveRandomBytes) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. Adding or moving
  // a draw changes the data that follows.
  std::mt19937 random(20031);
  auto bytes = [&](int max) {
    // Lengths run from 0 to max - 1, so empty blocks occur as well.
    QByteArray b(int(random() % max), '\0');
    // Zeros are made frequent, about one byte in four, so that terminators and small counts turn
    // up and the parsers get past their first checks.
    for (char& c : b) c = char(random() % 4 == 0 ? 0 : random());
    return b;
  };
  QLabel control;
  TqenDropURLTarget urlTarget;
  TqenDropFileTarget fileTarget;
  fileTarget.DragTypes = {dtCopy};
  urlTarget.Register(&control);
  const QStringList formats{"text/x-moz-url",
                            "_NETSCAPE_URL",
                            "text/uri-list",
                            velm::WindowsMimeType("UniformResourceLocator"),
                            velm::WindowsMimeType("FileContents"),
                            velm::WindowsMimeType("FileGroupDescriptor"),
                            velm::WindowsMimeType("CF_HDROP"),
                            velm::WindowsMimeType("FileNameMap"),
                            velm::WindowsMimeType("FileNameMapW"),
                            velm::WindowsMimeType("Preferred DropEffect")};
  for (int i = 0; i < 2000; ++i) {
    QStringList files;
    GetFilesFromHGlobal(bytes(600), files);
    velm::FirstNameOfFileGroupDescriptor(bytes(700));
    velm::UrlOfInternetShortcut(QString::fromLatin1(bytes(200)).split('\n'));
    velm::UrlOfDesktopLink(QString::fromLatin1(bytes(200)).split('\n'));
    QMimeData data;
    // Each format is present about half the time, which also tries the order in which a target
    // falls back from one to the next.
    for (const QString& f : formats)
      if (random() % 2) data.setData(f, bytes(400));
    velm::PreferredDropEffectOf(&data);
    // Both targets read the same data, entering and then dropping with whatever effect the
    // entering left.
    for (TqenDropTarget* t : std::initializer_list<TqenDropTarget*>{&urlTarget, &fileTarget}) {
      int effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
      t->DragEnter(&data, {}, QPoint(), effect);
      t->Drop(&data, {}, QPoint(), effect);
    }
  }
  // Nothing is compared above: the test passes if the parsers come through without crashing or
  // hanging.
  SUCCEED();
}

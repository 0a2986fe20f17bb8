// The work a completed document costs in the main window (its snapshot, the
// shortcut icon and page commands looked up, the history and tracking rows,
// the checksum of a watched page) for a 1 MB page with 2,000 links, against
// the same work written plainly (gumbo's tree walked, the same rows on raw
// SQLCipher handles held open); and 30 pages loading at once in the shown
// main window against 30 plain views as tabs of a shown window. Every pair
// runs in alternating rounds (bench/support/BenchPair.h).
#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "bench/support/QuietDialogs.h"
#include "pagetools/Install.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "platform/web/DomSnapshot.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/Protocolu.h"
#include "shell/MainfrmDocumentRules.h"
#include "shell/Protocolvqu.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString kSession = QStringLiteral("Nv7[q;Z|2~");
constexpr int kPages = 30;

// Points at main's server. The two page functions take no arguments, so they reach it, and the
// program, through globals that main sets before the pairs.
velm::test::LoopbackHttpServer* g_server = nullptr;

using velm::bench::Failed;
using velm::bench::QuietDialogs;

// About 1 MB: 2,000 links in paragraphs of text, a shortcut icon and a few page commands.
QByteArray BigPage() {
  // The one shortcut icon and the two zaziv_tag elements with an action are what
  // PlainComplete::Round checks for; a change here needs the same change in its expected counts.
  QByteArray html = "<html><head><title>big</title><link rel='shortcut icon' href='/favicon.ico'></head><body>";
  html += "<zaziv_tag action='unknown'></zaziv_tag><zaziv_tag action='Lock'></zaziv_tag>";
  int i = 0;
  // The size ends the loop, not a link count: at about 410 bytes a paragraph it runs some 2,400
  // times. Host numbers wrap at 2,000, so paragraph 2000 links to host0 again, but its path is
  // still 2000 and no address repeats.
  while (html.size() < 1000000) {
    html += "<p>Paragraph " + QByteArray::number(i) + " of the research page, with some words to read and "
            "<a href='http://host" + QByteArray::number(i % 2000) + ".example/path/" + QByteArray::number(i) +
            "'>link " + QByteArray::number(i) + "</a> inside it, and more words after the link.";
    for (int k = 0; k < 4; ++k) html += " Filler text that makes the page heavier without more links.";
    html += "</p>\n";
    ++i;
  }
  return html + "</body></html>";
}

// Has to run before Program is built: the checker's run comes first, then the login and the rows,
// and DataModuleCreate must find the user there. The connection used for filling ends with this
// function.
void PrepareTables() {
  velm::bench::RunChecker();
  velm::bench::LogIn({.session = kSession, .historyDomainDepth = 3, .answerDefaultBrowser = true});
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  const double now = velm::NowDayNumber();
  // A user with a history of 2,000 addresses and as many tracked visits.
  velm::bench::FillTable(conn, "history", 2000, [&](TAdsTable& t, int i) {
    t.FieldByName("USER_ID")->SetAsInteger(1);
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    // Ages run from 0 to 29 days, so the delete of rows older than 30 days in PlainComplete::Visit
    // has the whole table to consider but leaves these rows in place.
    t.FieldByName("LAST_VISITED")->SetAsFloat(now - i % 30);
    t.FieldByName("VISITED")->SetAsInteger(1);
  });
  velm::bench::FillTable(conn, "tracking", 2000, [&](TAdsTable& t, int i) {
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("USER_ID")->SetAsInteger(1);
    // One visit a minute going back: row 1999 is 1999/1440, about 1.4 days, old.
    t.FieldByName("ACCESS_TIME")->SetAsFloat(now - i / 1440.0);
  });
  // The single watched page. OursComplete refers to it by event id 1 and PlainComplete by DBID 1,
  // not by its address.
  velm::bench::FillTable(conn, "SCHEDULE.ADT", 1, [&](TAdsTable& t, int) {
    t.FieldByName("USER_ID")->SetAsInteger(1);
    t.FieldByName("IS_GROUP")->SetAsBoolean(false);
    t.FieldByName("URL")->SetAsString("http://watched.example/");
    t.FieldByName("ENABLED")->SetAsBoolean(true);
  });
}

struct Program {
  QuietDialogs dialogs;
  std::unique_ptr<TdmKestrova> dm;
  TjuTabList list;
  std::unique_ptr<TfrmMain> window;
  // The order matters: the global and the quiet dialogs are set before DataModuleCreate, so that
  // code run there finds both, and TabList is set before the window that works on the list. The
  // page tools are connected once the window exists.
  Program() {
    dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    dm->Dialogs = &dialogs;
    dm->DataModuleCreate();
    TabList = &list;
    window = std::make_unique<TfrmMain>(&list);
    window->resize(1000, 700);
    window->show();
    velm::pagetools::Create();
    velm::pagetools::Connect();
  }
  // The window goes before the data module it works with, and the global is cleared last, so it
  // still points at the module while the window is taken down.
  ~Program() {
    window.reset();
    dm.reset();
    dmKestrova = nullptr;
  }
};

Program* g_program = nullptr;

// ---- document complete

// The main window's side: the page held by a headless browser in a watched
// page of the main window; each round takes a fresh snapshot of the page (as
// the handler reads a live document) and runs the handler.
struct OursComplete {
  int id = 0;
  velm::web::HeadlessBrowser browser;
  QByteArray html;
  QString url;
  OursComplete(const QByteArray& page, const QString& address) : html(page), url(address) {
    Program& program = *g_program;
    id = program.list.AddPage(0, QString(), QString(), velm::kPageScheduled);
    // The link runs both ways: the browser's Tag names the page, and the page's Browser points
    // back at this object's member.
    browser.Tag = id;
    program.list.PageById(id)->Browser = &browser;
    program.list.PageById(id)->SetEventId(1);
    bool loaded = false;
    QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &browser,
                     [&](velm::web::WebBrowser*, const QString&, bool top) { loaded = loaded || top; });
    browser.Navigate(url);
    if (!velm::test::WaitUntil([&] { return loaded; }, 60000)) throw Failed("the 1 MB page never completed");
    // Bound only after the page has loaded, so the completions measured are the ones Round emits.
    program.window->BindPageBrowser(&browser);
  }
  ~OursComplete() {
    // The browser is a member here, not the page's own, so the page lets go of it before the page
    // is removed and the browser destroyed.
    g_program->list.PageById(id)->Browser = nullptr;
    g_program->list.RemovePage(id);
  }
  double Round() {
    Program& program = *g_program;
    program.list.PageById(id)->EventLoaded = false;  // compared at every completed document
    // Counted outside the timer and afresh in each round, since the plain side adds its own rows
    // to the same table between rounds.
    const int before = dmKestrova->tblTracking->RecordCount();
    const double s = velm::bench::Seconds([&] {
      // Made for its cost alone: the handler is not given this document, and DoNotOptimize keeps
      // the parse from being dropped.
      auto doc = velm::web::ParseDocument(html, url);
      benchmark::DoNotOptimize(doc.get());
      // Emitting the signal by hand runs directly connected slots before the call returns, so the
      // handler's work falls inside the timer and nothing is loaded again.
      emit browser.DocumentComplete(&browser, browser.LocationURL(), true);
    });
    // Guards against a fast but empty round: a handler that skipped its work would add no row.
    if (dmKestrova->tblTracking->RecordCount() != before + 1) throw Failed("the visit was not recorded");
    return s;
  }
};

// The same work written plainly: gumbo's tree walked for the shortcut icon
// and the page commands, the page's checksum, and the history, tracking and
// schedule rows on raw SQLCipher handles held open.
class PlainComplete {
 public:
  // The three handles stay open from here to the destructor, so no round pays for opening a table.
  PlainComplete(const QByteArray& page, const QString& address) : html_(page), url_(address.toUtf8()) {
    history_ = Open("history");
    tracking_ = Open("tracking");
    schedule_ = Open("SCHEDULE.ADT");
  }
  ~PlainComplete() {
    for (sqlite3* db : {history_, tracking_, schedule_}) sqlite3_close(db);
  }
  double Round() {
    int links = 0, commands = 0;
    const double s = velm::bench::Seconds([&] {
      GumboOutput* out = gumbo_parse_with_options(&options_, html_.constData(), size_t(html_.size()));
      // An explicit stack, so deep nesting cannot exhaust the call stack. The last child is
      // visited first, which does not matter to the counts.
      std::vector<const GumboNode*> pending{out->root};
      while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_LINK) {
          const GumboAttribute* rel = gumbo_get_attribute(&e.attributes, "rel");
          // The whole value is compared without regard to case: "Shortcut Icon" counts, "icon"
          // alone does not.
          links += rel && QByteArray(rel->value).toLower() == "shortcut icon";
        } else if (e.tag == GUMBO_TAG_UNKNOWN) {
          // The original text is the whole tag, such as <zaziv_tag action='Lock'>. The call trims
          // this copy to the bare name, which points into html_ without a terminating zero, hence
          // the explicit length below.
          GumboStringPiece name = e.original_tag;
          gumbo_tag_from_original_text(&name);
          if (QByteArray(name.data, int(name.length)).toLower() == "zaziv_tag")
            commands += gumbo_get_attribute(&e.attributes, "action") != nullptr;
        }
        for (unsigned i = 0; i < e.children.length; ++i)
          pending.push_back(static_cast<const GumboNode*>(e.children.data[i]));
      }
      gumbo_destroy_output(&options_, out);
      quint32 sum = 0;
      // Bytes count as signed on every platform, and the unsigned sum wraps instead of
      // overflowing. The bytes C3 A9 add -61 and -87; cast back to int, the result is -148.
      for (char c : html_) sum += quint32(qint32(static_cast<signed char>(c)));
      Visit(int(sum));
    });
    if (links != 1 || commands != 2) throw Failed("the plain walk missed the icon or the commands");
    return s;
  }

 private:
  static sqlite3* Open(const char* table) { return velm::bench::OpenRawTable(QString::fromLatin1(table)); }
  // The name of the SQL table inside the file, which the statements need in quotes. It is worked
  // out again for each statement, within the timed part.
  static QByteArray Inner(const char* table) {
    return velm::ads::InnerTableName(velm::ads::ResolveTableFile(velm::DataFolder(), QString::fromLatin1(table))).toUtf8();
  }
  // Prepares, binds once, steps to the end and finalizes. The row callback may be left out for
  // statements that return no rows.
  static void Run(sqlite3* db, const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& bind,
                  const std::function<void(sqlite3_stmt*)>& row = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
      throw Failed(sql.toStdString() + ": " + sqlite3_errmsg(db));
    bind(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      if (row) row(st);
    // Finalized before the result is checked, so a failed step leaves no statement behind that
    // would make sqlite3_close refuse. The step's error is still what sqlite3_errmsg reports.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Failed(sql.toStdString() + ": " + sqlite3_errmsg(db));
  }
  // One completed visit. The first for an address inserts a history row with VISITED 1 and the
  // next raises it to 2, while tracking gains a row each time. All rows of a visit share the same
  // time.
  void Visit(int sum) {
    const double now = velm::NowDayNumber();
    // Zero stands for "no such row", as SQLite numbers rows from 1 by default.
    qint64 row = 0;
    int visits = 0;
    Run(history_, "select rowid, VISITED from \"" + Inner("history") + "\" where USER_ID=1 and URL=?1 collate nocase",
        [&](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, url_.constData(), int(url_.size()), SQLITE_STATIC); },
        [&](sqlite3_stmt* st) {
          row = sqlite3_column_int64(st, 0);
          visits = sqlite3_column_int(st, 1);
        });
    if (row)
      Run(history_, "update \"" + Inner("history") + "\" set LAST_VISITED=?1, VISITED=?2 where rowid=?3", [&](sqlite3_stmt* st) {
        sqlite3_bind_double(st, 1, now);
        sqlite3_bind_int(st, 2, visits + 1);
        sqlite3_bind_int64(st, 3, row);
      });
    else
      Run(history_, "insert into \"" + Inner("history") + "\" (USER_ID, URL, LAST_VISITED, VISITED) values (1, ?1, ?2, 1)",
          [&](sqlite3_stmt* st) {
            sqlite3_bind_text(st, 1, url_.constData(), int(url_.size()), SQLITE_STATIC);
            sqlite3_bind_double(st, 2, now);
          });
    Run(history_, "delete from \"" + Inner("history") + "\" where USER_ID=1 and LAST_VISITED<?1",
        [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 1, now - 30); });
    Run(tracking_, "insert into \"" + Inner("tracking") + "\" (URL, USER_ID, ACCESS_TIME) values (?1, 1, ?2)",
        [&](sqlite3_stmt* st) {
          sqlite3_bind_text(st, 1, url_.constData(), int(url_.size()), SQLITE_STATIC);
          sqlite3_bind_double(st, 2, now);
        });
    // Comparing with NULL yields NULL in SQL, so a row without a checksum needs its own test. A
    // round that finds its sum already stored changes nothing.
    Run(schedule_, "update \"" + Inner("SCHEDULE.ADT") + "\" set CHECKSUM=?1 where DBID=1 and (CHECKSUM is null or CHECKSUM<>?1)",
        [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, sum); });
  }

  QByteArray html_, url_;
  GumboOptions options_ = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;  // as the snapshot parses: no parse errors kept
    return o;
  }();
  sqlite3 *history_ = nullptr, *tracking_ = nullptr, *schedule_ = nullptr;
};

// ---- 30 pages at once

void WaitFor(const std::function<bool()>& done, const char* what) {
  // Gives up after two minutes by throwing, so a stalled page ends the round without a time.
  if (!velm::test::WaitUntil(done, 120000, 2)) throw Failed(what);
}

// Settles the process after a side: deferred deletes and ended renderers.
void Settle() {
  // Objects marked with deleteLater wait for an event loop to reach them; sending the events here
  // deletes them now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The condition is never true, so this is a fixed wait of 200 ms.
  velm::test::WaitUntil([] { return false; }, 200, 2);
}

double MainWindowPages() {
  Program& program = *g_program;
  QList<int> ids;
  int handled = 0;
  const double s = velm::bench::Seconds([&] {
    for (int i = 0; i < kPages; ++i)
      ids << NavigatePage(g_server->url(QStringLiteral("/page%1").arg(i)), -1, 0, 0, -1, false, 0);
    // Slots run in the order they were connected, so a page counts after any handler NavigatePage
    // connected. A page without a browser is passed over, and the wait below then fails for want
    // of its count.
    for (int id : ids)
      if (auto* b = program.list.BrowserById(id))
        QObject::connect(b, &velm::web::WebBrowser::DocumentComplete, program.window.get(),
                         [&handled](velm::web::WebBrowser*, const QString&, bool top) { handled += top; });
    WaitFor([&] { return handled >= kPages; }, "the main window's pages did not all complete");
  });
  // Closing and settling come after the time is taken and are not part of it.
  for (int id : ids) program.window->ClosePage(id);
  Settle();
  return s;
}

// The same pages as tabs of plain views in a shown window of their own.
double PlainPages() {
  // Built once and only hidden between rounds, so the window itself is not part of any round's
  // time.
  static QMainWindow* window = [] {
    auto* w = new QMainWindow;
    w->setCentralWidget(new QTabWidget);
    w->resize(1000, 700);
    return w;
  }();
  auto* tabs = static_cast<QTabWidget*>(window->centralWidget());
  window->show();
  int loaded = 0;
  const double s = velm::bench::Seconds([&] {
    for (int i = 0; i < kPages; ++i) {
      auto* view = new QWebEngineView;
      // Uses the program's current profile, so both sides share its cache and settings. The page
      // is the view's child and is deleted with it.
      view->setPage(new QWebEnginePage(velm::web::CurrentProfile(), view));
      // A failed load adds nothing, so it ends in the wait's error and not in a flattering time.
      QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [&loaded](bool ok) { loaded += ok; });
      tabs->addTab(view, QStringLiteral("plain%1").arg(i));
      tabs->setCurrentWidget(view);
      view->load(QUrl(g_server->url(QStringLiteral("/plain%1").arg(i))));
    }
    WaitFor([&] { return loaded >= kPages; }, "the plain views did not all load");
  });
  while (tabs->count() > 0) delete tabs->widget(tabs->count() - 1);
  window->hide();
  Settle();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Chromium refuses to start as root with its sandbox on. This and the flags below must be in the
  // environment before the engine starts.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
  QApplication app(argc, argv);
  NSGetData = ProvidePage;
  velm::test::LoopbackHttpServer server;
  g_server = &server;
  const QByteArray big = BigPage();
  server.setPage("/big", big);
  // Ordinary pages of some size with links, the same for both sides.
  server.setHandler([](const velm::test::LoopbackHttpServer::Request& r) {
    velm::test::LoopbackHttpServer::Response response;
    QByteArray body = "<html><head><title>" + r.path + "</title></head><body>";
    for (int i = 0; i < 200; ++i)
      body += "<p>Text of the page with <a href='/l" + QByteArray::number(i) + "'>a link</a>.</p>";
    response.body = body + "</body></html>";
    return response;
  });
  PrepareTables();
  Program program;
  g_program = &program;
  // Without a user there would be no visit to record, and each round would fail its check.
  if (!program.dm->LoggedIn) {
    std::fprintf(stderr, "no user was taken up\n");
    return 1;
  }

  // Built outside the timed rounds, because loading the page and opening the tables can throw. The
  // pairs' lambdas refer to both, so they live until Main has returned.
  std::unique_ptr<OursComplete> ours;
  std::unique_ptr<PlainComplete> plain;
  try {
    ours = std::make_unique<OursComplete>(big, server.url("/big"));
    plain = std::make_unique<PlainComplete>(big, server.url("/big"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  velm::bench::PairOptions complete;
  complete.rounds = 15;
  velm::bench::Pair("document_complete_1mb", [&] { return ours->Round(); }, [&] { return plain->Round(); }, complete);

  velm::bench::PairOptions pages;  // seconds a side
  pages.rounds = 5;
  velm::bench::Pair("pages_30_at_once", MainWindowPages, PlainPages, pages);
  const int result = velm::bench::Main(argc, argv);
  // Must come before g_program is cleared, because the destructor takes its page out of the list
  // through that pointer.
  ours.reset();
  g_program = nullptr;
  return result;
}

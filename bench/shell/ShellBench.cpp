// The shell's page model, command-line interpreter, internal pages and the
// hand-over between instances, each against a plain baseline doing the same
// work, in alternating rounds.
#include "bench/support/BenchPair.h"
#include "platform/ipc/SingleInstance.h"
#include "shell/KestdmCommandLine.h"
#include "shell/Protocolvqu.h"
#include "shell/Tabu.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using velm::bench::Failed;
using velm::bench::SecondsPerCall;

const QString kLine =
    QStringLiteral("\"/opt/velmorant/bin/Velmorant\" \"http://www.example.com/search?q=a b\" -id=12 -parent_id=3 "
                   "-new -deactive -lock -sticky=\"Quarterly report\"");

// Opens 1,000 pages (a third of them children of the page before), titles
// them, then closes them all from the first.
void PageModel1000() {
  TjuTabList list;
  for (int i = 0; i < 1000; ++i) {
    const int parent = i % 3 == 2 ? list.LastId : 0;
    const int id = list.AddPage(parent, QStringLiteral("http://site%1.example/").arg(i), QString(), 0);
    list.PageById(id)->SetPageTitle(QStringLiteral("Page number %1 of the run").arg(i));
  }
  list.SetActivePage(1);
  while (list.Count() > 0) list.RemovePage(list.PageByIndex(0)->Id);
  benchmark::DoNotOptimize(list.LastId);
}

// The same titles and addresses in plain records, erased from the front.
struct PlainPage {
  int id, parent;
  QString url, title;
};
void PlainPages1000() {
  std::vector<PlainPage*> pages;
  for (int i = 0; i < 1000; ++i)
    pages.push_back(new PlainPage{i + 1, i % 3 == 2 ? i : 0, QStringLiteral("http://site%1.example/").arg(i),
                                  QStringLiteral("Page number %1 of the run").arg(i)});
  for (PlainPage* p : pages) p->title = QStringLiteral("Page number %1 of the run").arg(p->id);
  while (!pages.empty()) {
    delete pages.front();
    pages.erase(pages.begin());
  }
  benchmark::DoNotOptimize(pages);
}

// A listening first instance on a thread of its own.
class ServerThread : public QThread {
 public:
  void run() override {
    velm::ipc::SingleInstanceServer server;
    ok = server.listen(QStringLiteral("velm-bench"));
    ready = true;
    if (ok) exec();
  }
  std::atomic<bool> ready{false}, ok{false};
};

// The baseline's listener: per connection it checks the peer's user, reads
// one framed message and answers eight bytes, as the first instance does.
class PlainListener {
 public:
  explicit PlainListener(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ::unlink(path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0)
      throw Failed("the plain listener cannot listen");
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        ucred peer{};
        socklen_t len = sizeof peer;
        getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len);
        char buffer[4096];
        quint32 header[2] = {0, 0};
        ssize_t got = 0;
        while (got < ssize_t(sizeof header)) {
          const ssize_t n = read(c, reinterpret_cast<char*>(header) + got, sizeof header - got);
          if (n <= 0) break;
          got += n;
        }
        qsizetype left = qFromBigEndian(header[1]);
        while (left > 0) {
          const ssize_t n = read(c, buffer, std::min<qsizetype>(left, sizeof buffer));
          if (n <= 0) break;
          left -= n;
        }
        (void)!write(c, header, sizeof header);
        close(c);
      }
    });
  }
  ~PlainListener() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }

 private:
  int fd_ = -1;
  std::thread thread_;
};

// One message to the plain listener on a new connection, framed here as the
// client frames it (type and length before the bytes), the answer awaited.
void PlainHandOver(const std::string& path, quint32 type, const QByteArray& message) {
  QByteArray frame(8, '\0');
  qToBigEndian(type, frame.data());
  qToBigEndian(quint32(message.size()), frame.data() + 4);
  frame += message;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw Failed("the plain listener does not answer");
  }
  ucred peer{};
  socklen_t len = sizeof peer;
  getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len);
  (void)!write(fd, frame.constData(), size_t(frame.size()));
  char answer[8];
  ssize_t got = 0;
  while (got < 8) {
    const ssize_t n = read(fd, answer + got, size_t(8 - got));
    if (n <= 0) break;
    got += n;
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velm::bench::PairOptions options;
  options.rounds = 21;
  velm::bench::Pair("page_model_1000", [] { return velm::bench::Seconds(PageModel1000); },
                    [] { return velm::bench::Seconds(PlainPages1000); }, options);

  // The command line split into its words, quotes kept together, against
  // Qt's own quote-aware splitter.
  options.unit = velm::bench::Unit::Microseconds;
  velm::bench::Pair("tokenize_command_line",
                    [] { return SecondsPerCall(2000, [] { benchmark::DoNotOptimize(velm::TokenizeCommandLine(kLine)); }); },
                    [] { return SecondsPerCall(2000, [] { benchmark::DoNotOptimize(QProcess::splitCommand(kLine)); }); },
                    options);

  // The 404 page for an address, against reading its resource and putting
  // the escaped address, host and domain into it by hand.
  velm::PageResource(QStringLiteral("PG_ERROR404"));  // registers the resources
  velm::bench::Pair("error_404_page",
                    [] {
                      return SecondsPerCall(500, [] {
                        bool complete = false;
                        QByteArray content;
                        QString text;
                        ProvidePage(QStringLiteral("error/404?http://gone.example/a/b"), complete, content, text);
                        benchmark::DoNotOptimize(content);
                      });
                    },
                    [] {
                      return SecondsPerCall(500, [] {
                        QFile file(QStringLiteral(":/velm-pages/PG_ERROR404"));
                        file.open(QIODevice::ReadOnly);
                        QString page = QString::fromUtf8(file.readAll());
                        page.replace(QStringLiteral("<~url>"), QStringLiteral("http://gone.example/a/b").toHtmlEscaped());
                        page.replace(QStringLiteral("<~host>"), QStringLiteral("http://gone.example/").toHtmlEscaped());
                        page.replace(QStringLiteral("<~domain>"), QStringLiteral("gone.example").toHtmlEscaped());
                        benchmark::DoNotOptimize(page.toUtf8());
                      });
                    },
                    options);

  // A second start's command line handed to the first instance and its
  // answer awaited, each on a new connection with the peer's user checked,
  // against the same over a plain Unix socket.
  QTemporaryDir dir;
  ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
  ServerThread thread;
  thread.start();
  while (!thread.ready) QThread::msleep(1);
  velm::ipc::SingleInstanceClient client;
  const QByteArray line = kLine.toUtf8() + '\0';
  if (velm::ipc::EncodeMessage(velm::ipc::CD_COMMANDLINE, line).size() != line.size() + 8) {
    std::fprintf(stderr, "the message frame is not type, length and bytes\n");
    return 1;
  }
  const std::string plainPath = (dir.path() + "/plain").toStdString();
  PlainListener plain(plainPath);
  velm::bench::Pair("hand_over",
                    [&] {
                      if (!thread.ok) throw Failed("no listener");
                      return SecondsPerCall(100, [&] {
                        if (client.send(QStringLiteral("velm-bench"), velm::ipc::CD_COMMANDLINE, line) !=
                            velm::ipc::SingleInstanceClient::Result::Delivered)
                          throw Failed("not delivered");
                      });
                    },
                    [&] { return SecondsPerCall(100, [&] { PlainHandOver(plainPath, velm::ipc::CD_COMMANDLINE, line); }); }, options);
  const int result = velm::bench::Main(argc, argv);
  thread.quit();
  thread.wait();
  return result;
}

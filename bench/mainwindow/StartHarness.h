#pragma once
// Starting a browser program as a fresh process on a small local page and
// timing it to the page's load: the start-to-first-page benchmark's harness.
#include <QString>

namespace velm::test {
class LoopbackHttpServer;
}

namespace velm::bench {

// The folders one start uses under `root`: program folder (home), settings
// (config), XDG data and cache, and a private runtime folder.
struct StartFolders {
  QString root;
  QString home() const { return root + "/home"; }
  QString config() const { return root + "/config"; }
  QString registryFile() const { return config() + "/Quillmarsh/registry.sqlite"; }
};

// Creates the folders and prepares the program folder so that Velmorant goes
// straight to its main window: the tables made by the checker's headless run,
// one user whose saved session the start takes up, the first start done.
// Throws Failed when the checker reports an error.
StartFolders PrepareVelmorantFolder(const QString& root);

// Creates the folders only (what the plain browser needs).
StartFolders PrepareEmptyFolders(const QString& root);

// Serves the start page ("/start", whose load handler fetches "/done").
class StartPage {
 public:
  StartPage();
  ~StartPage();
  QString url() const;
  int loads() const;  // how many times the load handler reached the server

 private:
  velm::test::LoopbackHttpServer* server_;
};

// Starts `program` with the page's address in `folders`, and returns the
// seconds until the page's load handler reached the server. The process is
// ended afterwards. Throws Failed when the page is not reached in time or the
// program ends first.
double SecondsToFirstPage(const QString& program, const StartFolders& folders, StartPage& page,
                          int timeoutMs = 60000);

}  // namespace velm::bench

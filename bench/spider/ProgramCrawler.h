#pragma once
// The program's own crawl for the spider benchmark: the started browser (its
// modules, the real main window offscreen, its pages on WebEngine) in a
// prepared program folder, driven as a user drives it: the start page opened
// in the active page, the spider settings set, a fresh result tab, "Run
// spider", and the run's end awaited. Harvests e-mails, phones and URLs.
//
// Construct after the QApplication, in a program folder that
// velm::bench::TempProgramHome made.
#include "bench/spider/PlainCrawler.h"

#include <QString>

namespace velm::shell {
class TfrmMain;
}

namespace velm::bench {

class ProgramCrawler {
 public:
  ProgramCrawler();
  ~ProgramCrawler();
  ProgramCrawler(const ProgramCrawler&) = delete;
  ProgramCrawler& operator=(const ProgramCrawler&) = delete;

  // Empty when the program started and its spider is there.
  QString Problem() const { return problem_; }
  // search_depth = options.depth, parallel_threads = options.parallel; the
  // time runs from "Run spider" to the end of the run.
  CrawlResult Crawl(const CrawlOptions& options);

 private:
  QString problem_;
  velm::shell::TfrmMain* window_ = nullptr;
};

}  // namespace velm::bench

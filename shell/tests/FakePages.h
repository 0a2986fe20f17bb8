/*
 * Lets page-model code run with no window behind it: a host makes pages whose browsers load
 * nothing and only remember the addresses and flags they were given. The host attaches itself to a
 * list when built and detaches when destroyed, so the list must outlive it. It owns the browsers,
 * while the pages hold bare pointers to them. Code that works on the global list gets a fresh one
 * for the length of a scope, declared before the host so that it is destroyed after it.
 */
#pragma once
// A window stand-in for the page model: pages get a browser that only
// records what it was told to open.
#include "platform/web/WebBrowser.h"
#include "shell/Tabu.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace velm::test {

class RecordingBrowser : public velm::web::WebBrowser {
 public:
  QStringList navigations;
  QList<int> flags;
  void Navigate(const QString& url, int f = 0, const QString& = {}, const QByteArray& = {}, const QString& = {}) override {
    navigations << url;
    flags << f;
  }
  void GoBack() override {}
  void GoForward() override {}
  void Stop() override {}
  void Refresh2(int) override {}
  bool Busy() const override { return false; }
  int ReadyState() const override { return 0; }
  QString LocationURL() const override { return navigations.isEmpty() ? QString() : navigations.last(); }
  QString LocationName() const override { return {}; }
  velm::web::Document document() override { return {}; }
  velm::web::Document refreshDocument() override { return {}; }
  QList<velm::web::TravelEntry> travelEntries(int) const override { return {}; }
  bool travelTo(int) override { return false; }
  bool CanGoBack() const override { return false; }
  bool CanGoForward() const override { return false; }
  bool ExecWB(int, int, const QVariant& = {}) override { return false; }
  bool printFrame(int) override { return false; }
  bool saveSource(const QString&, QString* = nullptr) override { return false; }
  bool handleEnterKey() override { return false; }
  int activeDownloads() const override { return 0; }
};

// Creates pages the way the main window does and keeps their browsers.
class FakePageHost : public velm::PageHost {
 public:
  explicit FakePageHost(TjuTabList* list) : list_(list) { list_->SetHost(this); }
  ~FakePageHost() override { list_->SetHost(nullptr); }

  int NewPage(bool activate, int parentId, bool) override {
    const int id = list_->AddPage(parentId, QString(), QString(), velm::kPageOrdinary);
    auto browser = std::make_unique<RecordingBrowser>();
    // The tag ties the browser to its page and is what browserOf searches by.
    browser->Tag = id;
    list_->PageById(id)->Browser = browser.get();
    // Moving the unique_ptr leaves the browser where it is on the heap, so the pointer just given
    // to the page stays valid.
    browsers_.push_back(std::move(browser));
    ++sheets_;
    // A page opened in the background is still made active when no page is.
    if (activate || list_->ActiveId == 0) list_->SetActivePage(id);
    return id;
  }
  int SheetCount() const override { return sheets_; }
  void ReleasePage(TjuTab& page) override {
    if (!page.InPopupWindow) --sheets_;
    // Only the page's pointer is dropped. The browser stays in browsers_, so a test can still read
    // its navigations.
    page.Browser = nullptr;
  }
  void ShowPageLocked(int id) override { lockedMessages << id; }

  RecordingBrowser* browserOf(int id) {
    for (auto& b : browsers_)
      if (b->Tag == id) return b.get();
    return nullptr;
  }
  QList<int> lockedMessages;

 private:
  TjuTabList* list_;
  int sheets_ = 0;
  std::vector<std::unique_ptr<RecordingBrowser>> browsers_;
};

// Points the global page list at a fresh one for one test.
class ScopedTabList {
 public:
  ScopedTabList() : old_(TabList) { TabList = &list_; }
  ~ScopedTabList() { TabList = old_; }
  TjuTabList& list() { return list_; }

 private:
  TjuTabList list_;
  TjuTabList* old_;
};

}  // namespace velm::test

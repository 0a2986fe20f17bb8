/*
 * Each fake hands itself to one PortInstallation member per port, and from then on the module's
 * calls through that port land in its overrides. An override either forwards to a std::function
 * member, which a test may replace at any moment, or leaves a trace in a counter, list or field
 * that the test reads afterwards. The defaults give neutral answers such as false, null or an
 * empty string, so a test sets up just the calls it cares about.
 */
#pragma once
// Fakes of the ports the data module calls, each answering through functions
// a test sets. Installed for the fake's lifetime.
#include "store/DataModulePorts.h"

#include <QObject>

#include <functional>

namespace velm::test {

struct FakeMainWindow : MainWindowPort, PagesTreePort, VersionNoticePort {
  FakeMainWindow()
      : installation(mainWindowPort, this), tree(pagesTreePort, this), notice(versionNoticePort, this) {}
  bool exists = false;  // exists and visible
  int closeRequests = 0;
  int terminations = 0;
  std::function<bool(int running, int latest)> newVersionNotice = [](int, int) { return false; };
  QStringList navigated;
  std::function<int*(QObject*)> auditRowId = [](QObject*) { return nullptr; };
  std::function<bool(QString*)> selectedPagesTreeItem = [](QString*) { return false; };
  std::function<bool(int, QString*)> pageUrl = [](int, QString*) { return false; };
  QString activeUrl;

  // Existence and visibility share one flag, so a window that exists but is hidden cannot be
  // played with this fake.
  bool MainWindowExists() override { return exists; }
  bool MainWindowVisible() override { return exists; }
  void CloseMainWindow() override { ++closeRequests; }
  void TerminateApplication() override { ++terminations; }
  void BringToFront() override {}
  bool ShowNewVersionNotice(int running, int latest) override { return newVersionNotice(running, latest); }
  void NavigatePage(const QString& url) override { navigated << url; }
  int* PageAuditRowId(QObject* browser) override { return auditRowId(browser); }
  bool SelectedPagesTreeItem(QString* text) override { return selectedPagesTreeItem(text); }
  bool PageURL(int id, QString* url) override { return pageUrl(id, url); }
  QString ActiveURL() override { return activeUrl; }
  std::function<bool(int)> pageLocked = [](int) { return false; };
  QStringList messages;
  bool PageLocked(int id) override { return pageLocked(id); }
  void ShowMessage(const QString& text) override { messages << text; }

  // Declared after the functions and lists: members are built in order and destroyed in reverse,
  // so the port can reach the fake only while those members exist. A new member that an override
  // uses belongs above this line.
  PortInstallation<MainWindowPort> installation;
  PortInstallation<PagesTreePort> tree;
  PortInstallation<VersionNoticePort> notice;
};

struct FakeBrowserData : BrowserDataPort {
  FakeBrowserData() : installation(browserDataPort, this) {}
  std::function<QString()> version = [] { return QStringLiteral("6.4.2"); };
  std::function<void(const QString&)> cleared = [](const QString&) {};
  QString WebEngineVersion() override { return version(); }
  void ClearCookies() override { cleared(QStringLiteral("cookies")); }
  void ClearHistory() override { cleared(QStringLiteral("history")); }
  void ClearCache() override { cleared(QStringLiteral("cache")); }
  // Runs at once and through the single clear methods, so `cleared` hears one call per chosen
  // kind, in this order: (true, false, true) reports "cookies", then "cache".
  void ClearAtExit(bool cookies, bool history, bool cache) override {
    if (cookies) ClearCookies();
    if (history) ClearHistory();
    if (cache) ClearCache();
  }
  void UseUserProfile(int userId) override { profileUser = userId; }
  // Stays at -1 until UseUserProfile is called, so a test can tell a call with user 0 from no
  // call.
  int profileUser = -1;
  PortInstallation<BrowserDataPort> installation;
};

struct FakeInstallWizard : InstallWizardPort {
  // There is no default behaviour here: an empty function would throw std::bad_function_call as
  // soon as the wizard is run.
  explicit FakeInstallWizard(std::function<void(const QString&, bool)> run)
      : run(std::move(run)), installation(installWizardPort, this) {}
  std::function<void(const QString&, bool)> run;
  void RunInstallWizard(const QString& caption, bool showUserSave) override { run(caption, showUserSave); }
  PortInstallation<InstallWizardPort> installation;
};

struct FakeBlockingForms : BlockingFormsPort {
  FakeBlockingForms() : installation(blockingFormsPort, this) {}
  std::function<void(int, const QString*)> popupManager = [](int, const QString*) {};
  std::function<void(int)> adsManager = [](int) {};
  QObject* CreatePopupsForm() override { return nullptr; }
  QObject* CreateAdsForm() override { return nullptr; }
  void ShowPopupManager(int page, const QString* url) override { popupManager(page, url); }
  void ShowAdsManager(int page) override { adsManager(page); }
  PortInstallation<BlockingFormsPort> installation;
};

struct FakeTipForm : TipFormPort {
  // The form is borrowed, not owned, so it has to outlive this fake; declare it first in the test.
  explicit FakeTipForm(TipView* form) : form(form), installation(tipFormPort, this) {}
  TipView* form;
  TipView* TipForm() override { return form; }
  PortInstallation<TipFormPort> installation;
};

}  // namespace velm::test

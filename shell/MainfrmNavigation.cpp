// The events of the pages' browsers: navigation (command schemes, pop-up
// rules, zones), new windows, completion of the navigation and of the
// document (icons, page commands, history and tracking), progress, status,
// titles, back/forward, quit and script errors. These handlers are the only
// place where a browser event changes the page model.
#include "components/Qenpagecontrol.h"
#include "components/WindowPlacement.h"
#include "platform/ads/AdsTable.h"
#include "platform/core/Guard.h"
#include "platform/shell/Mail.h"
#include "platform/shell/SchemeProgram.h"
#include "platform/web/CommandGate.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/QuestionText.h"
#include "platform/registry/Registry.h"
#include "shell/BrowsingEventPort.h"
#include "shell/CaptureEmailsPort.h"
#include "shell/FrameWalkerPort.h"
#include "shell/KeensightRefreshPort.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmDocumentRules.h"
#include "shell/MainfrmNavigationRules.h"
#include "shell/PageVisits.h"
#include "shell/PopupBlockedNoticePort.h"
#include "shell/PopupCheckPort.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Protocolvqu.h"
#include "shell/Scripterrorfrm.h"
#include "shell/ProgramMessages.h"
#include "shell/SecurityActionsPort.h"
#include "shell/ShellPorts.h"
#include "shell/SiteIconPort.h"
#include "shell/ZazivCommandPort.h"
#include "store/Kestdm.h"
#include "store/Settingsu.h"

#include <QAction>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using velm::web::WebBrowser;
namespace CommandGate = velm::web::CommandGate;

namespace {

void WriteLog(const QString& text) {
  if (dmKestrova) dmKestrova->WriteLog(text);
}

// Shows the pop-up window that holds the browser, centred on the main window,
// when it is still hidden.
void ShowPopupWindowOf(TfrmMain* main, WebBrowser* browser) {
  for (const auto& w : main->PopupWindows) {
    if (!w || w->Web != browser || w->isVisible()) continue;
    velm::CentreOver(w, main);
    w->show();
  }
}

}  // namespace

void TfrmMain::CreateNavigationComponents() {
  // The status bar's progress item (made with the bars): caption "25%" and position 25.
  // Page activation brings the security marks in line with the shown page.
  connect(list_, &TjuTabList::activePageChanged, this, [this](int) { UpdateSecurityActions(); });
}

void TfrmMain::BindPageBrowser(WebBrowser* browser) {
  browser->disconnect(this);
  connect(browser, &WebBrowser::BeforeNavigate2, this, &TfrmMain::WebTempBeforeNavigate2);
  connect(browser, &WebBrowser::NewWindow2, this, &TfrmMain::WebTempNewWindow2);
  connect(browser, &WebBrowser::NavigateComplete2, this, &TfrmMain::WebTempNavigateComplete2);
  connect(browser, &WebBrowser::DocumentComplete, this, &TfrmMain::WebTempDocumentComplete);
  connect(browser, &WebBrowser::DownloadBegin, this, &TfrmMain::WebTempDownloadBegin);
  connect(browser, &WebBrowser::DownloadComplete, this, &TfrmMain::WebTempDownloadComplete);
  connect(browser, &WebBrowser::ProgressChange, this, &TfrmMain::WebTempProgressChange);
  connect(browser, &WebBrowser::StatusTextChange, this, &TfrmMain::WebTempStatusTextChange);
  connect(browser, &WebBrowser::TitleChange, this, &TfrmMain::WebTempTitleChange);
  connect(browser, &WebBrowser::CommandStateChange, this, &TfrmMain::WebTempCommandStateChange);
  connect(browser, &WebBrowser::OnQuit, this, &TfrmMain::WebTempQuit);
  connect(browser, &WebBrowser::ScriptError, this, &TfrmMain::WebTempScriptError);
  connect(browser, &WebBrowser::NavigationRefused, this, &TfrmMain::WebTempNavigationRefused);
  connect(browser, &WebBrowser::ExternalAddress, this, &TfrmMain::WebTempExternalAddress);
  connect(browser, &QWidget::customContextMenuRequested, this, [this, browser](const QPoint& pos) {
    Guard(__LINE__, [&] {
      pmWebPopup();
      pmWeb->popup(browser->mapToGlobal(pos));
    });
  });
  // The view takes the right click itself and asks here.
  connect(browser, &WebBrowser::ShowContextMenu, this, &TfrmMain::WebTempShowContextMenu);
}

// ---- Before navigation ------------------------------------------------------------------

void TfrmMain::WebTempBeforeNavigate2(WebBrowser* sender, velm::web::BeforeNavigate2Args* args) {
  Guard(__LINE__, [&] {
    TjuTab* page = list_->PageById(sender->Tag);
    if (page && page->NavigationBlocked) {
      args->cancel = true;
      return;
    }
    // A locked page moves to no document of its own accord, not even its own
    // address loaded again for the next user: it stays blank until it is
    // unlocked and shown again or refreshed.
    if (page && page->Locked && args->pageRenewed) {
      args->cancel = true;
      return;
    }
    QString source = args->url;
    if (const QString cancelled = velm::CancelledNavigationAddress(source); !cancelled.isEmpty()) source = cancelled;

    if (const auto command = velm::web::ReadCommandAddress(source)) {
      args->cancel = true;
      // Command links are the program's own interface: they run from its own
      // navigations, and from its own pages when the engine says one of them
      // started the navigation. The address the window shows proves nothing:
      // a web page may navigate a window it opened, named or holds, or a frame.
      if (CommandGate::MayRunCommand(args->fromProgram, args->topLevel, args->fromProgramPage)) {
        if (command->internal) RunInternalCommand(command->command, sender);
        else if (velm::ZazivCommandPort* runner = velm::zazivCommandPort.Get()) runner->RunZazivCommand(command->command);
      } else {
        WriteLog(QStringLiteral("A command link of a web page was refused: ") + command->address.left(200) +
                 (args->topLevel ? QStringLiteral(" (page ") : QStringLiteral(" (a frame of page ")) +
                 sender->LocationURL().left(200) + QStringLiteral(")"));
      }
    }

    bool shown = true;
    // The empty document a window opened without an address starts with,
    // written into or not, is no navigation: the rules see the first address.
    const bool firstNavigation =
        !sender->HasDocument() || (args->topLevel && sender->LocationURL() == QLatin1String("about:blank"));
    if (page && page->IsPopup && firstNavigation) {
      TjuTab* opener = list_->PageById(page->ParentId);
      const QString openerUrl = opener ? opener->URL : QString();
      const QString openerTitle = opener ? opener->Title : QString();
      bool notice = true;
      bool rejected = false;
      // Without the pop-up rules installed every pop-up is let through.
      if (velm::PopupCheckPort* rules = velm::popupCheckPort.Get())
        rejected = rules->CheckPopupUrl(source, notice, openerUrl, openerTitle);
      if (rejected) {
        args->cancel = true;
        shown = false;
        if (!velm::web::IsCommandAddress(source)) page->SetPageURL(source);  // a page's command never stands for it
        page->NavigationBlocked = true;
        const int id = page->Id;
        velm::PostProgramMessage(this, notice ? velm::WM_POPUPBLOCKED : velm::WM_POPUPCLOSED, id);
      }
    }

    if (!page) return;
    page->SetScriptError(false);
    if (shown && !args->cancel && page->InPopupWindow) ShowPopupWindowOf(this, sender);
    const velm::web::ZoneInfo zone = sender->zone(source);
    page->SetZoneName(zone.displayName);
    page->SetZoneDescription(zone.description);
    page->SetZone(zone.zone);
  });
}

void TfrmMain::WebTempNavigationRefused(WebBrowser* sender, const QString& url) {
  WriteLog(QStringLiteral("A web page's navigation to the program's own host was refused: ") + url.left(200) +
           QStringLiteral(" (page ") + sender->LocationURL().left(200) + QStringLiteral(")"));
}

void TfrmMain::WebTempExternalAddress(WebBrowser* sender, const velm::web::ExternalAddressArgs& args) {
  Q_UNUSED(sender);
  Guard(__LINE__, [&] {
    const QUrl url(args.url);
    const auto saying = [&](const QString& address) {
      return address.left(200) + QStringLiteral(" (page ") + args.pageUrl.left(200) + QLatin1Char(')');
    };
    const QString said = saying(args.url);
    switch (CommandGate::ExternalStepFor(url, args.userGesture)) {
      case CommandGate::ExternalStep::Refuse:
        WriteLog(QStringLiteral("A web page's address for another program was refused (no click or key of the user): ") +
                 said);
        return;
      case CommandGate::ExternalStep::OpenMail: {
        // The address without the fields that would attach a file: what is
        // handed over and what the log names are this one value.
        const QString handedOver = velm::desktop::WithoutAttachments(args.url);
        const QString mailSaid = saying(handedOver);
        if (velm::desktop::Mail::Current().Open(handedOver)) {
          WriteLog(QStringLiteral("A web page's mail link went to the mail program: ") + mailSaid);
        } else {
          WriteLog(QStringLiteral("A web page's mail link found no mail program: ") + mailSaid);
          UseDialogs().ShowMessage(this, velm::desktop::NoMailProgramText());
        }
        return;
      }
      case CommandGate::ExternalStep::Ask:
        break;
    }
    // One question at a time, from the look-up of the program's name until
    // the answer: what a page asks for meanwhile is refused. The marker is
    // a child of the window, so a window that goes leaves no question open.
    static QPointer<QObject> asking;
    if (asking) {
      WriteLog(QStringLiteral("A web page's address for another program was refused, a question was open: ") + said);
      return;
    }
    asking = new QObject(this);
    // The site whose document asked, as the browser found it; the page's
    // address only names a site when it has a host of its own.
    const QString site = args.site.isEmpty() ? velm::web::InitiatorSiteName(QUrl(args.pageUrl)) : args.site;
    // The desktop's tools may be slow to name the program: they are asked
    // on a worker, and the question comes when they answer, unless the
    // window went meanwhile.
    velm::desktop::SchemeProgram::Current().ProgramNameLater(
        url.scheme(), asking, [this, url, site, said](const QString& program) {
          Guard(__LINE__, [&] {
            const bool yes = UseDialogs().ConfirmYesNo(this, CommandGate::ExternalQuestion(site, url.scheme(), program));
            if (!yes) {
              WriteLog(QStringLiteral("A web page's address for another program was not opened, the user said no: ") +
                       said);
            } else if (velm::desktop::SchemeProgram::Current().Open(url)) {
              WriteLog(QStringLiteral("A web page's address for another program was opened as the user agreed: ") +
                       said);
            } else {
              WriteLog(QStringLiteral("A web page's address for another program could not be opened: ") + said);
            }
          });
          if (asking) asking->deleteLater();
          asking = nullptr;
        });
  });
}

void TfrmMain::PopupRejected(int pageId, bool notice) {
  Guard(__LINE__, [&] {
    TjuTab* page = list_->PageById(pageId);
    if (!page) return;
    const QString url = page->URL;
    if (page->InPopupWindow) {
      velm::shell::TfrmPopupWindow* holder = nullptr;
      for (const auto& w : PopupWindows)
        if (w && w->Web == page->Browser) holder = w;
      if (!holder) return;
      holder->close();  // closing the window removes its page
    }
    list_->RemovePage(pageId);
    if (notice && dmKestrova && dmKestrova->popups_block_message)
      if (velm::PopupBlockedNoticePort* n = velm::popupBlockedNoticePort.Get()) n->ShowPopupBlockedNotice(url);
  });
}

// ---- New windows ------------------------------------------------------------------------------

void TfrmMain::WebTempNewWindow2(WebBrowser* sender, velm::web::NewWindow2Args* args) {
  Guard(__LINE__, [&] {
    // A new page under the opener, with its download options, that takes the window.
    const auto openPage = [&]() -> TjuTab* {
      try {
        TjuTab* page = list_->PageById(OpenInNewPage(sender->Tag));
        if (!page) return nullptr;
        page->SetParentPage(sender->Tag);
        if (page->Browser) page->Browser->setDownloadOptions(sender->DownloadOptions());
        args->browser = page->Browser;
        return page;
      } catch (const std::exception& e) {
        if (dmKestrova) dmKestrova->WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagTFrmMain, e));
        return nullptr;
      }
    };
    // The user's click or key asked for it: a page of the user's, whatever
    // the pop-up rules say.
    if (args->userGesture) {
      openPage();
      return;
    }
    TjuTab* opener = list_->PageById(sender->Tag);
    const int mode = opener ? opener->PopupMode : 0;
    const int popups = dmKestrova ? dmKestrova->popups : 1;
    switch (velm::NewWindowFor(mode, popups)) {
      case velm::NewWindowTarget::Blocked:
        args->cancel = true;
        if (dmKestrova) dmKestrova->SetPopupsBlockedCount(dmKestrova->PopupsBlockedCount + 1);
        return;
      case velm::NewWindowTarget::PopupWindow: {
        const int id = NewPopupWindowPage(sender);
        if (TjuTab* page = list_->PageById(id)) {
          args->browser = page->Browser;
          page->IsPopup = true;
        }
        return;
      }
      case velm::NewWindowTarget::Page: {
        if (TjuTab* page = openPage()) {
          page->SetPageKind(velm::kPagePopupTab);
          page->IsPopup = true;
          if (mode > 0) page->PopupMode = mode;
        }
        return;
      }
    }
  });
}

// ---- Navigation complete ------------------------------------------------------------------------

void TfrmMain::WebTempNavigateComplete2(WebBrowser* sender, const QString& eventUrl) {
  Guard(__LINE__, [&] {
    QString url = eventUrl;
    const QString location = sender->LocationURL();
    TjuTab* page = list_->PageById(sender->Tag);
    if (page && !location.isEmpty() && location != page->URL) {
      page->SetPageURL(location);
      if (page->Node)
        if (velm::SiteIconPort* icons = velm::siteIconPort.Get()) page->SetIconIndex(icons->DomainIconIndex(url, true));
    }
    if (dmKestrova) dmKestrova->AuditPageVisit(sender, url);
    // A window opened without an address shows the document its opener
    // wrote into it without a navigation of its own.
    if (page && page->InPopupWindow && !page->NavigationBlocked) ShowPopupWindowOf(this, sender);

    // The engine's own page for the top document's failure gives way to the
    // internal one, which keeps showing the address the user asked for. No
    // other address stands for a failure: a frame may carry any address.
    const QString errorPage = sender->ErrorPage();
    if (errorPage.isEmpty() || url != errorPage) return;
    QString text;
    if (sender->HasDocument()) text = location;
    const QString replacement = velm::ErrorPageReplacement(url, text);
    if (replacement.isEmpty()) return;
    QPointer<WebBrowser> browser(sender);
    // Navigated on the next turn, when the engine has finished its error page.
    QTimer::singleShot(0, this, [browser, replacement] {
      if (browser) browser->Navigate(replacement, velm::web::navNoHistory);
    });
  });
}

// ---- Downloads, progress, status, title, commands ------------------------------------------------

void TfrmMain::UpdateStopRefresh(WebBrowser* browser) {
  if (!browser || browser != list_->ActiveBrowser()) return;
  const bool busy = browser->Busy();
  aWebStop->setEnabled(busy);
  QAction* stopRefresh = busy ? aWebStop : aWebRefresh;
  velm::SwapDefaultAction(tbbStopRefresh2, stopRefresh);
  velm::SwapDefaultAction(tbbStopRefresh, stopRefresh);
  tbbStopRefresh->setProperty("LargeImageIndex", busy ? 5 : 4);
}

void TfrmMain::WebTempDownloadBegin(WebBrowser* sender) {
  Guard(__LINE__, [&] { UpdateStopRefresh(sender); });
}

void TfrmMain::WebTempDownloadComplete(WebBrowser* sender) {
  Guard(__LINE__, [&] {
    UpdateStopRefresh(sender);
    if (sender != list_->ActiveBrowser() || sender->Busy() || !dmKestrova || !dmKestrova->KeensightEnabled) return;
    if (velm::KeensightRefreshPort* keensight = velm::keensightRefreshPort.Get()) keensight->bRefreshClick();
  });
}

void TfrmMain::WebTempProgressChange(WebBrowser* sender, int progress, int progressMax) {
  TjuTab* page = list_->PageById(sender->Tag);
  if (!page) return;
  int percent = 0;
  Guard(__LINE__, [&] { percent = velm::ProgressPercent(progress, progressMax); });
  Guard(__LINE__, [&] {
    page->SetProgress(percent);
    page->SetLoadState(sender->ReadyState());
  });
  Guard(__LINE__, [&] {
    if (page->Id != list_->ActiveId) return;
    dxmiStatusProgress->setFormat(QString::number(percent) + QLatin1Char('%'));
    dxmiStatusProgress->setValue(qBound(0, percent, 100));
    UpdateStopRefresh(list_->ActiveBrowser());
  });
}

void TfrmMain::WebTempStatusTextChange(WebBrowser* sender, const QString& text) {
  Guard(__LINE__, [&] {
    if (Closing) return;
    if (TjuTab* page = list_->PageById(sender->Tag)) page->SetStatusText(text);
  });
}

void TfrmMain::WebTempTitleChange(WebBrowser* sender, const QString& text) {
  Guard(__LINE__, [&] {
    if (TjuTab* page = list_->PageById(sender->Tag)) page->SetPageTitle(text);
  });
}

void TfrmMain::WebTempCommandStateChange(WebBrowser* sender, int command, bool enable) {
  Guard(__LINE__, [&] {
    TjuTab* page = list_->PageById(sender->Tag);
    if (!page) return;
    if (command == velm::web::CSC_NAVIGATEFORWARD) page->SetCanGoForward(enable);
    if (command == velm::web::CSC_NAVIGATEBACK) page->SetCanGoBack(enable);
  });
}

void TfrmMain::WebTempQuit(WebBrowser* sender) {
  Guard(__LINE__, [&] {
    // The page's browser is released later (deleteLater): this runs inside its event.
    if (list_->PageById(sender->Tag)) list_->RemovePage(sender->Tag);
  });
}

// ---- Script errors ---------------------------------------------------------------------------------

void velm::MainWindowDialogs::ShowScriptError(TfrmScriptError* notice) { notice->exec(); }

void TfrmMain::WebTempScriptError(WebBrowser* sender, velm::web::ScriptErrorArgs* args) {
  Guard(__LINE__, [&] {
    args->showDialog = false;
    args->continueScript = true;
    const bool setting = dmKestrova ? dmKestrova->script_error_dialog : true;
    bool show = setting;
    TjuTab* page = list_->PageById(sender->Tag);
    if (page) {
      if (!page->ScriptErrorDialog) show = false;
      page->SetScriptError(true);
    }
    if (frmScriptError && frmScriptError->isVisible()) show = false;  // one notice at a time
    if (!show) return;
    if (!frmScriptError) frmScriptError = new TfrmScriptError(this);
    frmScriptError->mm->clear();
    if (page && sender->LocationName() != sender->LocationURL())
      frmScriptError->mm->appendPlainText(QStringLiteral("Page name: ") + page->Title);
    frmScriptError->chbShowDialog->setChecked(setting);
    frmScriptError->mm->appendPlainText(QStringLiteral("Page address: ") + args->url);
    frmScriptError->mm->appendPlainText(QStringLiteral("Error message: ") + args->message);
    frmScriptError->mm->appendPlainText(QStringLiteral("Error code: ") + args->code);
    frmScriptError->mm->appendPlainText(QStringLiteral("Line: ") + args->line + QStringLiteral(", Char: ") +
                                        args->character);
    frmScriptError->chbNoScripts->setChecked(false);
    QPointer<WebBrowser> browser(sender);
    UseDialogs().ShowScriptError(frmScriptError);
    args->continueScript = !frmScriptError->chbNoScripts->isChecked();
    const bool checked = frmScriptError->chbShowDialog->isChecked();
    if (checked == setting) return;
    if (dmKestrova) dmKestrova->SetScriptErrorDialog(checked);
    if (browser)
      if (TjuTab* p = list_->PageById(browser->Tag)) p->ScriptErrorDialog = checked;
    try {
      TRegistry reg;
      if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true))
        reg.WriteString(QStringLiteral("script_error_dialog"), checked ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (...) {
      // The choice holds for this run; the next start reads the old one.
      velm::GuardCaught(__LINE__, velm::kLogTagTFrmMain);
    }
  });
}

// ---- Security actions ---------------------------------------------------------------------------------

void TfrmMain::UpdateSecurityActions() {
  Guard(__LINE__, [&] {
    WebBrowser* browser = list_->ActiveBrowser();
    if (!browser) return;
    velm::SecurityChecks checks = velm::SecurityChecksOf(browser->DownloadOptions());
    if (TjuTab* page = list_->PageById(browser->Tag)) {
      checks.hasPage = true;
      checks.scriptErrorDialog = page->ScriptErrorDialog;
    }
    if (velm::SecurityActionsPort* actions = velm::securityActionsPort.Get()) actions->SetSecurityChecks(checks);
  });
}

// ---- Document complete ---------------------------------------------------------------------------------

void TfrmMain::WebTempDocumentComplete(WebBrowser* sender, const QString& eventUrl, bool topLevel) {
  QString url = eventUrl;
  if (sender == list_->ActiveBrowser()) Guard(__LINE__, [&] { UpdateStopRefresh(sender); });
  if (sender->ReadyState() == velm::web::READYSTATE_COMPLETE && topLevel) {
    velm::web::Document document;
    // Reading the document waits for the page: a page that closes itself
    // meanwhile takes its browser with it.
    const QPointer<WebBrowser> alive(sender);
    try {
      document = sender->document();
      if (alive && !document.isNull()) url = document.URL();
      if (alive && !document.isNull()) RunPageCommands(sender, document);
    } catch (...) {
      // The document's own errors end the icon and command steps.
      velm::GuardCaught(__LINE__, velm::kLogTagTFrmMain);
    }
    if (!alive) return;
    try {
      if (TjuTab* page = list_->PageById(sender->Tag)) {
        // The load band goes with the completed document.
        page->SetLoadState(sender->ReadyState());
        page->SetProgress(0);
      }
      WatchScheduledPage(sender);
      // The engine's own error page is replaced at once: it is not a visit.
      const bool enginePage = !sender->ErrorPage().isEmpty();
      if (dmKestrova && !enginePage && dmKestrova->tblHistory && dmKestrova->tblHistory->Active() &&
          velm::RecordPageVisit(*dmKestrova, sender->LocationURL(), document.isNull() ? QString() : document.referrer())) {
        if (!addressTyping_)
          if (velm::AddressItemsPort* items = velm::addressItemsPort.Get()) items->FillAddressItems();
      }
    } catch (const std::exception& e) {
      LogException(__LINE__, e);
      return;
    }
  }
  PageControl->update();
  if (sender->Tag == list_->ActiveId) Guard(__LINE__, [&] { UpdateActions(); });
}

void TfrmMain::RunPageCommands(WebBrowser* sender, const velm::web::Document& document) {
  TjuTab* page = list_->PageById(sender->Tag);
  const QString url = document.URL();

  // The page's own shortcut icon: the first one only.
  const velm::web::Collection links = document.getElementsByTagName(QStringLiteral("LINK"));
  for (const velm::web::Element& link : links) {
    if (link.isNull() || link.rel().toLower() != QLatin1String("shortcut icon")) continue;
    if (velm::SiteIconPort* icons = velm::siteIconPort.Get())
      if (page) page->SetIconIndex(icons->QueueDomainIcon(url, link.href()));
    break;
  }

  const velm::web::Collection tags = document.getElementsByTagName(QStringLiteral("ZAZIV_TAG"));
  if (tags.length() == 0) return;
  // Page commands run in full only on the program's own pages; a web page's
  // commands act on that page alone, and it always asks before scheduling.
  const bool own = velm::web::IsProgramsOwnPage(url);
  const int pageId = sender->Tag;
  int count = 0;
  bool accepted = false;
  for (const velm::web::Element& tag : tags) {
    if (tag.isNull()) continue;
    const QString action = tag.getAttribute(QStringLiteral("action"));
    if (action == QLatin1String("lock") || action == QLatin1String("unlock")) {
      list_->SetLocked(pageId, action == QLatin1String("lock"));
    } else if (action == QLatin1String("sortpages")) {
      const int mode = velm::SortModeOfOrder(tag.getAttribute(QStringLiteral("order")));
      if (mode < 0) continue;
      if (own) SortTabs(static_cast<unsigned char>(mode));
      else WriteLog(QStringLiteral("A web page's request to sort the pages was refused: ") + url.left(200));
    } else if (action == QLatin1String("navigate")) {
      const QString target = tag.getAttribute(QStringLiteral("url"));
      const bool newTab = velm::NavigateInNewTab(tag.getAttribute(QStringLiteral("newtab")));
      if (own) {
        NavigatePage(target, newTab ? -1 : 0, 0, velm::kPageOrdinary, -1, false, 0);
      } else if (!velm::web::IsWebAddress(target)) {
        WriteLog(QStringLiteral("A web page's command address was refused: ") + target.left(200));
      } else {
        NavigatePage(target, newTab ? -1 : pageId, newTab ? pageId : 0, velm::kPageOrdinary, -1, false, 0);
      }
    } else if (action == QLatin1String("schedule")) {
      ++count;
      const velm::ScheduleRequest request =
          velm::ParseScheduleRequest([&tag](const QString& name) { return tag.getAttribute(name); });
      // A web page may only have web addresses opened for it later.
      if (!own && !velm::web::IsWebAddress(request.url)) {
        WriteLog(QStringLiteral("A web page's browsing event was refused: ") + request.url.left(200));
        continue;
      }
      const int prompt = dmKestrova ? dmKestrova->be_prompt : 1;
      bool ask = false;
      if (!own) {
        ask = true;  // each request of a web page is asked about
      } else if (prompt == 1 && count > 1 && !accepted) {
        continue;
      } else if ((prompt == 1 && count == 1) || prompt == 2) {
        ask = true;
      }
      try {
        if (ask) {
          velm::BrowsingEventPort* events = velm::browsingEventPort.Get();
          // Without the question nothing is added that would need it.
          if (!events ||
              !events->PromptBrowserEvent(own ? url : velm::web::InitiatorSiteName(QUrl(url)), own ? QString() : request.url))
            continue;
          accepted = true;
        }
        if (!dmKestrova || !dmKestrova->tblSchedule || !dmKestrova->tblSchedule->Active()) continue;
        velm::AddScheduleEvent(*dmKestrova, request);
      } catch (const std::exception& e) {
        // Logged where it failed; the user who was asked learns that nothing was added.
        if (ask || own) UseDialogs().ShowMessage(this, QString::fromLatin1(velm::kMsgBrowsingEventNotAdded) +
                                                           QString::fromLocal8Bit(e.what()));
        continue;
      }
      if (velm::BrowsingEventPort* events = velm::browsingEventPort.Get()) events->ScheduleEventAdded();
    }
  }
}

void TfrmMain::WatchScheduledPage(WebBrowser* sender) {
  TjuTab* page = list_->PageById(sender->Tag);
  if (!page) return;
  const bool check = page->EventId != 0 && !page->EventLoaded;
  velm::CaptureEmailsPort* capture = velm::captureEmailsPort.Get();
  const bool capturing = capture && capture->CaptureSessionActive();
  if (!check && !capturing) return;
  velm::FrameWalkerPort* walker = velm::frameWalkerPort.Get();
  if (!walker) return;
  QString html;
  walker->CollectFramesHtml(sender->document(), html);
  if (check && dmKestrova && dmKestrova->tblSchedule && dmKestrova->tblSchedule->Active() &&
      velm::UpdateEventChecksum(*dmKestrova, page->EventId, velm::TextChecksum(html))) {
    page->SetEventLoaded(true);
    PageControl->update();
  }
  if (capturing) capture->CaptureEmailsFromText(html);
}

// Tips of the day, the pop-up and advertisement rule defaults and managers,
// the blocked counters and the history lists of the current user.
#include "platform/ads/AdsQuery.h"
#include "platform/core/Guard.h"
#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"
#include "store/DataModulePorts.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

namespace {

// Sets up the data module's per-user actions and table events, then serves tips, blocking
// managers, blocked counters and history lists. CreatePerUserComponents binds actions to handlers,
// and those that open forms go through ports that may not be installed. The tip handlers share the
// cursor of tblTip and the tag of the tip form, which holds the key of the tip on show. Counter
// updates reach the status actions on the thread of the module, and a timer blinks the pop-up
// counter. The history loaders run their SQL through the shared query q and keep the result until
// UserId changes.
constexpr int kPopupsImage = 112;
constexpr int kBlinkImage = 5;
constexpr int kRecentHistoryMax = 100;

// The owner deletes the action. An empty hint leaves the tool tip to Qt, which then derives it
// from the caption.
QAction* NewAction(QObject* owner, const char* name, const QString& caption, const QString& hint) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(hint);
  a->setStatusTip(hint);
  return a;
}

}  // namespace

void TdmKestrova::CreatePerUserComponents() {
  // The handler gets the action itself as sender, not null. For the tip actions this matters:
  // TipFormFor gives up on a null sender, but goes on to the global tip form for a sender that is
  // no tip view.
  const auto bind = [this](QAction* a, void (TdmKestrova::*handler)(QObject*)) {
    connect(a, &QAction::triggered, this, [this, a, handler] { (this->*handler)(a); });
  };

  aPanelTipRandom = NewAction(this, "aPanelTipRandom", QStringLiteral("Random Tip"), QString());
  aPanelTipNext = NewAction(this, "aPanelTipNext", QStringLiteral("Next Tip"), QString());
  aPanelTipPrevious = NewAction(this, "aPanelTipPrevious", QStringLiteral("Previous Tip"), QString());
  bind(aPanelTipRandom, &TdmKestrova::aPanelTipRandomExecute);
  bind(aPanelTipNext, &TdmKestrova::aPanelTipNextExecute);
  bind(aPanelTipPrevious, &TdmKestrova::aPanelTipPreviousExecute);

  // The managers' forms come with the blocking rules: until they are
  // installed these actions stay disabled and their handlers do nothing.
  aPopupManager = NewAction(this, "aPopupManager", QStringLiteral("Popup Manager"),
                            QStringLiteral("Show Popup Manager window"));
  aPopupManager->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  aPagesTreePopups = NewAction(this, "aPagesTreePopups", QStringLiteral("Popup manager"),
                               QStringLiteral("Show popup manager window and insert page URL into text box"));
  aPopupLog = NewAction(this, "aPopupLog", QStringLiteral("Popup Log"), QStringLiteral("Show window with popup log"));
  aAdsManager = NewAction(this, "aAdsManager", QStringLiteral("Ad blocking manager"),
                          QStringLiteral("Show ad blocking manager"));
  aAdsLog = NewAction(this, "aAdsLog", QStringLiteral("Ad blocking log"), QStringLiteral("View Ad Blocking Log"));
  bind(aPopupManager, &TdmKestrova::aPopupManagerExecute);
  bind(aPagesTreePopups, &TdmKestrova::aPagesTreePopupsExecute);
  bind(aPopupLog, &TdmKestrova::aPopupLogExecute);
  bind(aAdsManager, &TdmKestrova::aAdsManagerExecute);
  bind(aAdsLog, &TdmKestrova::aAdsLogExecute);
  // The two status actions are not created in this method, so each is bound only if it exists.
  if (aStatusPopupsBlocked) bind(aStatusPopupsBlocked, &TdmKestrova::aStatusPopupsBlockedExecute);
  if (aStatusAdsBlocked) bind(aStatusAdsBlocked, &TdmKestrova::aStatusAdsBlockedExecute);

  // The Quick Keys form comes with the favourites: disabled until installed.
  aAliases = NewAction(this, "aAliases", QStringLiteral("Quick Keys"), QStringLiteral("Edit Quick Keys"));
  aAliases->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  aAliases->setProperty("Category", QStringLiteral("tools"));
  bind(aAliases, &TdmKestrova::aAliasesExecute);
  aSchedule = NewAction(this, "aSchedule", QStringLiteral("Event Manager"), QStringLiteral("Show Browsing Event Manager"));
  aSchedule->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
  aSchedule->setProperty("Category", QStringLiteral("tools"));
  bind(aSchedule, &TdmKestrova::aScheduleExecute);
  for (QAction* a : {aPopupManager, aPagesTreePopups, aPopupLog, aAdsManager, aAdsLog, aAliases}) a->setEnabled(false);
  // The schedule action is left out of the loop above because its state depends on whether its
  // form port is installed at this moment.
  aSchedule->setEnabled(velm::scheduleFormPort.Installed());
  tblSchedule->BeforePost = [this](TDataSet* ds) { tblScheduleBeforePost(ds); };
  tblScheduleRecent->BeforePost = [this](TDataSet* ds) { tblScheduleRecentBeforePost(ds); };

  tblTip->SetReadOnly(true);
  tblTip->SetFiltered(true);
  tblPopups->OnNewRecord = [this](TDataSet* ds) { tblPopupsNewRecord(ds); };
  tblAds->OnNewRecord = [this](TDataSet* ds) { tblAdsNewRecord(ds); };
  tblLinkExclude->OnNewRecord = [this](TDataSet* ds) { tblLinkExcludeNewRecord(ds); };

  tblQK->AddCalculatedField(QStringLiteral("IMAGE_INDEX"), ftInteger);
  tblQK->OnNewRecord = [this](TDataSet* ds) { tblQKNewRecord(ds); };
  tblQK->OnCalcFields = [this](TDataSet* ds) { tblQKCalcFields(ds); };
  // Opening runs the scroll handler too, so the first row gets the same treatment as a row reached
  // by moving.
  tblQK->AfterOpen = [this](TDataSet* ds) { tblQKAfterScroll(ds); };
  tblQK->AfterScroll = [this](TDataSet* ds) { tblQKAfterScroll(ds); };
  tblQK->BeforeDelete = [this](TDataSet* ds) { tblQKBeforeDelete(ds); };
  tblQK->AfterDelete = [this](TDataSet* ds) { tblQKAfterDelete(ds); };

  tblKSTreeKeywords->SetIndexName(QStringLiteral("DBID"));
  tblKSTreeKeywords->AfterOpen = [this](TDataSet* ds) { tblKSTreeKeywordsAfterScroll(ds); };
  tblKSTreeKeywords->AfterScroll = [this](TDataSet* ds) { tblKSTreeKeywordsAfterScroll(ds); };
  tblKSTreeKeywords->BeforeDelete = [this](TDataSet* ds) { tblKSTreeKeywordsBeforeDelete(ds); };
  // A new tree and the tree the cursor lands on after a delete are current
  // too: their keywords and criteria follow at once.
  tblKSTreeKeywords->AfterPost = [this](TDataSet* ds) { tblKSTreeKeywordsAfterScroll(ds); };
  tblKSTreeKeywords->AfterDelete = [this](TDataSet* ds) { tblKSTreeKeywordsAfterScroll(ds); };
  tblKSTreeKeywords->OnNewRecord = [this](TDataSet* ds) { tblKSTreeKeywordsNewRecord(ds); };
  tblKSKeywords->SetIndexName(QStringLiteral("TEXT"));
  tblKSKeywords->SetFilter(QStringLiteral("TREE_ID=0"));
  tblKSKeywords->AddCalculatedField(QStringLiteral("SORTING"), ftInteger);
  tblKSKeywords->AfterOpen = [this](TDataSet* ds) { tblKSKeywordsAfterScroll(ds); };
  tblKSKeywords->AfterScroll = [this](TDataSet* ds) { tblKSKeywordsAfterScroll(ds); };
  tblKSKeywords->BeforeDelete = [this](TDataSet* ds) { tblKSKeywordsBeforeDelete(ds); };
  tblKSKeywords->AfterDelete = [this](TDataSet* ds) { tblKSKeywordsAfterDelete(ds); };
  tblKSKeywords->OnCalcFields = [this](TDataSet* ds) { tblKSKeywordsCalcFields(ds); };
  tblKSKeywords->OnNewRecord = [this](TDataSet* ds) { tblKSKeywordsNewRecord(ds); };
  tblKSCriteria->SetIndexName(QStringLiteral("LABEL"));
  tblKSCriteria->SetFilter(QStringLiteral("TREE_ID=0"));
  tblKSCriteria->OnNewRecord = [this](TDataSet* ds) { tblKSCriteriaNewRecord(ds); };
}

// ---- Tips -----------------------------------------------------------------

namespace {
// No sender: nothing. The tip form as the sender, or else the global tip form.
velm::TipView* TipFormFor(QObject* sender) {
  if (!sender) return nullptr;
  // A tip form can pass itself as sender and is then written to directly. An action fails this
  // cast and falls through to the port.
  if (auto* form = dynamic_cast<velm::TipView*>(sender)) return form;
  velm::TipFormPort* tips = velm::tipFormPort.Get();
  return tips ? tips->TipForm() : nullptr;
}
}  // namespace

// The form must not be null and tblTip must stand on a row; the callers check both before they get
// here.
void TdmKestrova::ShowTip(velm::TipView* form) {
  const QString html = QStringLiteral("<html><head></head><font face=\"Arial, Helvetica, sans-serif\" size=\"2\">\n") +
                       tblTip->FieldByName(QStringLiteral("CONTENT"))->AsString() + QStringLiteral("</body></html>");
  // The form takes the page as a list of lines. A tip of "A", a line break and "B" gives three:
  // the opening tags, "A", and "B" with the closing tags.
  form->WriteTipHtml(html.split(QLatin1Char('\n')));
  // The tag remembers which tip the form shows. Next and Previous look it up again, so they don't
  // depend on where the cursor was left.
  form->SetTag(tblTip->FieldByName(QStringLiteral("DBID"))->AsInteger());
  // By position, so that only the last tip disables Next and only the first Previous.
  aPanelTipNext->setEnabled(tblTip->RecNo() < tblTip->RecordCount());
  // Records count from 1. With three tips, record 1 enables only Next, record 2 both and record 3
  // only Previous; a single tip disables both.
  aPanelTipPrevious->setEnabled(tblTip->RecNo() > 1);
}

bool TdmKestrova::HasTips() const {
  try {
    // The order of the tests matters: a missing table must not be asked whether it is open, nor a
    // closed one whether it is empty.
    return tblTip && tblTip->Active() && !tblTip->IsEmpty();
  } catch (const std::exception&) {
    return false;  // a table that does not read shows no tip either
  }
}

void TdmKestrova::aPanelTipRandomExecute(QObject* sender) {
  try {
    velm::TipView* form = TipFormFor(sender);
    if (!form) return;
    const int count = tblTip->RecordCount();
    // The upper end is excluded: five tips give 0 to 4, and moving that far from the first row
    // reaches records 1 to 5.
    const int n = count > 0 ? int(QRandomGenerator::global()->bounded(quint32(count))) : 0;
    tblTip->First();
    tblTip->MoveBy(n);
    // If the move ran past the end, because fewer rows can be reached than were counted, the first
    // tip is taken instead.
    if (tblTip->Eof()) tblTip->First();
    if (!tblTip->IsEmpty()) ShowTip(form);
  } catch (const std::exception& e) {
    WriteLog(velm::MethodLogMessage(velm::kLogPanelTipRandom, e));
  }
}

void TdmKestrova::aPanelTipNextExecute(QObject* sender) {
  velm::TipView* form = TipFormFor(sender);
  if (!form) return;
  // The cursor goes back to the tip on show before it steps, since a random tip or another form
  // may have moved it.
  tblTip->Locate(QStringLiteral("DBID"), form->Tag());
  tblTip->Next();
  // There was no later tip: the cursor returns to the last row and the form keeps its text.
  if (tblTip->Eof()) {
    tblTip->Last();
    return;
  }
  ShowTip(form);
}

void TdmKestrova::aPanelTipPreviousExecute(QObject* sender) {
  velm::TipView* form = TipFormFor(sender);
  if (!form) return;
  tblTip->Locate(QStringLiteral("DBID"), form->Tag());
  tblTip->Prior();
  // Unlike Next at the end, Previous at the start shows the first tip again, which also sets both
  // buttons anew.
  if (tblTip->Bof()) tblTip->First();
  if (!tblTip->IsEmpty()) ShowTip(form);
}

// ---- Pop-up and advertisement rules and managers ---------------------------

void TdmKestrova::tblPopupsNewRecord(TDataSet* dataSet) {
  // SwitchUserTables filters this table by USER_ID, so a new rule without the current user's id
  // would fall outside his rows.
  dataSet->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(UserId);
  dataSet->FieldByName(QStringLiteral("MODE"))->SetAsInteger(0);
}

// Advertisement rules take the same two defaults, so a change to the pop-up defaults changes these
// as well.
void TdmKestrova::tblAdsNewRecord(TDataSet* dataSet) { tblPopupsNewRecord(dataSet); }
void TdmKestrova::tblLinkExcludeNewRecord(TDataSet* dataSet) {
  dataSet->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(UserId);
}

void TdmKestrova::aPopupManagerExecute(QObject*) {
  try {
    // The first argument is 0 here and 1 for the log action; the null pointer means that no page
    // address is handed over. Without the port nothing happens.
    if (velm::BlockingFormsPort* blocking = velm::blockingFormsPort.Get()) blocking->ShowPopupManager(0, nullptr);
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
}

void TdmKestrova::aPagesTreePopupsExecute(QObject*) {
  velm::PagesTreePort* tree = velm::pagesTreePort.Get();
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  velm::BlockingFormsPort* blocking = velm::blockingFormsPort.Get();
  // All three ports are needed, so this is settled before the tree is asked for its selection.
  if (!tree || !window || !blocking) return;
  QString idText;
  if (!tree->SelectedPagesTreeItem(&idText)) return;
  QString url;
  if (!window->PageURL(idText.trimmed().toInt(), &url)) return;  // not a number counts as 0
  // The address is a local variable passed by pointer, so it is valid only while this call runs.
  blocking->ShowPopupManager(0, &url);
}

void TdmKestrova::aPopupLogExecute(QObject*) {
  if (velm::BlockingFormsPort* blocking = velm::blockingFormsPort.Get()) blocking->ShowPopupManager(1, nullptr);
}

void TdmKestrova::aAdsManagerExecute(QObject*) {
  try {
    if (velm::BlockingFormsPort* blocking = velm::blockingFormsPort.Get()) blocking->ShowAdsManager(0);
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
}

void TdmKestrova::aAdsLogExecute(QObject*) {
  try {
    if (velm::BlockingFormsPort* blocking = velm::blockingFormsPort.Get()) blocking->ShowAdsManager(1);
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
}

void TdmKestrova::aStatusPopupsBlockedExecute(QObject* sender) { aPopupManagerExecute(sender); }
void TdmKestrova::aStatusAdsBlockedExecute(QObject* sender) { aAdsManagerExecute(sender); }

// ---- Blocked counters ------------------------------------------------------

void TdmKestrova::SetPopupsBlockedCount(int count) {
  // The count is stored at once but shown later. If 3, 4 and 5 are set before the event loop runs,
  // one queued call shows 5.
  PopupsBlockedCount = count;
  if (popupsShowPending_) return;
  popupsShowPending_ = true;
  QMetaObject::invokeMethod(this, &TdmKestrova::ShowPopupsBlocked, Qt::QueuedConnection);
}

void TdmKestrova::ShowPopupsBlocked() {
  // Cleared before the count is read, so that a count set from here on queues a new call.
  popupsShowPending_ = false;
  QAction* a = aStatusPopupsBlocked;
  if (!a) return;
  a->setText(QString::number(PopupsBlockedCount));
  if (popupsBlinkStep_ > 0) return;  // the running blink covers this one
  // A short blink of the counter (and of the main window's pop-up button),
  // one step every 10 ms.
  velm::SetActionImageIndex(a, kBlinkImage);
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  velm::PopupsButtonPort* button = window && window->MainWindowExists() ? velm::popupsButtonPort.Get() : nullptr;
  // -1 means that no button image was saved, and BlinkPopupsStep then leaves the button alone.
  popupsButtonImage_ = -1;
  if (button) {
    // The button may carry some other image than the counter's usual one, so its present image is
    // saved for the first step to restore.
    popupsButtonImage_ = button->PopupsButtonImage();
    button->SetPopupsButtonImage(kBlinkImage);
  }
  // The timer is made at the first blink and used again afterwards; connecting it once keeps each
  // tick to one step.
  if (!popupsBlink_) {
    popupsBlink_ = new QTimer(this);
    popupsBlink_->setInterval(10);
    connect(popupsBlink_, &QTimer::timeout, this, &TdmKestrova::BlinkPopupsStep);
  }
  // Step 0 means that no blink is running. The blink image is already set here, the ticks then
  // show the normal image, the blink image and the normal image again, so it ends after about 30
  // ms.
  popupsBlinkStep_ = 1;
  popupsBlink_->start();
}

void TdmKestrova::BlinkPopupsStep() {
  QAction* a = aStatusPopupsBlocked;
  const int step = popupsBlinkStep_++;
  if (step == 1) {
    if (a) velm::SetActionImageIndex(a, kPopupsImage);
    velm::MainWindowPort* window = velm::mainWindowPort.Get();
    velm::PopupsButtonPort* button = window && window->MainWindowExists() ? velm::popupsButtonPort.Get() : nullptr;
    // The button is restored only if it still shows the blink image; an image set by other code in
    // the meantime is kept.
    if (button && popupsButtonImage_ >= 0 && button->PopupsButtonImage() == kBlinkImage)
      button->SetPopupsButtonImage(popupsButtonImage_);
    return;
  }
  if (step == 2) {
    if (a) velm::SetActionImageIndex(a, kBlinkImage);
    return;
  }
  if (a) velm::SetActionImageIndex(a, kPopupsImage);
  popupsBlink_->stop();
  // Back to 0, or ShowPopupsBlocked would take the blink as still running and never start another.
  popupsBlinkStep_ = 0;
}

void TdmKestrova::SetAdsBlockedCount(int count) {
  // Actions may be touched only on the GUI thread. A call from another thread is queued with its
  // own copy of the count and returns before the count has changed.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, count] { SetAdsBlockedCount(count); }, Qt::QueuedConnection);
    return;
  }
  AdsBlockedCount = count;
  if (aStatusAdsBlocked) aStatusAdsBlocked->setText(QString::number(count));
}

void TdmKestrova::CountAdBlocked() {
  // The increment itself runs on the GUI thread, so no count is lost to a race.
  if (QThread::currentThread() != thread()) {
    // The count is read when the queued call runs, not when it is posted. Two calls posted at a
    // count of 7 therefore give 8 and then 9.
    QMetaObject::invokeMethod(this, [this] { SetAdsBlockedCount(AdsBlockedCount + 1); }, Qt::QueuedConnection);
    return;
  }
  SetAdsBlockedCount(AdsBlockedCount + 1);
}

// ---- History lists ---------------------------------------------------------

void TdmKestrova::FillHistoryList(QStringList* list, const QString& sql, int limit) {
  // The SQL must have a parameter u and the wanted text in its first column. A negative limit
  // reads every row.
  list->clear();
  // q is shared with other methods, so it is closed before its SQL is replaced and again once the
  // rows are read.
  q->Close();
  q->SQL.SetText(sql);
  q->ParamByName(QStringLiteral("u"))->SetAsInteger(UserId);
  q->Open();
  try {
    for (q->First(); !q->Eof() && (limit < 0 || list->size() < limit); q->Next())
      list->append(q->Fields(0)->AsString());
  } catch (...) {
    // The query is closed on failure too. The list may then be partly filled, which the callers
    // cover by marking it as belonging to no user.
    q->Close();
    throw;
  }
  q->Close();
}

bool TdmKestrova::CheckPageLocked(int pageId) {
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  // True means that the page is locked and the user has been told. Without a main window the page
  // counts as not locked.
  if (!window || !window->PageLocked(pageId)) return false;
  window->ShowMessage(QString::fromLatin1(velm::kPageLockedMessage));
  return true;
}

void TdmKestrova::LoadHistoryUrls() {
  // A list already read for this user is kept as it is, without a new query.
  if (HistoryUrls && historyUrlsUser_ == UserId) return;
  if (!HistoryUrls) HistoryUrls = new QStringList;
  // The mark is set to the user only after the list is complete. If reading throws, it stays at -1
  // and the next call reads again.
  historyUrlsUser_ = -1;
  FillHistoryList(HistoryUrls, QStringLiteral("select URL from history where user_id=:u order by URL"), -1);
  // Sorting ignores case but removing duplicates does not: addresses that differ only in case both
  // stay.
  HistoryUrls->sort(Qt::CaseInsensitive);
  HistoryUrls->removeDuplicates();
  historyUrlsUser_ = UserId;
}

void TdmKestrova::LoadRecentHistory() {
  if (RecentHistoryUrls && recentHistoryUser_ == UserId) return;
  if (!RecentHistoryUrls) RecentHistoryUrls = new QStringList;
  recentHistoryUser_ = -1;
  // The rows come latest visit first and stop at 100. They are not sorted again, as that would
  // lose the order of the visits.
  FillHistoryList(RecentHistoryUrls,
                  QStringLiteral("select URL from history where user_id=:u order by LAST_VISITED desc"),
                  kRecentHistoryMax);
  recentHistoryUser_ = UserId;
}

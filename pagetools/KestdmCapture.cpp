/*
 * Runs the capture session, the e-mail exclusions and the Peel commands for the data module.
 * SetCaptureSession() picks or makes a result tab, wraps its list as ResultRows and hands that to
 * Session; page text then comes in through CaptureEmailsFromText(), and Session reports back
 * through callbacks set in the constructor. The exclusion text is read from exclusions_ until
 * AttachToMainWindow() makes the memo, and from the memo after that. LoadEmailExclusions() must
 * have succeeded before SaveEmailExclusions() writes anything. The Peel commands shorten the
 * address box's text and open the results as pages.
 */
#include "pagetools/KestdmCapture.h"

#include "components/Qenpagecontrol.h"
#include "pagetools/FlipIterate.h"
#include "pagetools/KestdmEmailExclusions.h"
#include "pagetools/XRayfrm.h"
#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "shell/Mainfrm.h"
#include "shell/Promptwithcheckfrm.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "store/Kestsettings.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextDocument>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace velm::pagetools {

TKestrovaCapture* dmKestrovaCapture = nullptr;

namespace {

constexpr const char* kLogTag = ": TdmKestrova:: Exception:\n";
constexpr const char* kMsgExclusionsNotRead =
    "The e-mail exclusions could not be read: %1\n\nYour stored exclusions stay as they are; what this session "
    "shows of them is not saved over them.";
constexpr const char* kLogExclusionsKept =
    "The e-mail exclusions were not saved: the stored ones could not be read when this user's session began.";
// The capture tab's colour: blue 0xDD, green 0xBB, red 0xA4.
const QColor kCaptureTabColour(0xA4, 0xBB, 0xDD);
constexpr int kValueColumn = 0, kPageColumn = 1, kUrlColumn = 2;

// Holds the list through a QPointer: once the tree is gone, RowCount() gives 0 and AddRow() does
// nothing, so the adapter may outlive its tab. Value() checks neither list nor row and is valid
// only for rows below RowCount().
class TreeResultRows : public ResultRows {
 public:
  explicit TreeResultRows(QTreeWidget* list) : list_(list) {}
  int RowCount() const override { return list_ ? list_->topLevelItemCount() : 0; }
  QString Value(int row) const override { return list_->topLevelItem(row)->text(kValueColumn); }
  void AddRow(const QString& value, const QString& page, const QString& url, int kind) override {
    if (!list_) return;
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kValueColumn, value);
    item->setText(kPageColumn, page);
    item->setText(kUrlColumn, url);
    item->setData(kValueColumn, Qt::UserRole, kind);  // where the spider's lists keep the kind
  }

 private:
  QPointer<QTreeWidget> list_;
};

}  // namespace

QTreeWidget* ResultListOf(QWidget* sheet) {
  // An empty name matches whichever tree is there, but only a direct child of the sheet counts, so
  // a list nested in another widget is not found.
  return sheet ? sheet->findChild<QTreeWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TqenTabSheet* ActiveSpiderTab() {
  TqenPageControl* tabs = frmMain ? frmMain->pcSpider : nullptr;
  return tabs ? tabs->ActivePage() : nullptr;
}

std::unique_ptr<ResultRows> TreeRows(QTreeWidget* list) { return std::make_unique<TreeResultRows>(list); }

TKestrovaCapture::TKestrovaCapture(TdmKestrova* dm) : QObject(dm), dm_(dm) {
  setObjectName(QStringLiteral("dmKestrovaCapture"));
  dmKestrovaCapture = this;
  // The session's questions and the exclusions' messages go through these function members, so a
  // dialog can be replaced without changing the code that asks.
  ConfirmYesNo = [](const QString& text) {
    return QMessageBox::question(frmMain, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  InputQuery = [](const QString& caption, const QString& prompt, QString& value) {
    return frmMain && frmMain->UseDialogs().InputQuery(frmMain, caption, prompt, value);
  };
  ShowMessage = [](const QString& text) { QMessageBox::information(frmMain, QStringLiteral("Velmorant"), text); };
  ShowNotice = [](const QString& text) {
    // Non-modal, and deleted when closed: LoadEmailExclusions() carries on and returns while the
    // notice is still showing.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Velmorant"), text, QMessageBox::Ok, frmMain);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  };

  Session.ExclusionsText = [this] { return EmailExclusions(); };
  Session.Settings = [this] {
    // Filled by position, so the order must stay that of CaptureSettings. The fields are read
    // afresh at each call, which lets a changed option reach a running session.
    return CaptureSettings{dm_->session_reminder, dm_->session_reminder_emails, dm_->search_only_text};
  };
  // Shown after the page event that found the addresses has returned.
  Session.Remind = [this](int count) {
    QTimer::singleShot(0, this, [this, count] { velm::Guard(__LINE__, kLogTag, [&] { SessionReminder(count); }); });
  };
  Session.RowsAdded = [] {
    if (velm::SpiderPort* spider = velm::spiderPort.Get()) spider->UpdateResultTotal();
  };

  auto make = [this](const char* name, const QString& caption, const QString& hint, void (TKestrovaCapture::*run)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Category", QStringLiteral("Tools"));
    if (!hint.isEmpty()) {
      a->setToolTip(hint);
      a->setStatusTip(hint);
    }
    connect(a, &QAction::triggered, this, [this, run] { velm::Guard(__LINE__, kLogTag, [&] { (this->*run)(); }); });
    return a;
  };
  aCaptureSessionStart = make("aCaptureSessionStart", QStringLiteral("Start session"),
                              QStringLiteral("Start Capture Session"), &TKestrovaCapture::aCaptureSessionStartExecute);
  aCaptureSessionStop = make("aCaptureSessionStop", QStringLiteral("Stop session"),
                             QStringLiteral("Stop Capture Session"), &TKestrovaCapture::aCaptureSessionStopExecute);
  // No session runs yet; SetCaptureSession() switches the two actions together, so that one is
  // enabled while the other is not.
  aCaptureSessionStop->setEnabled(false);
  velm::SetActionImageIndex(aCaptureSessionStart, 61);
  velm::SetActionImageIndex(aCaptureSessionStop, 62);
  aFlipOne = make("aFlipOne", QStringLiteral("Peel"), {}, &TKestrovaCapture::aFlipOneExecute);
  aFlipAll = make("aFlipAll", QStringLiteral("Peel all"), {}, &TKestrovaCapture::aFlipAllExecute);
  // The doubled "&" shows as one; a single one would mark a shortcut letter.
  aFlipIterate = make("aFlipIterate", QStringLiteral("Peel && Iterate"), {}, &TKestrovaCapture::aFlipIterateExecute);

  velm::ConnectEmailTargetEvents(*dm_);
  // The shell keeps the X-Ray action in its place on the bars; it runs here.
  if (QAction* xray = dm_->findChild<QAction*>(QStringLiteral("aToolsXray"))) {
    // The action is looked up once, here, so it has to exist on the data module before this object
    // is made. With the tooltip emptied, the action's text stands in for it.
    xray->setEnabled(true);
    xray->setProperty("Unavailable", QVariant());
    xray->setToolTip(QString());
    xray->setStatusTip(QString());
    connect(xray, &QAction::triggered, this, [this] { velm::Guard(__LINE__, kLogTag, [&] { aToolsXrayExecute(); }); });
  }
}

TKestrovaCapture::~TKestrovaCapture() {
  if (dmKestrovaCapture == this) dmKestrovaCapture = nullptr;
}

// ---- Capture sessions ------------------------------------------------------------------

void TKestrovaCapture::SetCaptureSession(bool on) {
  // Returning early also keeps a second start from asking again or swapping the rows under a
  // running session.
  if (Session.Active == on) return;
  TqenPageControl* tabs = frmMain ? frmMain->pcSpider : nullptr;
  if (on) {
    if (!tabs) return;  // no spider panel to collect into
    // The label also serves when no new tab was asked for but one has to be made. Cancelling the
    // label question leaves the session off and both actions as they were.
    QString label = QStringLiteral("session ") + QString::number(dm_->CaptureSessionNumber);
    const bool newTab = ConfirmYesNo(QStringLiteral("Do you want open new tab for session?"));
    if (newTab && !InputQuery(QStringLiteral("Input Box"), QStringLiteral("Please specify label for session tab:"), label))
      return;
    // The label becomes the new tab's caption, so tab and list always belong together.
    TqenTabSheet* sheet = newTab ? AddSpiderTab(label) : ActiveSpiderTab();
    // Without a result tab to collect into, one is made as for a new tab.
    if (!ResultListOf(sheet)) sheet = AddSpiderTab(label);
    QTreeWidget* list = ResultListOf(sheet);
    if (!list) return;
    CaptureSessionTab = sheet;
    CaptureSessionList = list;
    // rows_ keeps the adapter alive, as Session holds only a plain pointer to it.
    rows_ = TreeRows(list);
    Session.Start(rows_.get());
    // Installed once and kept after the session stops; PaintSpiderTab() then draws the panel's
    // other tabs as well. A control that is already owner-drawn keeps its handler.
    if (!tabs->OwnerDraw()) {
      tabs->OnDrawTab = [this](TqenCustomTabControl*, int index, const QRect& rect, bool active) {
        PaintSpiderTab(index, rect, active);
      };
      tabs->SetOwnerDraw(true);
    }
  } else {
    Session.Stop();
  }
  aCaptureSessionStart->setEnabled(!on);
  aCaptureSessionStop->setEnabled(on);
  if (tabs) tabs->update();
}

TqenTabSheet* TKestrovaCapture::AddSpiderTab(const QString& caption) {
  // The spider makes its result tabs (and counts them).
  if (velm::SpiderPort* spider = velm::spiderPort.Get())
    if (spider->NewResultTab(caption)) return ActiveSpiderTab();
  // Reached when no spider is installed or it made no tab. frmMain is used unchecked, so a caller
  // must have found pcSpider first, as SetCaptureSession() does.
  TqenPageControl* tabs = frmMain->pcSpider;
  auto* sheet = new TqenTabSheet(tabs);
  sheet->SetCaption(caption);
  sheet->SetPageControl(tabs);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  // The list goes straight into the sheet's layout and so becomes its direct child, as
  // ResultListOf() requires.
  layout->addWidget(frmMain->MakeSpiderResultList(sheet));
  tabs->SetActivePage(sheet);
  return sheet;
}

void TKestrovaCapture::PaintSpiderTab(int tabIndex, const QRect& rect, bool active) {
  TqenPageControl* tabs = frmMain ? frmMain->pcSpider : nullptr;
  if (!tabs || !tabs->Canvas()) return;
  QPainter& p = *tabs->Canvas();
  TqenTabSheet* sheet = nullptr;
  for (TqenTabSheet* page : tabs->GetChildren())
    if (page->TabIndex() == tabIndex) sheet = page;
  const bool capture = Session.Active && sheet && sheet == CaptureSessionTab;
  p.fillRect(rect.adjusted(1, 1, -1, 0), capture ? kCaptureTabColour : tabs->palette().button().color());
  p.setPen(tabs->palette().color(QPalette::Mid));
  p.setBrush(Qt::NoBrush);  // the frame only: the canvas comes with a filling brush
  // The pen's outline is one pixel wider than the rectangle given: a tab 100 wide is passed as 99,
  // and its frame covers exactly 100.
  p.drawRect(rect.adjusted(0, 0, -1, 0));
  QFont font = p.font();
  font.setBold(active);
  p.setFont(font);
  p.setPen(tabs->palette().color(QPalette::ButtonText));
  p.drawText(rect, Qt::AlignCenter, sheet ? sheet->Caption() : QString());
}

void TKestrovaCapture::CaptureEmailsFromText(const QString& text) {
  if (!Session.Active) return;
  if (!CaptureSessionList) {  // the session's tab went away
    SetCaptureSession(false);
    return;
  }
  Session.CaptureEmailsFromText(text);
}

void TKestrovaCapture::SessionReminder(int count) {
  // Asked again because this runs from a timer; the reminder can have been turned off since it was
  // queued.
  if (!dm_->session_reminder) return;
  TfrmPromptWithCheck prompt(frmMain);
  prompt.setWindowTitle(QStringLiteral("Session prompt"));
  prompt.bNo->setText(QStringLiteral("&Ok"));
  prompt.bYes->setVisible(false);
  prompt.bAll->setVisible(false);
  prompt.l->setText(QString::number(count) + QStringLiteral(" emails extracted in this session"));
  prompt.exec();
  // A ticked box turns the reminder off at once and also writes "0" to the registry; a clear box
  // writes nothing.
  dm_->session_reminder = !prompt.chb->isChecked();
  if (prompt.chb->isChecked()) {
    velm::Guard(__LINE__, kLogTag, [] {
      TRegistry reg;
      if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true))
        reg.WriteString(QStringLiteral("session_reminder"), QStringLiteral("0"));
    });
  }
}

// ---- Exclusions --------------------------------------------------------------------------

QString TKestrovaCapture::EmailExclusions() const { return memo_ ? memo_->toPlainText() : exclusions_; }

// Both copies are set, so the text is there whether or not the memo exists yet. Later typing
// changes only the memo, which EmailExclusions() then reads.
void TKestrovaCapture::SetEmailExclusions(const QString& text) {
  exclusions_ = text;
  if (memo_) memo_->setPlainText(text);
}

bool TKestrovaCapture::LoadEmailExclusions() {
  // Cleared first, so a load that fails leaves saving blocked and the memo read-only until a later
  // load succeeds.
  exclusionsLoaded_ = false;
  SetEmailExclusions(QString());  // nothing of the previous user stays, even when the load fails
  try {
    SetEmailExclusions(velm::LoadEmailExclusionsText(*dm_, dm_->UserId));
    exclusionsLoaded_ = true;
  } catch (const std::exception& e) {
    velm::GuardCaught(__LINE__, kLogTag);
    ShowNotice(QString::fromLatin1(kMsgExclusionsNotRead).arg(QString::fromUtf8(e.what())));
  }
  // What this session types is never saved over exclusions it could not read.
  if (memo_) memo_->setReadOnly(!exclusionsLoaded_);
  return exclusionsLoaded_;
}

void TKestrovaCapture::SaveEmailExclusions() {
  if (!exclusionsLoaded_) {
    dm_->WriteLog(QString::fromLatin1(kLogExclusionsKept));
    return;
  }
  try {
    // UserId is read now, not at load time, so saving has to come before a switch to another user.
    velm::SaveEmailExclusionsText(*dm_, dm_->UserId, EmailExclusions());
  } catch (const std::exception& e) {
    velm::GuardCaught(__LINE__, kLogTag);
    ShowMessage(QStringLiteral("The e-mail exclusions could not be saved: ") + QString::fromUtf8(e.what()));
  }
}

void TKestrovaCapture::AttachToMainWindow() {
  // The memo is made once; a call before the spider page exists does nothing and can be repeated.
  if (memo_ || !frmMain || !frmMain->tshSpider) return;
  auto* box = new QGroupBox(QStringLiteral("Email exclusions"));
  box->setObjectName(QStringLiteral("pEmailExclusions"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(2, 2, 2, 2);
  memo_ = new QPlainTextEdit(exclusions_, box);
  memo_->setObjectName(QStringLiteral("mmEmailExclusions"));
  layout->addWidget(memo_);
  auto* spider = qobject_cast<QBoxLayout*>(frmMain->tshSpider->layout());
  // The place is taken before the splitter adopts pcSpider, since adopting it removes it from this
  // layout.
  const int at = spider && frmMain->pcSpider ? spider->indexOf(frmMain->pcSpider) : -1;
  if (at < 0) {
    box->setParent(frmMain->tshSpider);
    return;
  }
  // The exclusions share their height with the results, three lines to start
  // with; the splitter between them gives either more.
  auto* split = new QSplitter(Qt::Vertical, frmMain->tshSpider);
  split->setObjectName(QStringLiteral("splEmailExclusions"));
  split->setChildrenCollapsible(false);
  spider->insertWidget(at, split, 1);
  split->addWidget(box);
  split->addWidget(frmMain->pcSpider);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // With a line spacing of 16, a frame of 1 and a document margin of 4 this is 48 + 2 + 8 = 58
  // pixels.
  const int memoHeight = memo_->fontMetrics().lineSpacing() * 3 + 2 * memo_->frameWidth() +
                         static_cast<int>(memo_->document()->documentMargin() * 2);
  memo_->setMinimumHeight(memo_->fontMetrics().lineSpacing() + 2 * memo_->frameWidth());
  // The box's own title and margins stay in the sum; just the memo's share of the height is
  // exchanged for the three lines.
  split->setSizes({box->sizeHint().height() - memo_->sizeHint().height() + memoHeight, 10000});
}

// ---- Peel ----------------------------------------------------------------------------------

namespace {

QString AddressBoxText() { return frmMain && frmMain->cbAddress ? frmMain->cbAddress->currentText() : QString(); }

void OpenPeeled(const QString& url, int parent) { NavigatePage(url, -1, parent, kPagePeel, -1, false, 0); }

}  // namespace

void TKestrovaCapture::aFlipOneExecute() {
  // An empty address box makes PeelUrl() return false, so nothing opens.
  QString url = AddressBoxText();
  if (velm::PeelUrl(url)) OpenPeeled(url, TabList ? TabList->ActiveId : 0);
}

void TKestrovaCapture::aFlipAllExecute() {
  const int parent = TabList ? TabList->ActiveId : 0;
  QString url = AddressBoxText();
  while (velm::PeelUrl(url)) OpenPeeled(url, parent);
}

void TKestrovaCapture::aFlipIterateExecute() { ShowFlipIterate(frmMain, QString()); }

void TKestrovaCapture::aToolsXrayExecute() {
  TfrmXRay form(*dm_, frmMain);
  form.exec();
}

}  // namespace velm::pagetools

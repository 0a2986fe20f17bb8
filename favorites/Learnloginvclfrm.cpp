/*
 * Shows the forms of a loaded page as tabs of coloured rows and stores the ticked rows of the
 * current tab as a favourite's learned form. LearnLoginPage runs the command: OpenPageToLearn
 * finds or loads the page, then BuildLoginWizardForm fills the window and runs it modally. Inside
 * the window, Build reads the page into forms_ and makes the matching widgets in rows_. The two
 * lists share their indexes, tab first and row second, and the OK step relies on that when it
 * pairs a row with its widgets. Toggling expert mode reads the page again through Build, so the
 * lists change together.
 */
#include "favorites/Learnloginvclfrm.h"

#include "components/Qenpagecontrol.h"
#include "favorites/FavoriteLaunch.h"
#include "favorites/FavoritesStore.h"
#include "platform/registry/Registry.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Messagefrm.h"
#include "shell/Tabu.h"
#include "platform/core/Guard.h"
#include "store/Kestdm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velm::favorites {

namespace {

// Red sits in the lowest byte, the reverse of QRgb. For example 8421631 is 0x8080FF, which gives
// red 255, green 128, blue 128.
QColor FromColorRef(int ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// A plain child widget does not paint its Window colour unless autoFillBackground is on, so both
// settings are needed.
void Paint(QWidget* w, const QColor& color) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
}

// A width or height of 0 leaves that direction to the layout: Bar(head, 4) is a vertical divider,
// Bar(area, 0, 3) a horizontal one.
QWidget* Bar(QWidget* parent, int width, int height = 0) {
  auto* bar = new QFrame(parent);
  Paint(bar, Qt::black);
  if (width) bar->setFixedWidth(width);
  if (height) bar->setFixedHeight(height);
  return bar;
}

// The kind serves twice: as the key for WizardRowColor and as the label's object name, by which
// ShowLegend finds the labels it hides.
struct LegendEntry {
  const char* caption;
  const char* kind;
};
// "button" has no entry in WizardRowColor, so its label takes the palette's button colour.
// "select-multiple" needs no label of its own because it shares the colour of "select-one".
const LegendEntry kLegend[] = {{"SELECT element", "select-one"}, {"RADIO buttons", "radio"},
                               {"CHECKBOX", "checkbox"},         {"HIDDEN value", "hidden"},
                               {"TEXT", "text"},                 {"PASSWORD", "password"},
                               {"TEXTAREA", "textarea"},         {"BUTTON element", "button"},
                               {"SUBMIT element", "submit"},     {"\"image\" SUBMIT", "image"},
                               {"ANCHOR (link)", "a"}};

const char* const kInstructions =
    "1. Choose a Form.  Your choice should have elements that are familar to the form you want to the wizard to "
    "learn.\n"
    "2. Fill in the needed fields.  Example (user name and password).  Make sure that the checkbox next to each item "
    "is selected.\n"
    "3.  Choose a submit button.  The button should have the same label as the submit button in the web page form.\n"
    "4. Press OK when done.";

const char* const kSettingsKey = "\\Software\\Quillmarsh\\Velmorant\\Settings";

}  // namespace

int WizardRowColor(const QString& kind) {
  // Built once, on the first call. No colour in the table is negative, so -1 can stand for a kind
  // without one.
  static const QHash<QString, int> colors = {
      {"text", 13500156},     {"password", 16777215},        {"hidden", 4257004},  {"textarea", 16763337},
      {"select-one", 11371255}, {"select-multiple", 11371255}, {"radio", 16316617}, {"checkbox", 10548649},
      {"submit", 16754856},   {"image", 65280},              {"a", 8421631}};
  return colors.value(kind, -1);
}

// Builds the fixed parts: empty tab control, instructions, legend and buttons. The tabs come with
// Build. dm and store are kept as plain pointers and not deleted here, so they must outlive the
// window.
TfrmLearnLoginVCL::TfrmLearnLoginVCL(TdmKestrova* dm, FavoritesStore* store, QWidget* owner)
    : velm::ShellDialog(owner), dm_(dm), store_(store) {
  setObjectName(QStringLiteral("frmLearnLoginVCL"));
  setWindowTitle(QStringLiteral("Login Page Wizard"));
  setSizeGripEnabled(true);
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);
  pc = new QTabWidget(this);
  pc->setObjectName(QStringLiteral("pc"));
  body->addWidget(pc, 1);

  auto* side = new QVBoxLayout;
  auto* help = new QPlainTextEdit(QString::fromLatin1(kInstructions), this);
  help->setReadOnly(true);
  help->setFixedWidth(190);
  side->addWidget(help, 1);
  for (const LegendEntry& l : kLegend) {
    auto* label = new QLabel(QString::fromLatin1(l.caption), this);
    label->setFixedWidth(190);
    const int color = WizardRowColor(QLatin1String(l.kind));
    Paint(label, color >= 0 ? FromColorRef(color) : palette().color(QPalette::Button));
    label->setObjectName(QLatin1String(l.kind));
    side->addWidget(label);
    Legend << label;
  }
  body->addLayout(side);

  auto* bottom = new QHBoxLayout;
  chbLoginWizardExpert = new QCheckBox(QStringLiteral("Expert mode"), this);
  chbLoginWizardExpert->setObjectName(QStringLiteral("chbLoginWizardExpert"));
  bottom->addWidget(chbLoginWizardExpert);
  bottom->addStretch(1);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn3 = new QPushButton(QStringLiteral("&Help"), this);
  BitBtn3->setToolTip(QStringLiteral("Open online help page"));
  bottom->addWidget(BitBtn1);
  bottom->addWidget(BitBtn2);
  bottom->addWidget(BitBtn3);
  outer->addLayout(bottom);

  // OK goes through BitBtn1Click, which closes the window itself once the form is stored;
  // connecting it to accept would close the window on a refused choice too.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn3, &QPushButton::clicked, this, [] { velm::ApplicationHelp(velm::kHelpCommandContext, 207); });
  connect(chbLoginWizardExpert, &QCheckBox::toggled, this, [this] { chbLoginWizardExpertClick(); });
  resize(766, 498);
}

TfrmLearnLoginVCL::~TfrmLearnLoginVCL() = default;

// A set Message hook replaces the message box altogether, so a caller can run the window without a
// second modal box.
void TfrmLearnLoginVCL::Say(const QString& text) {
  if (Message) Message(text);
  else QMessageBox::information(this, dm_ ? dm_->ProductTitle : QStringLiteral("Velmorant"), text);
}

// Brings the box in line with the data module's setting. setChecked emits toggled on a change,
// which leads through chbLoginWizardExpertClick to the legend and a new Build; without a change
// only the legend has to be set. BuildLoginWizardForm calls Build before the window is shown, so
// the page may be read twice when the setting differs.
void TfrmLearnLoginVCL::showEvent(QShowEvent* event) {
  // The box's change rebuilds the rows; an unchanged box keeps them.
  if (dm_ && chbLoginWizardExpert->isChecked() != dm_->login_wizard_expert)
    chbLoginWizardExpert->setChecked(dm_->login_wizard_expert);
  else
    ShowLegend();
  velm::ShellDialog::showEvent(event);
}

// Only the labels for hidden and textarea depend on expert mode; the others stay visible.
void TfrmLearnLoginVCL::ShowLegend() {
  const bool expert = chbLoginWizardExpert->isChecked();
  for (QLabel* l : Legend)
    if (l->objectName() == QLatin1String("hidden") || l->objectName() == QLatin1String("textarea")) l->setVisible(expert);
}

// building_ keeps a toggle during a running Build from starting another one, and a PageId of 0
// means nothing has been built yet.
void TfrmLearnLoginVCL::chbLoginWizardExpertClick() {
  ShowLegend();
  // Everything typed or ticked before is lost with the rows.
  if (!building_ && PageId) Build(PageId, LinkId, title_);
}

// Updates the data module's copy, which showEvent reads back, as well as the stored setting.
void TfrmLearnLoginVCL::SaveExpertMode() {
  const bool expert = chbLoginWizardExpert->isChecked();
  if (dm_) dm_->login_wizard_expert = expert;
  // Written at once to the settings key itself, not to a profile.
  TRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(kSettingsKey), true))
    reg.WriteString(QStringLiteral("login_wizard_expert"), expert ? QStringLiteral("1") : QStringLiteral("0"));
}

// QDialog's reject ends in done as well, so the expert setting is kept after Cancel and not just
// after OK.
void TfrmLearnLoginVCL::done(int result) {
  SaveExpertMode();
  velm::ShellDialog::done(result);
}

// Replaces the tabs and rows with those of the given page. If the page has no browser, forms_
// stays empty and the window has no tabs; OK then does nothing, because the current index is -1.
// Whatever the user typed or ticked before is discarded.
bool TfrmLearnLoginVCL::Build(int pageId, int linkId, const QString& title) {
  // Set before the page is read, since events are handled during the read. Without it a click on
  // "Expert mode" would start a second Build that clears the lists this one is working on.
  building_ = true;
  PageId = pageId;
  LinkId = linkId;
  title_ = title;
  setWindowTitle(QStringLiteral("Login Page Wizard - currently learning page '") + title + QLatin1Char('\''));
  // Removing a tab moves the next one to index 0, so the loop takes index 0 until none is left.
  // removeTab does not delete the page widget, hence deleteLater, which waits until pending event
  // handling is over.
  while (pc->count() > 0) {
    QWidget* w = pc->widget(0);
    pc->removeTab(0);
    w->deleteLater();
  }
  forms_.clear();
  // The entries point at widgets just scheduled for deletion, so they must go before anything
  // looks a row up.
  rows_.clear();
  web::WebBrowser* browser = TabList ? TabList->BrowserById(pageId) : nullptr;
  try {
    if (browser) forms_ = ReadLoginForms(browser->refreshDocument(), chbLoginWizardExpert->isChecked());
  } catch (const std::exception&) {
    // A document that cannot be read shows what was read.
  }
  // Each form adds exactly one tab and one entry to rows_, even when it has no rows. This keeps
  // rows_[i], forms_[i] and tab i in step.
  for (int i = 0; i < forms_.size(); ++i) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* area = new QWidget;
    auto* rows = new QVBoxLayout(area);
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);
    // The heading strip over the two columns.
    auto* head = new QWidget(area);
    head->setFixedHeight(20);
    Paint(head, Qt::white);
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QLabel(QStringLiteral("  Selected fields  "), head);
    left->setFixedWidth(150);
    headLayout->addWidget(left);
    headLayout->addWidget(Bar(head, 4));
    headLayout->addWidget(new QLabel(QStringLiteral("  Field values from web page form"), head), 1);
    rows->addWidget(head);
    rows->addWidget(Bar(area, 0, 3));
    QList<RowWidgets> made;
    for (const WizardRow& row : forms_[i].rows) {
      RowWidgets w;
      // MakeRow fills w, so it has to run before w is copied into the list.
      rows->addWidget(MakeRow(row, w));
      made << w;
    }
    rows->addStretch(1);
    rows_ << made;
    scroll->setWidget(area);
    pc->addTab(scroll, QStringLiteral("Form %1").arg(i + 1));
  }
  if (pc->count() > 0) pc->setCurrentIndex(0);
  building_ = false;
  return true;
}

// Makes the row's frame with the tick box on the left and a value control chosen by kind on the
// right, and records the widgets in w for ChoiceOf. A user's change to the value ticks the row
// through Tick, so a filled-in field is included without a further click. A kind that no branch
// matches leaves w.value null.
QWidget* TfrmLearnLoginVCL::MakeRow(const WizardRow& row, RowWidgets& w) {
  auto* frame = new QFrame;
  const int color = WizardRowColor(row.kind);
  Paint(frame, color >= 0 ? FromColorRef(color) : palette().color(QPalette::Button));
  frame->setProperty("kind", row.kind);
  // Marks the frame as a row. eventFilter and Tick test just whether the property exists, so a row
  // number of 0 works too.
  frame->setProperty("rowNumber", row.number);
  frame->installEventFilter(this);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(2, 2, 2, 2);
  w.row = frame;
  w.chosen = new QCheckBox(row.name, frame);
  w.chosen->setFixedWidth(150);
  layout->addWidget(w.chosen);
  layout->addWidget(Bar(frame, 4));
  const QString& k = row.kind;
  if (IsPushKind(k)) {
    auto* b = new QPushButton(row.value, frame);
    connect(b, &QPushButton::clicked, this, [this, b] { Tick(b); });
    w.value = b;
  } else if (k == QLatin1String("textarea")) {
    auto* e = new QPlainTextEdit(row.value, frame);
    e->setFixedHeight(60);
    // textChanged also fires for changes made by code, but the text is set in the constructor
    // before this connection, so building the row does not tick it.
    connect(e, &QPlainTextEdit::textChanged, this, [this, e] { Tick(e); });
    e->installEventFilter(this);
    w.value = e;
  } else if (k == QLatin1String("text") || k == QLatin1String("password") || k == QLatin1String("hidden")) {
    auto* e = new QLineEdit(row.value, frame);
    if (k == QLatin1String("password")) {
      e->setEchoMode(QLineEdit::Password);
      QPalette p = e->palette();
      p.setColor(QPalette::Base, Qt::black);
      p.setColor(QPalette::Text, Qt::white);
      e->setPalette(p);
    } else if (k == QLatin1String("hidden")) {
      QPalette p = e->palette();
      p.setColor(QPalette::Base, FromColorRef(12632256));
      e->setPalette(p);
    }
    // textEdited reports typing and not setText, so a value set by code would leave the tick
    // alone.
    connect(e, &QLineEdit::textEdited, this, [this, e] { Tick(e); });
    e->installEventFilter(this);
    w.value = e;
  } else if (k == QLatin1String("checkbox")) {
    auto* c = new QCheckBox(row.value, frame);
    c->setChecked(row.checked);
    connect(c, &QCheckBox::clicked, this, [this, c] { Tick(c); });
    w.value = c;
  } else if (k == QLatin1String("select-one") || k == QLatin1String("select-multiple")) {
    // The control follows row.multiple and not the kind's name: a list when several options may be
    // chosen, a combo box otherwise.
    if (row.multiple) {
      auto* list = new QListWidget(frame);
      // Must come before the items: in the default single-selection mode each setSelected would
      // clear the one before it.
      list->setSelectionMode(QAbstractItemView::MultiSelection);
      list->setFixedHeight(70);
      for (const WizardOption& o : row.options) {
        auto* item = new QListWidgetItem(o.value + QStringLiteral(" - ") + o.text, list);
        item->setSelected(o.selected);
      }
      connect(list, &QListWidget::itemClicked, this, [this, list] { Tick(list); });
      w.value = list;
    } else {
      auto* box = new QComboBox(frame);
      int chosen = -1;
      for (int i = 0; i < row.options.size(); ++i) {
        box->addItem(row.options[i].text + QStringLiteral(" - ") + row.options[i].value);
        if (row.options[i].selected && chosen < 0) chosen = i;
      }
      // The first option marked as selected wins. With options 1 and 3 marked, index 1 is shown;
      // with none marked it is index 0, and an empty list gives -1.
      box->setCurrentIndex(chosen >= 0 ? chosen : (row.options.isEmpty() ? -1 : 0));
      connect(box, &QComboBox::activated, this, [this, box] { Tick(box); });
      w.value = box;
    }
  } else if (k == QLatin1String("radio")) {
    // The buttons share this frame as parent, which makes them exclude each other without
    // affecting the radio buttons of other rows. They are recorded in the order of row.radios, so
    // a position in w.radios is also a position there.
    auto* group = new QFrame(frame);
    group->setFrameShape(QFrame::Box);
    Paint(group, palette().color(QPalette::Base));
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(4, 2, 4, 2);
    for (const WizardRadio& r : row.radios) {
      auto* b = new QRadioButton(r.value, group);
      b->setChecked(r.checked);
      connect(b, &QRadioButton::clicked, this, [this, b] { Tick(b); });
      v->addWidget(b);
      w.radios << b;
    }
    w.value = group;
  }
  if (w.value) layout->addWidget(w.value, 1);
  else layout->addStretch(1);
  return frame;
}

// A press on the row's bare area or in a text field ticks the row. The property test is needed
// because QPlainTextEdit is itself a QFrame. The event is passed on, so the click still reaches
// the control.
bool TfrmLearnLoginVCL::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (auto* frame = qobject_cast<QFrame*>(watched); frame && frame->property("rowNumber").isValid()) Tick(frame);
    else if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched)) Tick(watched);
  }
  return velm::ShellDialog::eventFilter(watched, event);
}

// Sets the tick of the row that holds the control and does not clear one. The row is matched by
// its frame pointer in rows_, so a control left over from before a rebuild finds nothing.
void TfrmLearnLoginVCL::Tick(QObject* control) {
  // The row is the control itself, its parent, or (radio buttons in their box) its parent's parent.
  for (QObject* o = control; o; o = o->parent()) {
    if (o->property("rowNumber").isValid()) {
      for (const QList<RowWidgets>& tab : rows_)
        for (const RowWidgets& r : tab)
          if (r.row == o) r.chosen->setChecked(true);
      return;
    }
  }
}

// Reads the widgets back into a choice, going by the type of the value control. A null value
// control fails each cast, which leaves the chosen flag alone to be set. The radio box matches no
// cast either; its answer comes from w.radios, and with no button checked c.radio keeps its
// default.
WizardChoice TfrmLearnLoginVCL::ChoiceOf(const WizardRow& row, const RowWidgets& w) const {
  WizardChoice c;
  c.chosen = w.chosen->isChecked();
  if (auto* e = qobject_cast<QLineEdit*>(w.value)) c.text = e->text();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w.value)) c.text = e->toPlainText();
  if (auto* b = qobject_cast<QCheckBox*>(w.value)) c.checked = b->isChecked();
  for (int i = 0; i < w.radios.size(); ++i)
    if (static_cast<QRadioButton*>(w.radios[i])->isChecked()) c.radio = i;
  if (auto* box = qobject_cast<QComboBox*>(w.value)) c.current = box->currentIndex();
  if (auto* list = qobject_cast<QListWidget*>(w.value)) {
    c.current = list->currentRow();
    // One entry per option, in option order, so the positions match row.options.
    for (int i = 0; i < list->count(); ++i) c.selected << list->item(i)->isSelected();
  }
  Q_UNUSED(row);
  return c;
}

// Checks the current tab and stores its ticked rows; other tabs are ignored. Each refusal returns
// without closing, so the user can correct the choice and press OK again.
void TfrmLearnLoginVCL::BitBtn1Click() {
  const int tab = pc->currentIndex();
  if (tab < 0 || tab >= rows_.size()) return;
  QList<WizardChoice> choices;
  int submits = 0;
  for (int i = 0; i < rows_[tab].size(); ++i) {
    choices << ChoiceOf(forms_[tab].rows[i], rows_[tab][i]);
    // Counts ticked push elements only. Two ticked buttons are refused below, none asks for
    // confirmation, and one goes straight on.
    if (choices.last().chosen && IsPushKind(forms_[tab].rows[i].kind)) ++submits;
  }
  if (submits > 1) return Say(QString::fromLatin1(kMsgOneSubmit));
  if (submits == 0) {
    const bool yes = Confirm ? Confirm(QString::fromLatin1(kMsgNoSubmit))
                             : QMessageBox::question(this, windowTitle(), QString::fromLatin1(kMsgNoSubmit)) ==
                                   QMessageBox::Yes;
    if (!yes) return;
  }
  // Looked up now and not when the window opened, since the favourite may have been deleted or
  // changed hands in between.
  const QVariantMap row = store_ ? store_->ItemInfo(LinkId) : QVariantMap();
  if (row.isEmpty()) return Say(QString::fromLatin1(kMsgLinkNotFound));
  // Only the owner or an administrator replaces a favourite's log-in form.
  if (dm_ && !dm_->UserAdmin && row.value(QStringLiteral("USERID")).toInt() != dm_->UserId)
    return Say(QStringLiteral("Only the owner or administrator can modify this link!"));
  try {
    LoginData data(dm_->AdsConnection1);
    // The form's position is stored counting from 0, while the tab captions count from 1: the tab
    // "Form 2" is stored as 1.
    data.StoreLearnedForm(LinkId, TabList ? TabList->GetURL(PageId) : QString(), tab,
                          LearnedElements(forms_[tab], choices));
  } catch (const ELoginValueTooLong& e) {
    return Say(e.Message());
  } catch (const std::exception& e) {
    // The earlier form stays as it was: the store runs as one transaction.
    return Say(QString::fromUtf8(e.what()));
  }
  // Reached only after the store succeeded; BuildLoginWizardForm takes mrOk as the sign that a
  // form was learned.
  done(velm::mrOk);
}

// ---- the command ------------------------------------------------------------

LoginWizard::~LoginWizard() { delete window_.data(); }

// With neither a hook nor a main window the text is dropped.
void LoginWizard::Say(const QString& text) {
  if (Message) Message(text);
  else if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, text);
}

// Gives the id of the page to learn, or 0 after a failure or when there is nothing to open.
// Folders and favourites without an address return 0 silently. The learned start address comes
// first and the favourite's own URL is the fallback.
int LoginWizard::OpenPageToLearn(int dbid) {
  if (dbid <= 0 || !store_ || !TabList) return 0;
  const QVariantMap row = store_->ItemInfo(dbid);
  if (row.isEmpty()) {
    Say(QStringLiteral("This item not exist in DB!"));
    return 0;
  }
  if (row.value(QStringLiteral("IS_FOLDER")).toBool()) return 0;
  LoginData data(dm_->AdsConnection1);
  QString url = data.Login(dbid).startUrl.trimmed();
  if (url.isEmpty()) url = row.value(QStringLiteral("URL")).toString().trimmed();
  if (url.isEmpty()) return 0;
  // The active page is used as it stands when its address matches exactly; any difference in
  // spelling loads a new page.
  if (TabList->GetActiveURL() == url) return TabList->ActiveId;

  TfrmMessage* wait = frmMain ? new TfrmMessage(frmMain) : nullptr;
  // The tabs are locked while the page loads, because the wait lets the program go on handling
  // events. The catch below swallows every exception, so the lock and the waiting window are
  // always undone after it.
  if (frmMain && frmMain->PageControl) frmMain->PageControl->setEnabled(false);
  int page = 0;
  try {
    page = NavigatePage(url, -1, 0, velm::kPageOrdinary, -1, false, 0);
    if (wait) {
      wait->Label->setText(QString::fromLatin1(kMsgLoadingToLearn));
      wait->show();
    }
    // A new page has no document yet: it reads as loading until the first completes.
    if (web::WebBrowser* browser = TabList->BrowserById(page)) WaitForPage(browser);
  } catch (...) {
    velm::GuardCaught(__LINE__, ": TdmKestrova::OpenPageToLearn Exception:\n");
    // Separates an exception from the other outcomes, so the message with the address appears just
    // for a failed load.
    page = -1;
  }
  delete wait;
  if (frmMain && frmMain->PageControl) frmMain->PageControl->setEnabled(true);
  if (page < 0) {
    Say(QString::fromLatin1(kMsgPageToLearnFailed) + url);
    return 0;
  }
  return page;
}

// Makes the window on first use and keeps it for later calls. If the main window has deleted it
// meanwhile, the QPointer is null and a new one is made.
bool LoginWizard::BuildLoginWizardForm(int pageId, int dbid) {
  const QVariantMap row = store_ ? store_->ItemInfo(dbid) : QVariantMap();
  if (dbid <= 0 || row.isEmpty()) {
    Say(QStringLiteral("Select favorite item first!"));
    return false;
  }
  if (!window_) window_ = new TfrmLearnLoginVCL(dm_, store_, frmMain);
  window_->Message = Message;
  window_->Build(pageId, dbid, row.value(QStringLiteral("TITLE")).toString());
  // A window already open has just been given the new page; running it modally a second time would
  // nest two loops on one dialog.
  if (window_->isVisible()) return false;
  if (OnShow) OnShow(window_);
  if (window_->exec() != velm::mrOk) return false;
  if (Learned) Learned(dbid);
  return true;
}

// An open that failed and a page without an address meet in one test: when GetURL gives an empty
// text the user is asked for a correct URL and the wizard stays closed.
void LoginWizard::LearnLoginPage(int dbid) {
  const int page = OpenPageToLearn(dbid);
  if (!TabList || TabList->GetURL(page).isEmpty()) {
    Say(QString::fromLatin1(kMsgSpecifyUrl));
    return;
  }
  BuildLoginWizardForm(page, dbid);
}

}  // namespace velm::favorites

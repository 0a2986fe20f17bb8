/*
 * Runs the setup dialog by moving state between its widgets and a velm::InstallWizardSteps object,
 * which holds the page, the entries and the visibility of the buttons. A click on Next or Previous
 * copies the widgets into the steps (ToSteps), runs the step, then paints the result back
 * (FromSteps). Both copies touch widgets of all the pages, so Build has to create everything
 * before FormCreate does the first paint. The order in which Build adds its pages is part of the
 * contract, because the page value is used directly as the stack index. RunInstallWizard wraps all
 * this in one modal call.
 */
#include "prefs/Installwizardfrm.h"

#include "platform/core/ProgramFolder.h"
#include "store/Kestdm.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The size is scaled from the label's own font, so the heading follows the application font: 10
// points become 12.5.
QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  label->setFont(font);
  // A label does not paint its Window colour by default. Without this the blue would not show and
  // the white text would lie on the dialog's white background.
  label->setAutoFillBackground(true);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, QColor(0x33, 0x66, 0x99));
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  label->setContentsMargins(10, 8, 10, 8);
  return label;
}

QLabel* Text(const QString& text, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QLineEdit* PasswordBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setEchoMode(QLineEdit::Password);
  return box;
}

}  // namespace

// Dereferences the global data module at once, for the steps and for the importers, so dmKestrova
// must be set before a wizard is made this way.
TfrmInstallWizard::TfrmInstallWizard(QWidget* owner)
    : TfrmInstallWizard(*dmKestrova, velm::AvailableImporters(*dmKestrova), velm::ExecutableFolder(), owner) {}

TfrmInstallWizard::TfrmInstallWizard(TdmKestrova& dm, velm::WizardImporters importers,
                                     const QString& defaultsFolder, QWidget* owner)
    : QDialog(owner), steps_(std::make_unique<velm::InstallWizardSteps>(dm, std::move(importers), defaultsFolder)) {
  // The title is read when a message appears, not here, so a caption set after construction also
  // heads the message boxes.
  steps_->ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  // Build comes first: FormCreate ends in FromSteps, which writes through the widget pointers that
  // are null until Build has run.
  Build();
  FormCreate();
}

TfrmInstallWizard::~TfrmInstallWizard() = default;

void TfrmInstallWizard::Build() {
  setObjectName(QStringLiteral("frmInstallWizard"));
  setWindowTitle(QStringLiteral("Installation Wizard"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Notebook1 = new QStackedWidget(this);
  layout->addWidget(Notebook1, 1);

  // Makes one page with its heading and hands back the page widget and the layout for its content.
  // Pages get their index from the order of these calls: user 0, fav 1, def 2, cpu 3. FromSteps
  // casts WizardPage to that index, so a page moved or inserted here needs the same change in the
  // enum.
  const auto page = [this](const char* name, const QString& heading) {
    auto* w = new QWidget(Notebook1);
    w->setObjectName(QLatin1String(name));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(Heading(heading, w));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 8);
    v->addLayout(body, 1);
    Notebook1->addWidget(w);
    return std::make_pair(w, body);
  };

  // user
  {
    auto [w, body] = page("user", QStringLiteral("User setup"));
    body->addWidget(Text(QStringLiteral("(Bold fields are required)"), w));
    body->addWidget(Text(QStringLiteral("Choose Login ID"), w, true));
    eUserLogin = new QLineEdit(w);
    eUserLogin->setObjectName(QStringLiteral("eUserLogin"));
    body->addWidget(eUserLogin);
    body->addWidget(Text(QStringLiteral("Password"), w, true));
    eUserPassword = PasswordBox(w);
    eUserPassword->setObjectName(QStringLiteral("eUserPassword"));
    body->addWidget(eUserPassword);
    body->addWidget(Text(QStringLiteral("Re-type Password"), w, true));
    eUserPassword2 = PasswordBox(w);
    eUserPassword2->setObjectName(QStringLiteral("eUserPassword2"));
    body->addWidget(eUserPassword2);
    body->addWidget(Text(QStringLiteral("Examples of Login IDs: jsmith, anna.berg"), w));
    chbUserSave = new QCheckBox(QStringLiteral("Never ask me for name/password"), w);
    chbUserSave->setObjectName(QStringLiteral("chbUserSave"));
    body->addWidget(chbUserSave);
    body->addWidget(Text(
        QStringLiteral("Velmorant has ability to save logins & passwords to your favorite web sites. (so you never "
                       "have to type them in again). If other people have access to your computer, we recommend "
                       "that you protect access to your personal sites by using the password system"),
        w));
    body->addStretch(1);
  }
  // Fills one group box with check boxes. Each entry carries the address of a member pointer, so
  // the new box is stored straight into the form's field.
  const auto group = [](QWidget* w, QVBoxLayout* body, const QString& title,
                        std::initializer_list<std::pair<QCheckBox**, const char*>> boxes,
                        std::initializer_list<const char*> names) {
    auto* g = new QGroupBox(title, w);
    auto* v = new QVBoxLayout(g);
    // Object names are paired with the boxes by position only: the second box on the fav page,
    // chbImportNetscape, takes the second name. The name list must be at least as long as the box
    // list, or the iterator runs past its end.
    auto name = names.begin();
    for (const auto& [field, text] : boxes) {
      *field = new QCheckBox(QString::fromUtf8(text), g);
      (*field)->setObjectName(QLatin1String(*name++));
      v->addWidget(*field);
    }
    body->addWidget(g);
    body->addStretch(1);
  };
  // fav
  {
    auto [w, body] = page("fav", QStringLiteral("Import Bookmarks from other programs"));
    group(w, body, QStringLiteral("Select browser "),
          {{&chbImportIE, "Microsoft Internet Explorer"},
           {&chbImportNetscape, "Netscape Navigator"},
           {&chbImportVelmorant, "Velmorant"}},
          {"chbImportIE", "chbImportNetscape", "chbImportVelmorant"});
  }
  // def
  {
    auto [w, body] = page("def", QStringLiteral("Import default databases"));
    group(w, body, QStringLiteral("Select databases to import"),
          {{&chbDatabaseFavorites, "Default bookmarks"},
           {&chbDatabaseQK, "Default Quick Keys"},
           {&chbDatabasePopups, "Default popup blocking rules"},
           {&chbDatabaseAds, "Default ad blocking rules"}},
          {"chbDatabaseFavorites", "chbDatabaseQK", "chbDatabasePopups", "chbDatabaseAds"});
  }
  // cpu
  {
    auto [w, body] = page("cpu", QStringLiteral("Setup completed"));
    body->addWidget(Text(QStringLiteral("Velmorant setup was completed successfully. The \"Top Features\" page will "
                                        "be loaded the first time you use Velmorant."),
                         w));
    body->addWidget(Text(QStringLiteral("We recommend that you take a few minutes to learn the features of "
                                        "Velmorant. The \"Top Features\" page is always available through the "
                                        "yellow sun icon on the far right of the main menu."),
                         w));
    body->addStretch(1);
  }

  pButtons = new QWidget(this);
  pButtons->setObjectName(QStringLiteral("pButtons"));
  auto* row = new QHBoxLayout(pButtons);
  row->addStretch(1);
  bPrev = new QPushButton(QStringLiteral("Previous"), pButtons);
  bPrev->setObjectName(QStringLiteral("bPrev"));
  bNext = new QPushButton(QStringLiteral("Next"), pButtons);
  bNext->setObjectName(QStringLiteral("bNext"));
  // Enter in one of the edits presses Next.
  bNext->setDefault(true);
  bClose = new QPushButton(QStringLiteral("Cancel"), pButtons);
  bClose->setObjectName(QStringLiteral("bClose"));
  row->addWidget(bPrev);
  row->addWidget(bNext);
  row->addWidget(bClose);
  layout->addWidget(pButtons);

  connect(bNext, &QPushButton::clicked, this, &TfrmInstallWizard::bNextClick);
  connect(bPrev, &QPushButton::clicked, this, &TfrmInstallWizard::bPrevClick);
  connect(bClose, &QPushButton::clicked, this, &TfrmInstallWizard::bCloseClick);
  // The filter lets the form see the edit lose focus without a subclass of QLineEdit. It needs
  // eUserLogin to exist, so it is installed after the pages are built.
  eUserLogin->installEventFilter(this);

  setFixedSize(480, 420);
}

// Sets only the page; texts, ticks and button states are shown as steps_ holds them at that
// moment.
void TfrmInstallWizard::FormCreate() {
  steps_->Page = velm::WizardPage::user;
  FromSteps();
}

// Acts on the lost focus but still passes the event on. Answering true here would keep the edit
// from handling its own FocusOut.
bool TfrmInstallWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eUserLogin && event->type() == QEvent::FocusOut) eUserLoginExit();
  return QDialog::eventFilter(watched, event);
}

// Hands over the login alone and shows whatever LoginExit left in it. The password fields are not
// copied either way, so leaving the login field cannot disturb them.
void TfrmInstallWizard::eUserLoginExit() {
  steps_->Login = eUserLogin->text();
  steps_->LoginExit();
  eUserLogin->setText(steps_->Login);
}

// Copies the entries of all the pages, not just the current one, so a step can use choices made
// earlier. It runs before each Next and Prev; otherwise FromSteps would overwrite fresh input with
// the old values.
void TfrmInstallWizard::ToSteps() {
  velm::InstallWizardSteps& s = *steps_;
  s.Login = eUserLogin->text();
  s.Password = eUserPassword->text();
  s.Password2 = eUserPassword2->text();
  // isHidden tells whether the box itself was hidden, as RunInstallWizard may do. isVisible would
  // also be false whenever another page is in front, and the steps would then take the choice as
  // not offered.
  s.UserSaveVisible = !chbUserSave->isHidden();
  s.UserSave = chbUserSave->isChecked();
  s.ImportIE.checked = chbImportIE->isChecked();
  s.ImportNetscape.checked = chbImportNetscape->isChecked();
  s.ImportVelmorant.checked = chbImportVelmorant->isChecked();
  s.DatabaseFavorites.checked = chbDatabaseFavorites->isChecked();
  s.DatabaseQK.checked = chbDatabaseQK->isChecked();
  s.DatabasePopups.checked = chbDatabasePopups->isChecked();
  s.DatabaseAds.checked = chbDatabaseAds->isChecked();
}

// Paints the whole state after each step. The one input not written back is chbUserSave: its tick
// only travels from the form to the steps.
void TfrmInstallWizard::FromSteps() {
  const velm::InstallWizardSteps& s = *steps_;
  eUserLogin->setText(s.Login);
  eUserPassword->setText(s.Password);
  eUserPassword2->setText(s.Password2);
  // Pairs each import box with its state, so tick and enabled flag are set in one loop. A new
  // import choice needs a row here and a line in ToSteps.
  const std::pair<QCheckBox*, const velm::WizardBox*> boxes[] = {
      {chbImportIE, &s.ImportIE},
      {chbImportNetscape, &s.ImportNetscape},
      {chbImportVelmorant, &s.ImportVelmorant},
      {chbDatabaseFavorites, &s.DatabaseFavorites},
      {chbDatabaseQK, &s.DatabaseQK},
      {chbDatabasePopups, &s.DatabasePopups},
      {chbDatabaseAds, &s.DatabaseAds}};
  for (const auto& [box, state] : boxes) {
    box->setChecked(state->checked);
    box->setEnabled(state->enabled);
  }
  // Works only while the enum values equal the order in which Build added the pages.
  Notebook1->setCurrentIndex(int(s.Page));
  bPrev->setVisible(s.PrevVisible);
  bNext->setVisible(s.NextVisible);
  bNext->setText(s.NextCaption);
  bClose->setVisible(s.CancelVisible);
  // The focus is set after the page change, so the edit is already on the page in front. With any
  // other Focus value the focus is not set here.
  if (s.Focus == velm::WizardFocus::Login) eUserLogin->setFocus();
  if (s.Focus == velm::WizardFocus::Password) eUserPassword->setFocus();
}

// Runs one forward step. If the step shows a message through ShowMessage, the message box runs its
// own event loop and another click could arrive meanwhile; stepRunning_ makes such a call return
// at once.
void TfrmInstallWizard::bNextClick() {
  if (stepRunning_) return;
  stepRunning_ = true;
  // Disabling the panel disables its children too, so Cancel is out of reach along with Previous
  // and Next until the step is done.
  pButtons->setEnabled(false);
  ToSteps();
  steps_->Next();
  FromSteps();
  pButtons->setEnabled(true);
  stepRunning_ = false;
  // Finished is checked last, when the buttons and the flag are restored. accept then ends the
  // exec call in RunInstallWizard.
  if (steps_->Finished) accept();
}

// Ignored while a Next step is still running, since both work on the same steps_ object. The
// entries are copied over first, so going back keeps what was typed.
void TfrmInstallWizard::bPrevClick() {
  if (stepRunning_) return;
  ToSteps();
  steps_->Prev();
  FromSteps();
}

void TfrmInstallWizard::bCloseClick() { reject(); }

namespace velm {

// Caption and visibility are set before exec, so the first ToSteps already sees whether the save
// option was offered. The result of exec is dropped: the caller does not learn here whether the
// user finished or cancelled.
void RunInstallWizard(const QString& caption, bool showUserSave) {
  TfrmInstallWizard wizard(nullptr);
  wizard.setWindowTitle(caption);
  wizard.chbUserSave->setVisible(showUserSave);
  wizard.exec();
}

}  // namespace velm

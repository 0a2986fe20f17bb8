#include "shell/Aboutfrm.h"
#include "shell/Mainfrm.h"
#include "shell/Ebpromptfrm.h"
#include "shell/Promptwithcheckfrm.h"
#include "shell/Scripterrorfrm.h"
#include "shell/Smartbookmarkfrm.h"
#include "shell/Statefoldersavefrm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Runs `act` once the dialog's modal loop runs, and returns the dialog's result.
template <typename D, typename F>
int ExecAnd(D& dialog, F act) {
  QTimer::singleShot(0, &dialog, [&] { act(); });
  return dialog.exec();
}
}  // namespace

TEST(SmallDialogs, PromptResultsAndClosing) {
  const struct {
    QPushButton* TfrmPromptWithCheck::* button;
    int result;
  } buttons[] = {{&TfrmPromptWithCheck::bYes, 6}, {&TfrmPromptWithCheck::bAll, 10}, {&TfrmPromptWithCheck::bNo, 7}};
  for (const auto& b : buttons) {
    TfrmPromptWithCheck prompt(nullptr);
    EXPECT_EQ(ExecAnd(prompt, [&] { (prompt.*(b.button))->click(); }), b.result);
  }
  // Closed with the close button: 2, which no caller takes as consent.
  TfrmPromptWithCheck prompt(nullptr);
  EXPECT_EQ(ExecAnd(prompt, [&] { prompt.close(); }), velm::mrCancel);
  EXPECT_TRUE(prompt.bNo->isDefault());
  EXPECT_EQ(prompt.chb->text(), "Don't prompt me for this again");
  EXPECT_FALSE(prompt.chb->isChecked());
}

TEST(SmallDialogs, PromptKeepsTheTickedBoxWithNo) {
  TfrmPromptWithCheck prompt(nullptr);
  const int result = ExecAnd(prompt, [&] {
    prompt.chb->setChecked(true);
    prompt.bNo->click();
  });
  EXPECT_EQ(result, velm::mrNo);
  EXPECT_TRUE(prompt.chb->isChecked());
}

TEST(SmallDialogs, SmartBookmarkMasksPasswords) {
  TfrmSmartBookmark form(nullptr);
  EXPECT_EQ(form.Cells(0, 0), "Label");
  EXPECT_EQ(form.Cells(1, 0), "Value");
  form.SetCells(0, 1, "User name");
  form.SetCells(0, 2, "Password");
  form.SetCells(0, 7, "Account PIN");  // beyond the first five rows: the grid grows
  form.SetCells(1, 1, "alice");
  form.SetCells(1, 2, "s3cret");
  EXPECT_EQ(form.RowCount(), 8);
  EXPECT_FALSE(form.IsSecretRow(1));
  EXPECT_TRUE(form.IsSecretRow(2));
  EXPECT_TRUE(form.IsSecretRow(7));

  // What is painted: the value of a secret row never shows in the clear.
  EXPECT_EQ(form.ShownValue(2), velm::MaskedText("s3cret"));
  EXPECT_EQ(form.ShownValue(1), "alice");
  QStyleOptionViewItem opt;
  auto* delegate = form.grid->itemDelegate();
  // Editing a secret value happens in a password field; the value reads back in the clear.
  QWidget* editor = delegate->createEditor(form.grid->viewport(), opt, form.grid->model()->index(2, 1));
  auto* line = qobject_cast<QLineEdit*>(editor);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->echoMode(), QLineEdit::Password);
  delete editor;
  EXPECT_EQ(form.Cells(1, 2), "s3cret");

  // Head row and label column are not editable.
  EXPECT_FALSE(form.grid->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(form.grid->item(2, 0)->flags() & Qt::ItemIsEditable);
}

TEST(SmallDialogs, PasswordLabels) {
  for (const char* label : {"Password", "passwd", "PIN", "Your pin code", "Secret answer"})
    EXPECT_TRUE(velm::IsPasswordLabel(label)) << label;
  for (const char* label : {"User name", "E-mail", "Spinner", "Company"})
    EXPECT_FALSE(velm::IsPasswordLabel(label)) << label;
}

TEST(SmallDialogs, AboutShowsVersionAndEmptyEngineVersion) {
  EXPECT_EQ(velm::AboutVersionText(3, 5, 2), "3.05.02");
  EXPECT_EQ(velm::AboutVersionText(1, 12, 100), "1.12.100");
  TfrmAbout about(nullptr);
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_TRUE(about.lIEVersion->text().isEmpty());  // no such machine key here
  EXPECT_FALSE(about.lVersion->text().isEmpty());
  EXPECT_FALSE(about.mmSystemInfo->toPlainText().isEmpty());
}

// The small dialogs centre on their owner's window, inside the screen also
// when that window hangs off the screen's corner.
TEST(SmallDialogs, OpenInsideTheScreenOverAWindowInItsCorner) {
  QWidget owner;
  owner.resize(400, 300);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  const QRect area = owner.screen()->availableGeometry();
  owner.move(area.topLeft() - QPoint(owner.frameGeometry().width() / 2, owner.frameGeometry().height() / 2));
  TfrmAbout about(&owner);
  QRect shown;
  ExecAnd(about, [&] {
    shown = about.frameGeometry();
    about.reject();
  });
  EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
  // With room round the owner, the dialog stands over its middle.
  owner.move(area.center() - QPoint(owner.width() / 2, owner.height() / 2));
  ExecAnd(about, [&] {
    shown = about.frameGeometry();
    about.reject();
  });
  EXPECT_LE((shown.center() - owner.frameGeometry().center()).manhattanLength(), 2);
}

TEST(SmallDialogs, EventPrompt) {
  EXPECT_EQ(velm::EventPromptAddress(QString(30, 'a')), QString(30, 'a'));
  EXPECT_EQ(velm::EventPromptAddress(QString(31, 'a')), QString(28, 'a') + "...");
  TfrmEBPrompt form(nullptr);
  EXPECT_EQ(velm::CheckedEventPrompt(form), 1);
  for (int choice : {0, 2, 1}) {
    velm::CheckEventPrompt(form, choice);
    EXPECT_EQ(velm::CheckedEventPrompt(form), choice);
  }
  EXPECT_EQ(ExecAnd(form, [&] { form.bYes->click(); }), velm::mrYes);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(SmallDialogs, FolderNameDefaultsToState) {
  TfrmStateFolderSave form(nullptr);
  EXPECT_EQ(form.eFolder->text(), "State");
  EXPECT_EQ(ExecAnd(form, [&] { form.bOk->click(); }), velm::mrOk);
  EXPECT_EQ(ExecAnd(form, [&] { form.bCancel->click(); }), velm::mrCancel);
}

TEST(SmallDialogs, ScriptErrorDetailsStayAsLeft) {
  TfrmScriptError form(nullptr);
  EXPECT_EQ(form.windowTitle(), "Velmorant");
  EXPECT_TRUE(form.chbShowDialog->isChecked());
  EXPECT_TRUE(form.pDetails->isHidden());
  const int closedHeight = form.height();
  form.pPrevClick();
  EXPECT_FALSE(form.pDetails->isHidden());
  EXPECT_EQ(form.pPrev->text(), "Hide details <<");
  EXPECT_GT(form.height(), closedHeight);
  // Closed and shown again for the next error: the details are still open.
  EXPECT_EQ(ExecAnd(form, [&] { form.bClose->click(); }), velm::mrCancel);
  EXPECT_FALSE(form.pDetails->isHidden());
  EXPECT_EQ(form.DetailsTag(), 1);
  form.pPrevClick();
  EXPECT_TRUE(form.pDetails->isHidden());
  EXPECT_EQ(form.pPrev->text(), "Show details >>");
}

// The main window's notices and questions carry what pages named (a site, a
// title, an address): shown as plain text, never read as markup.
TEST(SmallDialogs, MainWindowQuestionsShowPlainText) {
  velm::MainWindowDialogs dialogs;
  const QString text = QStringLiteral("The page <b>intranet</b>&lt;i&gt; wants to open ssh: links. Open it?");
  for (bool question : {true, false}) {
    SCOPED_TRACE(question ? "question" : "notice");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      format = box->textFormat();
      shown = box->text();
      box->done(QMessageBox::No);
    });
    poll.start(5);
    if (question) EXPECT_FALSE(dialogs.ConfirmYesNo(nullptr, text));
    else dialogs.ShowMessage(nullptr, text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
  }
}

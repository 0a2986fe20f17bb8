/*
 * Lays out the update notice in its constructor: a text panel on top, a thin coloured line, and a
 * button bar below. Colours come from one style sheet that finds the parts by object name, while
 * nested layouts set their places. The two buttons carry the results mrYes and mrNo; nothing here
 * opens a page or compares the two versions.
 */
#include "shell/Newversionfrm.h"

#include "shell/Inetupdateu.h"
#include "shell/Tabu.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TfrmNewVersion::TfrmNewVersion(QWidget* owner, int running, int latest) : velm::ShellDialog(owner) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The style sheet's selector matches this name; without it the black background that forms the
  // frame is lost.
  setObjectName(QStringLiteral("TfrmNewVersion"));
  setWindowTitle(QStringLiteral("A new version of ") + velm::PageSettings().ProductTitle + QStringLiteral(" is available!"));
  setFixedSize(363, 153);
  // A black frame around a white text area and a white button bar, parted by
  // a line of the program's colour.
  setStyleSheet(QStringLiteral("QDialog#TfrmNewVersion { background: black; }"
                               "QFrame#Panel4, QFrame#Panel2 { background: white; }"
                               "QFrame#Panel8 { background: #33CCFF; }"));
  auto* panel4 = new QFrame(this);
  panel4->setObjectName(QStringLiteral("Panel4"));
  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("Panel8"));
  line->setFixedHeight(3);
  auto* panel2 = new QFrame(this);
  panel2->setObjectName(QStringLiteral("Panel2"));
  panel2->setFixedHeight(31);

  l1 = new QLabel(QStringLiteral("Your Velmorant version: ") + velm::VersionNumberText(running), panel4);
  l2 = new QLabel(QStringLiteral("Current available version:  ") + velm::VersionNumberText(latest), panel4);
  Label1 = new QLabel(QStringLiteral("The new version is ready on the download page."), panel4);
  Label1->setWordWrap(true);
  Label3 = new QLabel(QStringLiteral("Before you install a new version of Velmorant, we recommend that you save your "
                                     "current Bookmarks and QuickKeys."),
                      panel4);
  Label3->setWordWrap(true);
  auto* text = new QVBoxLayout(panel4);
  text->setContentsMargins(5, 5, 5, 5);
  text->setSpacing(1);
  text->addWidget(l1);
  text->addWidget(l2);
  text->addSpacing(8);  // Label2: an empty line
  text->addWidget(Label1);
  text->addWidget(Label3);
  // Takes the spare height, which keeps the labels together at the top.
  text->addStretch();

  bYes = ResultButton(QStringLiteral("&Go to homepage"), velm::mrYes);
  bYes->setDefault(true);
  bNo = ResultButton(QStringLiteral("&Cancel"), velm::mrNo);
  auto* buttons = new QHBoxLayout(panel2);
  buttons->setContentsMargins(4, 2, 4, 2);
  buttons->addStretch();
  buttons->addWidget(bYes);
  buttons->addWidget(bNo);

  auto* frame = new QVBoxLayout(this);
  // The one-pixel margin lets the black dialog show as the frame. Of 153 pixels in height, 2 go to
  // margins, 3 to the line and 31 to the bar, leaving 117 for the text.
  frame->setContentsMargins(1, 1, 1, 1);
  frame->setSpacing(0);
  frame->addWidget(panel4, 1);
  frame->addWidget(line);
  frame->addWidget(panel2);
}

#include "checker/CheckMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/core/ProgramFolder.h"

namespace velm::checker {

namespace {

// The three row pictures: running (a blue arrow), done (a green tick) and
// done with errors (a red cross).
QIcon ProcessIcon(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (image == velm::kImageRunning) {
    QPainterPath arrow;
    arrow.moveTo(4, 2);
    arrow.lineTo(13, 8);
    arrow.lineTo(4, 14);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(30, 100, 220));
  } else if (image == velm::kImageDone) {
    p.setPen(QPen(QColor(20, 150, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
  } else if (image == velm::kImageErrors) {
    p.setPen(QPen(QColor(210, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  }
  return QIcon(pixmap);
}

}  // namespace

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), run_(velm::ProgramFolder()) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Velmorant diagnostics"));
  for (int i = 0; i < 4; ++i) ilProcess_[i] = ProcessIcon(i);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  bFix = new QPushButton(QStringLiteral("Start"), Panel1);
  bFix->setObjectName(QStringLiteral("bFix"));
  Progress = new QProgressBar(Panel1);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setRange(0, 100);
  Progress->setValue(0);
  bClose = new QPushButton(QStringLiteral("Close"), Panel1);
  bClose->setObjectName(QStringLiteral("bClose"));
  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(6, 6, 6, 6);
  top->addWidget(bFix);
  top->addWidget(Progress, 1);
  top->addWidget(bClose);

  list = new QTreeWidget(this);
  list->setObjectName(QStringLiteral("list"));
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("Operation"), QStringLiteral("Status")});
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setColumnWidth(0, 164);
  list->setColumnWidth(1, 216);
  list->header()->setStretchLastSection(true);  // the columns fill the width

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(list, 1);

  dialogs_.message = [](QWidget* owner, const QString& text) {
    QMessageBox::information(owner, owner->windowTitle(), text);
  };
  dialogs_.confirm = [](QWidget* owner, const QString& text) {
    return QMessageBox::question(owner, owner->windowTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  dialogs_.saveFileName = [](QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.*")});
    dialog.selectFile(QStringLiteral("errorlog.txt"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };
  dialogs_.exception = [](QWidget* owner, const QString& text) {
    QMessageBox::critical(owner, owner->windowTitle(), text);
  };

  run_.SetChangedHandler([this] {
    ShowRun();
    QCoreApplication::processEvents();
  });
  ShowRun();
  FitToSteps();

  connect(bFix, &QPushButton::clicked, this, [this] { bFixClick(bFix); });
  connect(bClose, &QPushButton::clicked, this, &QWidget::close);
  autoStart_ = velm::AutoStartRequested(arguments);
  // Started to repair, the checker has not done so until a run came to its end.
  exitCode_ = autoStart_ ? velm::kCheckStopped : velm::kCheckReady;
  // A zero timer fires once the event loop has nothing else to do: the first idle.
  QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::ApplicationEvents1Idle() {
  if (firstIdle_) return;
  firstIdle_ = true;
  if (autoStart_) bFixClick(nullptr);
}

// The steps' names and statuses shown whole, with room for the row a repair
// inserts; never smaller than the window's design size.
void TfrmMain::FitToSteps() {
  const QFontMetrics fm = list->fontMetrics();
  int operation = 0;
  for (const QString& caption :
       {QStringLiteral("Recreating missing tables"), QStringLiteral("Recreating damaged tables")})
    operation = qMax(operation, fm.horizontalAdvance(caption));
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    operation = qMax(operation, fm.horizontalAdvance(list->topLevelItem(i)->text(0)));
  operation += list->iconSize().width() + 3 * fm.averageCharWidth() + 16;
  // The longest status a step shows: a table being salvaged or re-created.
  const int status =
      fm.horizontalAdvance(QStringLiteral("recreating FAVORITES_LOGIN.ADT... ")) + 3 * fm.averageCharWidth();
  list->setColumnWidth(0, qMax(164, operation));
  list->setColumnWidth(1, qMax(216, status));
  const int rows = list->topLevelItemCount() + 1;
  const int rowHeight = qMax(list->sizeHintForRow(0), fm.height() + 4);
  const int height = Panel1->sizeHint().height() + list->header()->sizeHint().height() + rows * rowHeight + 8;
  const int width = list->columnWidth(0) + list->columnWidth(1) + 4;
  resize(qMax(403, qMax(width, Panel1->sizeHint().width())), qMax(237, height));
}

void TfrmMain::StopAsked() {
  // A run sees the stop at its next safe point and ends through bFixClick.
  if (run_.Running()) return;
  Quit();
}

void TfrmMain::Quit() {
  quitting_ = true;
  QCoreApplication::exit(exitCode_);
}

void TfrmMain::bFixClick(QObject*) {
  // The window processes messages during a run; a second press meanwhile is refused.
  if (run_.Running() || quitting_) return;
  try {
    run_.Run();
  } catch (const velm::RunStopped&) {
    // Stopped from outside: what the run half made is gone; no questions.
    ShowRun();
    exitCode_ = velm::kCheckStopped;
    Quit();
    return;
  } catch (const std::exception& e) {
    ShowRun();
    exitCode_ = velm::kCheckStopped;
    QApplication::beep();
    dialogs_.exception(this, QString::fromUtf8(e.what()));
    if (closeRequested_) {
      closeRequested_ = false;
      QTimer::singleShot(0, this, &QWidget::close);
    }
    return;
  }
  EndOfRun();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (run_.Running()) {
    closeRequested_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TfrmMain::EndOfRun() {
  ShowRun();
  exitCode_ = run_.ExitCode();
  if (closeRequested_) {
    // The user closed the window during the run: no questions, just close.
    closeRequested_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  QApplication::beep();
  if (!run_.AnyError()) {
    dialogs_.message(this, run_.EndText());
    return;
  }
  // A stop asked for at a question ends the program: nothing more is asked.
  if (!dialogs_.confirm(this, run_.EndText()) || quitting_) return;
  const QString fileName = dialogs_.saveFileName(this);
  if (fileName.isEmpty() || quitting_) return;
  QString error;
  if (!run_.SaveErrorLog(fileName, &error)) dialogs_.message(this, error);
}

void TfrmMain::ShowRun() {
  const auto& nodes = run_.Nodes();
  while (list->topLevelItemCount() > static_cast<int>(nodes.size()))
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  while (list->topLevelItemCount() < static_cast<int>(nodes.size()))
    list->addTopLevelItem(new QTreeWidgetItem);
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->text(0) != nodes[i].operation) item->setText(0, nodes[i].operation);
    if (item->text(1) != nodes[i].status) item->setText(1, nodes[i].status);
    if (item->data(0, Qt::UserRole).toInt() != nodes[i].image) {
      item->setData(0, Qt::UserRole, nodes[i].image);
      item->setIcon(0, ilProcess_[nodes[i].image]);
    }
  }
  if (run_.Running()) list->setCurrentItem(list->topLevelItem(run_.CurrentNode()));
  Progress->setValue(run_.Progress());
}

}  // namespace velm::checker

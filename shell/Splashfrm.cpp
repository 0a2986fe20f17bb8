/*
 * Draws the splash window and its progress bar, with a title picture that another thread may have
 * drawn ahead. PrepareSplashTitle and the window's constructor meet in one shared PreparedTitle,
 * guarded by its mutex: the first leaves a picture there, the second takes it, waits for it or
 * draws its own. After that the window only moves its bar forward through StepBy, PaintProgress
 * and Complete.
 */
#include "shell/Splashfrm.h"

#include "components/WindowPlacement.h"
#include "shell/Protocolvqu.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>

#include <condition_variable>
#include <mutex>
#include <optional>

TfrmSplash* frmSplash = nullptr;

namespace velm::shell {

QImage SplashTitlePicture() {
  QImage picture(308, 92, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("Verdana"), 30, QFont::Bold);
  p.setFont(font);
  p.setPen(QColor(0x33, 0xCC, 0xFF));
  // The rectangle ends 20 pixels early, so the name is centred in the upper 72 of the 92 rows and
  // the tagline, starting at row 52, fits below it.
  p.drawText(picture.rect().adjusted(0, 0, 0, -20), Qt::AlignCenter, QStringLiteral("Velmorant"));
  p.setPen(Qt::black);
  p.setFont(QFont(QStringLiteral("Verdana"), 9));
  p.drawText(picture.rect().adjusted(0, 52, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("research browser for business"));
  return picture;
}

namespace {

// The picture drawn ahead: not asked for, being drawn, or ready.
struct PreparedTitle {
  std::mutex lock;
  std::condition_variable drawn;
  bool drawing = false;
  std::optional<QImage> picture;
};

// A local static is built once, on first use, even when two threads arrive together.
PreparedTitle& Prepared() {
  static PreparedTitle prepared;
  return prepared;
}

QImage TakeTitlePicture() {
  PreparedTitle& p = Prepared();
  std::unique_lock<std::mutex> hold(p.lock);
  // Waits only while a drawing is under way. If none was asked for, the test passes at once and
  // the picture is drawn here.
  p.drawn.wait(hold, [&] { return !p.drawing; });
  if (!p.picture) return SplashTitlePicture();
  QImage picture = std::move(*p.picture);
  // Moving out of the optional leaves it engaged, so it must be reset, or the next caller would
  // take an emptied image.
  p.picture.reset();
  return picture;
}

}  // namespace

void PrepareSplashTitle() {
  PreparedTitle& p = Prepared();
  {
    const std::lock_guard<std::mutex> hold(p.lock);
    if (p.drawing || p.picture) return;
    // Claimed under the lock, so a second caller returns early; the drawing itself runs unlocked.
    p.drawing = true;
  }
  QImage picture = SplashTitlePicture();
  {
    const std::lock_guard<std::mutex> hold(p.lock);
    p.picture = std::move(picture);
    p.drawing = false;
  }
  // Sent after the flag is cleared, so a waiting splash wakes to find the picture ready.
  p.drawn.notify_all();
}

}  // namespace velm::shell

TfrmSplash::TfrmSplash(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setFixedSize(399, 153);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* frame = new QFrame(this);
  frame->setGeometry(rect());
  frame->setFrameShape(QFrame::Box);

  auto* title = new QLabel(this);
  title->setPixmap(QPixmap::fromImage(velm::shell::TakeTitlePicture()));
  title->setGeometry(12, 12, 308, 92);

  auto* mark = new QLabel(this);
  QPixmap solo;
  solo.loadFromData(velm::PageResource(QStringLiteral("PGIMG_VELM_SOLO")));
  mark->setPixmap(solo);
  mark->setGeometry(316 + 17, 16, 60, 36);

  Progress = new QProgressBar(this);
  Progress->setGeometry(8, 116, 377, 14);
  Progress->setRange(0, 100);
  // A new QProgressBar stands one below its minimum, at -1; this makes the first StepBy count from
  // 0.
  Progress->setValue(0);
  Progress->setTextVisible(true);
  Progress->setFormat(QStringLiteral("%p%"));
  Progress->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid black; background: white; text-align: center; }"
      "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #FFCC33, stop:1 black); }"));

  auto* maker = new QLabel(QStringLiteral("Quillmarsh"), this);
  maker->setGeometry(8, 133, 250, 16);
  auto* patents = new QLabel(QStringLiteral("Patents Pending"), this);
  QFont small = patents->font();
  small.setPointSize(7);
  patents->setFont(small);
  patents->setGeometry(300, 135, 90, 14);
  patents->setAlignment(Qt::AlignRight);

  velm::CentreOver(this, nullptr);
}

// QProgressBar ignores a value outside its range, so the sum is capped: 95 plus 10 gives 100,
// where 105 would leave the bar at 95.
void TfrmSplash::StepBy(int step) { Progress->setValue(std::min(100, Progress->value() + step)); }

void TfrmSplash::PaintProgress() {
  constexpr int kFrameMs = 16;
  // The timer is invalid until the first paint, so the first call always draws.
  if (lastPaint_.isValid() && lastPaint_.elapsed() < kFrameMs) return;
  Progress->repaint();
  lastPaint_.start();
}

void TfrmSplash::Complete() {
  // Modules that are not part of this program do not step the bar: the end
  // of the start fills it.
  Progress->setValue(100);
  // Paints the whole window directly, past the frame limit of PaintProgress, so the full bar is
  // not skipped.
  repaint();
}

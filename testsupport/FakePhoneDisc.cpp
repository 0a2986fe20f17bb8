// A stand-in for the telephone-directory program, with the windows the
// driver looks for: a main window "PhoneDisc", a start-up dialog with an
// "&OK" button shown a moment after the start, and once confirmed an index
// panel with three switch buttons and the current index's page of edit boxes.
// Every event is written, one line each, to the file named by
// FAKE_PHONEDISC_LOG: "started", "ok", "index <n>", "text <n> <text>".
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

void Log(const QString& line) {
  QFile file(qEnvironmentVariable("FAKE_PHONEDISC_LOG"));
  if (file.fileName().isEmpty() || !file.open(QIODevice::Append | QIODevice::Text)) return;
  file.write(line.toUtf8() + '\n');
}

class Directory : public QWidget {
 public:
  Directory() {
    setWindowTitle(QStringLiteral("PhoneDisc"));
    resize(420, 260);
    auto* column = new QVBoxLayout(this);
    index_ = new QWidget(this);
    index_->setAccessibleName(QStringLiteral("Index"));
    indexColumn_ = new QVBoxLayout(index_);
    const char* switches[] = {"Switch to the &Name Index", "Switch to the Phone &Number Index",
                              "Switch to the &ZIP Code Index"};
    for (int i = 0; i < 3; ++i) {
      auto* button = new QPushButton(QString::fromLatin1(switches[i]), index_);
      indexColumn_->addWidget(button);
      connect(button, &QPushButton::clicked, this, [this, i] { ShowIndex(i + 1); });
    }
    column->addWidget(index_);
    index_->hide();
  }

  void Confirmed() {
    Log(QStringLiteral("ok"));
    index_->show();
    ShowIndex(1);
  }

 private:
  // Each index brings a page of its own, made anew as the program does.
  void ShowIndex(int index) {
    delete page_;
    page_ = new QWidget(index_);
    page_->setAccessibleName(QStringLiteral("Page %1").arg(index));
    auto* boxes = new QVBoxLayout(page_);
    const int count = index == 1 ? 2 : 1;  // the name index: city, then name
    for (int i = 0; i < count; ++i) {
      auto* edit = new QLineEdit(page_);
      boxes->addWidget(edit);
      const bool reported = i == count - 1 || index != 1;
      connect(edit, &QLineEdit::textChanged, this, [index, i, reported](const QString& text) {
        Log(QStringLiteral("text %1%2 %3").arg(index).arg(reported ? QString() : QStringLiteral(".%1").arg(i), text));
      });
    }
    indexColumn_->addWidget(page_);
    page_->show();
    Log(QStringLiteral("index %1").arg(index));
  }

  QWidget* index_;
  QVBoxLayout* indexColumn_;
  QWidget* page_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Directory directory;
  directory.show();
  Log(QStringLiteral("started"));
  QDialog welcome(&directory);
  welcome.setWindowTitle(QStringLiteral("Welcome to PhoneDisc"));
  auto* column = new QVBoxLayout(&welcome);
  auto* ok = new QPushButton(QStringLiteral("&OK"), &welcome);
  column->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &welcome, [&] {
    welcome.accept();
    directory.Confirmed();
  });
  QTimer::singleShot(300, &welcome, [&] { welcome.show(); });
  return app.exec();
}

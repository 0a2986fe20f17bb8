#pragma once
// Watches the program's windows as they show: where each stands once placed
// (its frame as it last moved, resized or hid while it showed), so that a
// test can check that none opened partly off the screen.
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

namespace velm::test {

class ShownWindows : public QObject {
 public:
  struct Shown {
    QString className;
    QRect frame;
  };
  ShownWindows();  // watches from now on, until destroyed
  ~ShownWindows() override;

  const QList<Shown>& All() const { return shown_; }
  QStringList ClassNames() const;
  // The windows that stood partly outside the available area of their screen.
  QStringList OffScreen() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<Shown> shown_;
  QHash<QObject*, int> open_;  // a window showing now, and its row in shown_
};

}  // namespace velm::test

#pragma once
// Common ground of the shell's small dialogs: modal results as numbers (1 ok,
// 2 cancel or closed, 6 yes, 7 no, 10 yes to all), a dialog border with only
// the system menu, and placement centred on the owner, inside the screen.
#include "components/WindowPlacement.h"

#include <QDialog>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

namespace velm {

inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrYesToAll = 10;

class ShellDialog : public QDialog {
 public:
  explicit ShellDialog(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  // Closing the window (close button, Escape) answers "cancel".
  void reject() override { done(mrCancel); }

 protected:
  // A button that ends the dialog with a fixed result.
  QPushButton* ResultButton(const QString& caption, int result) {
    auto* button = new QPushButton(caption, this);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
  }
  void showEvent(QShowEvent* event) override {
    // The designed size is a least size: the text decides (wrapped lines included).
    QSize size = this->size().expandedTo(minimumSizeHint());
    if (QLayout* lay = layout(); lay && lay->hasHeightForWidth())
      size.setHeight(std::max(size.height(), lay->totalHeightForWidth(size.width())));
    if (size != this->size()) resize(size);
    if (QWidget* owner = parentWidget()) velm::CentreOver(this, owner);
    QDialog::showEvent(event);
  }
};

}  // namespace velm

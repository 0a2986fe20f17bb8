#pragma once
// "Spiders settings": confirms or changes the settings that steer a spider
// run just before it starts (depth, pages loaded at once, which e-mail
// addresses of a page are taken, HTML or text only) and can switch itself
// off for later runs. Made per use by the data module's spider question.
#include <QDialog>
#include <QSpinBox>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class TKestrovaSettings;

namespace velm::research {

// A spin edit whose text, when it is not a number, gives its minimum; a
// number outside the range gives the nearest bound.
class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  using QSpinBox::QSpinBox;
  // A number beyond the range may be typed; it is brought into it when the
  // text is taken.
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

class TfrmSettingsSpiders : public QDialog {
  Q_OBJECT
 public:
  TfrmSettingsSpiders(TKestrovaSettings& settings, QWidget* owner);

  TSpinEdit* speSearchDepth = nullptr;
  TSpinEdit* speParallelThreads = nullptr;
  QButtonGroup* rgEmailPosition = nullptr;  // ids 0 "First", 1 "Last", 2 "All"
  QButtonGroup* rgScanOnlyText = nullptr;   // ids 0 HTML, 1 text only
  QCheckBox* chbSpidersDialog = nullptr;
  QPushButton *bOk = nullptr, *bCancel = nullptr;

  // Whether any input changed since the dialog was made.
  bool Changed() const { return changed_; }

  void FormCreate();
  void rgEmailPositionClick();  // every input's change
  void bOkClick();

 private:
  TKestrovaSettings& settings_;
  bool changed_ = false;
};

// Shows the dialog modally over `owner`: true for "Ok" (the changed values
// are then in the settings fields); *changed tells whether any input changed.
bool ShowSpiderSettings(TKestrovaSettings& settings, QWidget* owner, bool* changed);

}  // namespace velm::research

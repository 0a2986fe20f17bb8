#pragma once
// "Settings": the program's preferences on eleven pages picked from a tree,
// and the protocols and file types the desktop opens with Velmorant. The
// controls are made from the table of SettingsDialogModel, which holds their
// values; Apply copies them into the settings fields (through the setters
// where the main window follows at once) and registers the checked classes.
// Saving is the caller's (the settings action saves after every opening).
#include "prefs/SettingsDialogModel.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TKestrovaSettings;

namespace velm::prefs {

// The commands the dialog's own buttons run at once, without Apply; a
// missing one leaves its button disabled.
struct SettingsActions {
  QAction* aSettingsTollbarReset = nullptr;  // "Reset toolbars"
  QAction* aToolsCookiesDelete = nullptr;
  QAction* aToolsHistoryDelete = nullptr;
  QAction* aToolsCacheDelete = nullptr;
  QAction* aToolsCacheClearAll = nullptr;
  std::function<void(int context)> help;  // the application's help system
};

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 203;

  TfrmSettings(TKestrovaSettings& settings, AssociationRegistry& registry, SettingsActions actions,
               QWidget* owner = nullptr);
  ~TfrmSettings() override;  // FormDestroy: the page shown goes to settings_page

  // The control made for a row of the table (check box, group box, list,
  // number field, text field, colour list); null for an unknown name.
  QWidget* Control(const QString& name) const { return controls_.value(name); }
  // The radio buttons of a radio group or of the loose buttons.
  QButtonGroup* Buttons(const QString& name) const { return groups_.value(name); }
  SettingsDialogModel& Model() { return model_; }
  bool NeedsRestart() const { return model_.NeedsRestart(); }

  QTreeWidget* tree = nullptr;
  QStackedWidget* notebook = nullptr;
  QTreeWidget* listProtocols = nullptr;
  QTreeWidget* listFileTypes = nullptr;
  QPushButton* Button1 = nullptr;  // Reset toolbars
  QPushButton* Button2 = nullptr;  // Help
  QPushButton* Button3 = nullptr;  // Clear cookies
  QPushButton* Button4 = nullptr;  // Clear history
  QPushButton* Button5 = nullptr;  // Clear cache
  QPushButton* Button6 = nullptr;  // Clear all
  QPushButton* bApply = nullptr;
  QPushButton* bClose = nullptr;

  void bApplyClick();
  void treeChange();
  void Button2Click();

 private:
  void BuildPages();
  QWidget* MakeControl(const SettingsControl& c);
  QWidget* MakeAssociationList(bool protocols);
  void FormCreate();
  void ShowControlValue(const SettingsControl& c);
  void FillAssociationLists();
  // Every change event of every editable control ends here: the new value
  // goes to the model and Apply is enabled.
  void ControlChanged(const QString& name, const QVariant& value);
  void AssociationEdited(QTreeWidgetItem* item, bool protocols);

  TKestrovaSettings& settings_;
  SettingsDialogModel model_;
  SettingsActions actions_;
  QMap<QString, QWidget*> controls_;
  QMap<QString, QButtonGroup*> groups_;
  bool filling_ = false;
};

// The settings action's dialog: made over the main window, shown modally,
// freed when it closes; afterwards the notice when an applied change waits
// for the next start.
void ShowSettingsDialog(QWidget* owner);

}  // namespace velm::prefs

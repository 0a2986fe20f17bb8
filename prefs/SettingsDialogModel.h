#pragma once
// The "Settings" dialog without its widgets: the tree of page entries, the
// table of controls with the field each one shows and how it maps, the
// association lists, and the dialog's state from opening to closing (the
// values the controls hold, the Apply button, the page shown). The dialog
// TfrmSettings builds its widgets from this table and hands every change
// back here.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <vector>

class TKestrovaSettings;

namespace velm::prefs {

// ---- Pages -------------------------------------------------------------------

inline constexpr int kSettingsPageCount = 11;

struct SettingsTreeEntry {
  const char* caption;
  int page;  // the entry's text data: the notebook page it shows
  int picture;  // its command picture
};

// The tree's entries in tree order.
const std::array<SettingsTreeEntry, kSettingsPageCount>& SettingsTreeEntries();
// The page the dialog opens on: settings_page when it names a page, else 0.
int SettingsOpeningPage(int settingsPage);
// The first entry (in tree order) showing the page; -1 when none does.
int SettingsTreeRowOfPage(int page);
// The page an entry's text data asks for: the whole number it holds, 0 when
// it is not one; a negative page shows nothing.
int SettingsPageOfEntryData(const QString& data);

// ---- Controls ----------------------------------------------------------------

enum class ControlKind {
  Check,         // check box: 0 or 1
  RadioGroup,    // radio group: item index, -1 none
  RadioButtons,  // loose radio buttons: the index of the chosen one, -1 none
  List,          // drop-down list: item index, -1 none
  Number,        // number field with a range
  Text,          // free text
  Colour,        // colour value, red in the lowest byte
};

enum class ControlMapping {
  Plain,         // the value as it is (a radio group clips it to its items)
  Inverted,      // check box showing the opposite of a bool
  Mod,           // the value mod `modulus`, keeping its sign
  ItemOneWhenTrue,  // bool shown as item 1 (true) or 0; Apply: index above 0
  BePrompt,      // 0, 1, 2 by button; Apply: 0 first, 2 third, else 1
  Escaped,       // text with CR, LF, TAB shown as "\r", "\n", "\t"
};

struct SettingsControl {
  const char* name;
  int page;
  ControlKind kind;
  const char* caption;  // check box caption, group title or label
  const char* after = nullptr;  // a label after a number field
  QStringList items{};  // items of lists, radio groups and radio buttons
  int columns = 1;      // radio groups
  int lo = 0, hi = 0;   // number fields
  ControlMapping mapping = ControlMapping::Plain;
  int modulus = 0;
  bool TKestrovaSettings::* boolField = nullptr;
  int TKestrovaSettings::* intField = nullptr;
  QString TKestrovaSettings::* textField = nullptr;
  // Apply goes through these when given (they update the main window at once).
  void (TKestrovaSettings::*boolSetter)(bool) = nullptr;
  void (TKestrovaSettings::*intSetter)(int) = nullptr;
  // A change takes effect only when the program starts again.
  bool nextStart = false;
  // Why the control is disabled here (a feature the platform lacks); empty
  // when it is enabled. Such a control shows the feature off and Apply
  // leaves its field as it was.
  const char* missing = nullptr;
};

// Every editable control, page by page in the order they stand.
const std::vector<SettingsControl>& SettingsControls();
const SettingsControl* FindSettingsControl(const QString& name);

// The remainder that keeps the sign of the value (as the setters compute it).
int ModKeepSign(int value, int modulus);
// A value brought into lo..hi.
int ClampNumber(int value, int lo, int hi);
// Typed text of a number field: a whole number brought into the range; text
// that is not one reads as the minimum.
int NumberFromText(const QString& text, int lo, int hi);

// What a control shows for the fields, and what Apply stores from it.
QVariant ControlValue(const TKestrovaSettings& s, const SettingsControl& c);
void StoreControlValue(TKestrovaSettings& s, const SettingsControl& c, const QVariant& value);

// ---- Association lists -------------------------------------------------------

struct AssociationRow {
  const char* name;
  const char* id;
  const char* example;  // the protocol rows' preview line; empty for file types
};

const std::array<AssociationRow, 3>& ProtocolRows();
const std::array<AssociationRow, 7>& FileTypeRows();

// The check cell: "True" checked, "False" unchecked by the user, "" not
// registered when the dialog opened (the user cannot set it again).
inline const QString kCellTrue = QStringLiteral("True");
inline const QString kCellFalse = QStringLiteral("False");

// The registration the lists read and write; the program's one calls the
// shell's registration functions.
class AssociationRegistry {
 public:
  virtual ~AssociationRegistry() = default;
  virtual bool IsProtocolRegistered(const QString& id) = 0;
  virtual bool IsFileTypeRegistered(const QString& id) = 0;
  // False when a step failed.
  virtual bool RegisterProtocol(const QString& id, bool doRegister) = 0;
  virtual bool RegisterFileType(const QString& id, bool doRegister) = 0;
};
AssociationRegistry& ShellAssociationRegistry();

// ---- The dialog's state ------------------------------------------------------

class SettingsDialogModel {
 public:
  SettingsDialogModel(TKestrovaSettings& settings, AssociationRegistry& registry);

  // Opening: the page from settings_page, every control from its field, the
  // lists from the registration; Apply disabled.
  void Fill();

  int Page() const { return page_; }
  void SetPage(int page);
  // The tree entry to select for the page shown.
  int TreeRow() const { return SettingsTreeRowOfPage(page_); }

  QVariant Value(const QString& control) const;
  // A change of a control: stores its new value and enables Apply.
  void SetValue(const QString& control, const QVariant& value);

  QString ProtocolCell(int row) const { return protocolCells_.at(row); }
  QString FileTypeCell(int row) const { return fileTypeCells_.at(row); }
  void SetProtocolChecked(int row, bool checked);
  void SetFileTypeChecked(int row, bool checked);

  bool ApplyEnabled() const { return applyEnabled_; }
  // The change events of filling end here: Apply off again.
  void DisableApply() { applyEnabled_ = false; }

  // Apply: every control into its field, then the association lists. Gives
  // the class ids whose registration failed.
  QStringList Apply();
  // Whether an Apply changed a value that acts only from the next start.
  bool NeedsRestart() const { return needsRestart_; }

  // Closing: the page shown goes to settings_page.
  void Close();

 private:
  TKestrovaSettings& settings_;
  AssociationRegistry& registry_;
  int page_ = 0;
  std::vector<QVariant> values_;  // by index of SettingsControls()
  std::array<QString, 3> protocolCells_;
  std::array<QString, 7> fileTypeCells_;
  bool applyEnabled_ = false;
  bool needsRestart_ = false;
};

// The notice after the dialog when an applied change waits for the next start.
extern const char* const kRestartNotice;
// The message when a registration step failed; ids joined by ", ".
QString RegistrationFailureMessage(const QStringList& ids);

}  // namespace velm::prefs

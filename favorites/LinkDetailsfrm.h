#pragma once
// "Link properties": name, address, automatic log-in with the page to load
// after it, sticky title, rating, quick key, icon and page colour (General);
// new page, graphics, pop-ups, automatic refresh, multimedia and the security
// options (Page settings); access mode, owner and last visit (Multi-user).
// The values and their storing are FavoriteDetails'; this is the window.
//
// ShowLinkDetails / RunLinkDetails open it for one favourite and store what
// the user confirms; a folder goes to the folder dialog instead.
#include "favorites/FavoriteDetails.h"

#include <QColor>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TdmIcon;
class TdmKestrova;

namespace velm::favorites {

// The questions the details dialogs ask (tests answer them).
struct FavoriteDetailsUi {
  std::function<int(QDialog& dialog)> exec;
  std::function<void(QWidget* parent, const QString& text)> message;
  std::function<QColor(QWidget* parent, const QColor& initial)> askColor;
};
FavoriteDetailsUi& DetailsUi();

// The swatch of the colour menus: the sixteen named colours and "Custom".
// A chosen colour goes to `chosen`; "Custom" asks for one (a cancelled
// question changes nothing).
QMenu* MakeColorMenu(QWidget* parent, const std::function<void(int colorRef)>& chosen);

class TfrmLinkDetailsSecurity : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLinkDetailsSecurity(QWidget* owner);
  void SetStates(const std::array<int, kSecurityOptions>& states);
  std::array<int, kSecurityOptions> States() const;
  std::array<QCheckBox*, kSecurityOptions> boxes{};
  QPushButton *bOk, *bCancel;

 private:
  std::array<int, kSecurityOptions> states_{};  // kept for the disabled boxes
};

class TfrmLinkDetails : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLinkDetails(QWidget* owner);

  // Fills the controls; `mayChange` false shows the read-only view.
  void Fill(const LinkDetails& d, bool mayChange);
  // The values as the controls hold them.
  LinkDetails Details() const;
  void SetIcon(const QImage& icon);
  QImage Icon() const { return icon_; }
  bool IconEdited() const { return iconEdited_; }
  void SetChosenColor(int colorRef);
  int ChosenColor() const { return color_; }

  // Handlers.
  void chbLoginClick();
  void chbUseDestinationClick();
  void BitBtn1Click();
  void bSecurityClick();
  void EditIconClick();
  void link_colorClick(const QPoint& global);

  // Quick keys of the current user; OK refuses a key taken by another item.
  QuickKeyAccess QuickKeys;

  QLabel* pNotOwner;
  QTabWidget* pc;
  QWidget *tsGeneral, *tsPageSettings, *tsMultiUser;
  QLineEdit *eTitle, *eUrl, *eDestination, *eQK;
  QCheckBox *chbLogin, *chbUseDestination, *chbNewpage;
  QPushButton* bLoginWizard;
  QToolButton* bStickyLabel;
  QComboBox *cbRating, *cbGraphics, *cbPopups, *cbAutorefresh, *cbMultimedia;
  QLabel* ico;
  QPushButton* bEditIcon;
  QToolButton* link_color;
  QMenu* pmFavoritesColor;
  QPushButton* bSecurity;
  QGroupBox* rgPrivate;
  QRadioButton *rbPublic, *rbPrivate;
  QLineEdit *eOwner, *eLastVisitor, *eLastVisitTime;
  QPushButton *bHelp, *BitBtn1, *bCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateLoginControls();
  LinkDetails loaded_;
  bool mayChange_ = true;
  bool filling_ = false;
  int color_ = kNoColor;
  std::array<int, kSecurityOptions> security_{};
  QImage icon_;
  bool iconEdited_ = false;
};

// Where the details dialogs work.
struct DetailsContext {
  TdmKestrova* dm = nullptr;
  FavoritesStore* store = nullptr;
  TdmIcon* icons = nullptr;
  QWidget* owner = nullptr;
};
// The current user's quick keys of a data module, read without moving the
// Quick Keys window's row.
QuickKeyAccess QuickKeysOf(TdmKestrova* dm);
// After a dialog bound `boundKey`: the data module's quick keys read it.
void RefreshQuickKeys(TdmKestrova* dm, const QString& boundKey);

enum class DetailsResult { None, Cancelled, Stored, NotStored };
// The link dialog of row `dbid`. From the favourites tree the access mode and
// an edited icon are stored too; from the Quick Keys window they are shown only.
// None: no such link (a folder, a missing row), nothing shown.
DetailsResult RunLinkDetails(const DetailsContext& context, int dbid, bool fromTree);
// TdmKestrova::ShowLinkDetails: the link dialog of a favourite bound to a
// quick key, in the running program; then the sheet shows the selected
// favourite's attributes again.
void ShowLinkDetails(int dbid);

}  // namespace velm::favorites

#pragma once
// What the link properties and folder details dialogs show and store,
// without widgets: the values of a favourites row as the dialogs hold them
// (three-state options, list positions, the log-in page and the page after
// it), the owner gate, the colour swatch, and the writes of a confirmed
// dialog, a folder's settings over its whole subtree included.
//
//   FavoriteDetailsStore details(conn, store);
//   LinkDetails d = LinkDetailsOfRow(details.Row(dbid), details.StartUrl(dbid));
//   … the dialog edits d …
//   details.StoreLink(d, {.privacy = true});
#include "favorites/FavoritesStore.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TAdsConnection;
class TAdsQuery;
class TAdsTable;

namespace velm::favorites {

inline constexpr const char* kMsgNotOwner = "   Only the owner or administrator can modify this link!   ";
inline constexpr const char* kMsgChooseDestination = "Please choose page which should be loaded after login";
inline constexpr const char* kMsgQuickKeyUsed = "Quick Key has already been used, please choose another";
inline constexpr int kQuickKeyMaxLength = 10;
// The swatch: a frame in this border colour, filled with the page colour, or
// with the "none" colour (Windows colour values 0x00BBGGRR).
inline constexpr int kSwatchBorder = 0x123456;
inline constexpr int kSwatchNone = 0x93EE95;
inline constexpr int kNoColor = -1;

// Only the owner of a favourite or an administrator may change it.
bool MayChange(int ownerId, const FavoriteUser& user);

// Three-state options: 0 the field is empty (the program's default), 1 false, 2 true.
int TriStateOf(const QVariant& value);
QVariant ValueOfTriState(int state);

// The seven security options in the order of their dialog. A box of an
// inverted option (named positively over a NO_ field) shows the opposite of
// its field; grey always stands for an empty field. An option the page
// engine lacks (ActiveX, Java) shows what pages do, whatever its field holds:
// a clear box, disabled, with the reason as its hint; the field is kept.
struct SecurityOption {
  const char* box;
  const char* caption;
  const char* field;
  bool inverted;
  int downloadOption;  // the page's download option (web::DLCTL_…) it sets
};
// Why the option is disabled here; null when it is in use.
const char* MissingSecurityOption(const SecurityOption& option);
inline constexpr int kSecurityOptions = 7;
const std::array<SecurityOption, kSecurityOptions>& SecurityOptions();
// Box state of a three-state value: 0 grey, 1 clear, 2 checked (Qt's order).
int BoxOfSecurity(const SecurityOption& option, int state);
int SecurityOfBox(const SecurityOption& option, int box);

struct ListEntry {
  const char* caption;
  int value;
};
// The dialogs' lists, in their order; a list without values stores the position.
const std::vector<ListEntry>& RatingList();
const std::vector<ListEntry>& AutorefreshList();
const QStringList& GraphicsList();
const QStringList& PopupsList();
const QStringList& MultimediaList();
// The position of the entry holding `value`, -1 when none does.
int PositionOfValue(const std::vector<ListEntry>& list, int value);

// Access mode "Public" (0) or "Private" (1) of a stored PRIVATE, and the
// PRIVATE to store for a mode: a protected link left on "Public" stays protected.
int AccessModeOfPrivacy(int privacy);
int PrivacyOfAccessMode(int mode, int storedPrivacy);

// The link dialog's values. `url` and `destination` are the texts of "URL"
// and "Load page after login:": with automatic log-in on, "URL" holds the
// log-in page (START_URL) and the destination the page after it (URL).
struct LinkDetails {
  int dbid = 0;
  QString guid;
  int ownerId = 0;
  QString title, url, destination;
  bool login = false;
  bool useDestination = false;
  bool sticky = false;
  int rating = 0;            // stored RATING
  int color = kNoColor;      // chosen colour, kNoColor: none (the field is left alone)
  bool newPage = false;
  int graphics = 0;          // three-state
  int popups = 0;            // position 0..3
  int autoRefresh = 0;       // position in AutorefreshList, -1 none (stored as 0)
  int multimedia = 0;        // position 0..4
  std::array<int, kSecurityOptions> security{};  // three-state, in SecurityOptions' order
  int privacy = 0;           // PRIVATE as loaded
  int accessMode = 0;        // 0 "Public", 1 "Private"
  QString ownerName, lastVisitorName;
  QDateTime lastVisit;
  QString quickKey;
};

// Fills the dialog's values from a favourites row and its log-in page.
LinkDetails LinkDetailsOfRow(const QVariantMap& row, const QString& startUrl);
// "Automatic login" changes state: a page after log-in swaps places with "URL".
void SetLogin(LinkDetails& d, bool on);
// Why OK may not close the dialog yet (empty when it may).
QString CheckLinkDetails(const LinkDetails& d);

// The values a confirmed dialog writes: favourites fields by name, and the
// log-in page of the favorites_login row.
struct LinkWrite {
  QVariantMap fields;
  QString startUrl;
};
LinkWrite LinkWriteOfDetails(const LinkDetails& d, bool withPrivacy);

// The folder dialog's values.
struct FolderDetails {
  int dbid = 0;
  QString guid;
  int ownerId = 0;
  QString title;
  int color = kNoColor;
  int graphics = 0;
  int popups = 0;
  int multimedia = 0;
  QString quickKey;
};
FolderDetails FolderDetailsOfRow(const QVariantMap& row);

// The swatch of a page colour (kNoColor: none).
QImage ColorSwatch(int colorRef);

// After a refused write: what another user changed, by the captions of the
// dialog's controls, and that a second OK stores the dialog's values over it.
inline constexpr const char* kMsgChangedBy =
    "This favourite was changed by another user after you opened it; nothing was saved.";
inline constexpr const char* kMsgChangedFields = "Changed meanwhile: %1.";
inline constexpr const char* kMsgStoreAgain =
    "Press OK again to save your values over these changes, or Cancel to keep them.";
inline constexpr const char* kMsgNotSaved = "Nothing was saved: %1";
inline constexpr const char* kMsgDeletedMeanwhile =
    "This favourite was deleted by another user after you opened it; nothing was saved.";
// The caption of a favourites column in the link dialog (`folder` false) or
// the folder dialog; the column itself when the dialog has none for it.
QString DetailsCaption(const QString& column, bool folder);
// The message of a refusal: the captions of the changed columns in the
// dialog's order, a text column with what it holds `now`.
QString ChangedMeanwhileMessage(const QStringList& columns, const QVariantMap& now, bool folder);
// The columns a confirmed folder dialog writes to the folder's own row.
QVariantMap FolderWriteFields(const FolderDetails& d);

// A quick key that another favourite took meanwhile: nothing was written.
class EQuickKeyTaken : public std::runtime_error {
 public:
  explicit EQuickKeyTaken(const QString& key);
  const char* ClassName() const { return "EQuickKeyTaken"; }
};

// The current user's quick keys as the dialogs use them.
struct QuickKeyAccess {
  // The user's key bound to a GUID, empty when none.
  std::function<QString(const QString& guid)> OfGuid;
  // Whether the key is free for the GUID: unknown, or already bound to it.
  // (A confirmed dialog binds it with what it stores: FavoriteDetailsStore.)
  std::function<bool(const QString& guid, const QString& key)> Available;
};

class FavoriteDetailsStore {
 public:
  FavoriteDetailsStore(TAdsConnection* connection, FavoritesStore* store);
  ~FavoriteDetailsStore();
  FavoriteDetailsStore(const FavoriteDetailsStore&) = delete;
  FavoriteDetailsStore& operator=(const FavoriteDetailsStore&) = delete;

  // A row's fields by name, empty when it is missing.
  QVariantMap Row(int dbid);
  // START_URL of the link's log-in row, empty when it has none.
  QString StartUrl(int dbid);
  // The row's GUID; a row without one gets it now.
  QString EnsureGuid(int dbid);
  QString UserName(int userId);

  struct LinkOptions {
    bool fields = true;      // the link's own values (false: the user may not change them)
    bool privacy = true;     // the access mode
    bool storeIcon = false;  // `icon` becomes the link's own
    QImage icon;
    // The row as the dialog read it: a row changed since is refused
    // (EFavoriteChanged) and nothing is written.
    const FavoriteRowRead* read = nullptr;
  };
  // Writes a confirmed link dialog: the favourites row, its log-in row, its
  // icon and the user's quick key (`d.quickKey`, bound to the link's GUID),
  // all or nothing. Each table is taken for writing before the first write
  // (another program's lock past the busy time-out throws EADSDatabaseError
  // naming the table) and nothing is kept unless every write went through.
  // Refusals, with nothing written: EFavoriteChanged (the row changed since
  // `read`, or is gone), EQuickKeyTaken. False when the link's own values
  // were not written (the user may not change them). A commit that fails
  // after others (disk full) leaves the favourites row, committed last, as it
  // was; its error names the tables that kept the change.
  bool StoreLink(const LinkDetails& d, const LinkOptions& options);
  // Writes a confirmed folder dialog: the folder's row (with `read`, refused
  // as a link's is when it changed since), and with `subtree` every row below
  // the folder, at any depth, that the user may change takes its page settings
  // (and its colour when one is chosen); rows of other users stay as they are;
  // and the user's quick key (`d.quickKey`). All or nothing, as a link's:
  // a failure leaves the folder, the rows below and the keys as they were.
  // With `fields` false only the quick key is written. Returns the number of
  // rows below that changed.
  int StoreFolder(const FolderDetails& d, bool subtree, const FavoriteRowRead* read = nullptr, bool fields = true);
  // The folder's rows at every depth below it (DBIDs), folders included.
  std::vector<int> Subtree(int folder);

 private:
  TAdsTable& Table(std::unique_ptr<TAdsTable>& slot, const QString& name);
  TAdsQuery& Query(const QString& sql);
  void PostFields(TAdsTable& links, const QVariantMap& fields, const FavoriteRowRead* read);
  // The user's quick keys when binding `key` to `guid` writes them; null when it is bound already.
  TAdsTable* KeysToWrite(const QString& guid, const QString& key);
  // Binds the user's key in the user's quick keys, taken for writing by the
  // caller; throws EQuickKeyTaken when another favourite has it.
  void PostQuickKey(TAdsTable& keys, const QString& guid, const QString& key, const QString& url);
  // The folder's rows (and the rows below) in one transaction.
  int WriteFolderRows(const FolderDetails& d, bool subtree, const FavoriteRowRead* read);

  TAdsConnection* conn_;
  FavoritesStore* store_;
  std::unique_ptr<TAdsTable> links_, logins_, icons_, keys_;
  std::unique_ptr<TAdsQuery> q_;
};

}  // namespace velm::favorites

#pragma once
// One folder of favourites as the exchange files carry it: items with their
// children, a link's log-in data, its own icon and its page settings. The
// file codecs turn text into these items and back without touching the
// tables; FavoritesFileRows reads them from the tables and writes them in.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velm::favorites {

// The page settings of a favourite, in the order the files write them.
enum class SettingType { Small, Int, Bool };
struct FavoriteSetting {
  const char* element;  // element name in the files
  const char* field;    // field of favorites
  SettingType type;
  bool inHtml;          // the bookmark file carries it too
};
inline constexpr int kFavoriteSettingCount = 16;
inline constexpr std::array<FavoriteSetting, kFavoriteSettingCount> kFavoriteSettings = {{
    {"RG", "RATING", SettingType::Small, true},
    {"CR", "COLOR", SettingType::Int, true},
    {"AR", "AUTO_REFRESH", SettingType::Int, true},
    {"GR", "GRAPHICS", SettingType::Bool, true},
    {"PS", "POPUPS", SettingType::Small, true},
    {"NP", "NEWPAGE", SettingType::Bool, true},
    {"MM", "MULTIMEDIA", SettingType::Small, true},
    {"NS", "NO_SCRIPTS", SettingType::Bool, true},
    {"NJ", "NO_JAVA", SettingType::Bool, true},
    {"NX", "NO_RUNACTIVEXCTLS", SettingType::Bool, true},
    {"NXD", "NO_DLACTIVEXCTLS", SettingType::Bool, true},
    {"NC", "NO_CACHE", SettingType::Bool, true},
    {"SL", "SILENT", SettingType::Bool, true},
    {"SED", "SCRIPT_ERROR_DIALOG", SettingType::Bool, true},
    {"PR", "PRIVATE", SettingType::Small, false},
    {"ST", "STICKY_TITLE", SettingType::Bool, false},
}};
inline constexpr int kPrivateSetting = 14;

// Values of kFavoriteSettings by position, Bool settings as 0 and 1; empty is null.
using FavoriteSettings = std::array<std::optional<int>, kFavoriteSettingCount>;

// "True"/"False" for Bool, decimal otherwise; empty for null.
QString SettingText(const FavoriteSetting& setting, const std::optional<int>& value);
// The text rules of the files: empty gives null; a number for Small and Int;
// any non-empty prefix of "True" or "False", in any case, for Bool. False
// when the text does not convert (`value` untouched then).
bool ParseSetting(const FavoriteSetting& setting, const QString& text, std::optional<int>* value);
// The settings elements run together ("<RG>3</RG><GR>True</GR>"), those of
// the bookmark file only when `htmlOnly`.
QString SettingsLine(const FavoriteSettings& settings, bool htmlOnly);

struct FavoriteFileDetail {
  QString elementNum, label, value;
  bool checked = false;
};
struct FavoriteFileElement {
  QString type, tag, elementNum, name, value;
  bool checked = false;
  std::vector<FavoriteFileDetail> details;
};
struct FavoriteFileForm {
  QString formNum;
  std::vector<FavoriteFileElement> elements;
};
// A link's log-in data (favorites_login and its learned forms), as text.
struct FavoriteFileLogin {
  QString method, startUrl, formIndex;
  QString login, login2, password;
  QString loginName, login2Name, passwordName;
  QString submitType, submitName, submitValue;
  std::vector<FavoriteFileForm> forms;
  bool hasRow = true;  // the favorites_login row exists
};

// The marker a file carries in place of log-in values that were not saved.
inline constexpr const char* kSmartValue = "#smart#";

// Files nesting folders deeper are refused whole: every reader and writer of
// the items walks them one stack frame per level.
inline constexpr int kMaxFavoriteDepth = 100;

// Why a file was refused although it could be read.
enum class FavoritesFileFault {
  None,
  TooDeep,      // folders nested deeper than kMaxFavoriteDepth
  NoStructure,  // no bookmark list in it at all
  EndedEarly,   // a list, comment or tag still open at the end
};
inline constexpr const char* kMsgFavoritesTooDeep = "The file %1 nests folders deeper than %2 levels; nothing was loaded.";
inline constexpr const char* kMsgNoBookmarkStructure = "The file %1 holds no bookmark lists; nothing was loaded.";
inline constexpr const char* kMsgFileEndedEarly = "The file %1 ended early (a list is not closed); nothing was loaded.";
// The message of a fault for the file named `fileName`; empty for None.
QString FavoritesFileFaultText(FavoritesFileFault fault, const QString& fileName);

struct FavoriteFileItem {
  QString title;
  bool folder = false;
  QString guid;
  QVariant order;  // invalid: none
  QString url;
  std::shared_ptr<FavoriteFileLogin> login;  // null: no log-in data
  std::optional<QByteArray> icon;  // the stored icon's bytes (fav_ico)
  FavoriteSettings settings;
  std::optional<QDateTime> created;  // a bookmark file's ADD_DATE
  std::vector<FavoriteFileItem> children;
};

// All items of a tree, children included.
int CountFavoriteItems(const std::vector<FavoriteFileItem>& items);
int CountFavoriteLinks(const std::vector<FavoriteFileItem>& items);

// Upper-case hexadecimal digits of `bytes`, and back: pairs that are no
// hexadecimal number give 0, an odd last digit is dropped, at most `limit`
// bytes are taken (negative: no limit).
QString HexOfBytes(const QByteArray& bytes);
QByteArray BytesOfHex(QStringView hex, qsizetype limit = -1);

// Whether bytes look like an image the icon store can show (by signature).
bool LooksLikeIcon(const QByteArray& bytes);

// Escapes a ciphered value: the XML entities, and control characters as
// numeric references, so that the value reads back whole.
QString EscapeCipheredText(const QString& text);
// Decodes character references and the named entities of HTML's common set;
// an unknown or unfinished one stays as it is, unless `strict`, where it
// makes the result empty and `*ok` false.
QString DecodeEntities(QStringView text, bool strict = false, bool* ok = nullptr);

}  // namespace velm::favorites

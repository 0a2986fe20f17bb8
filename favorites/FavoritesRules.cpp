/*
 * Decides, from plain values, what the favourites panel and menus offer and show: the commands for
 * a selected node, where a drop lands, and the captions, patterns and colours derived from stored
 * numbers. No function here touches the store or a widget. The caller passes in image, own code,
 * coordinates or text and acts on the result. For a drag, DropPositionAt gives the raw position,
 * EffectiveDropPosition corrects it over links, and DropKeepsTreeSound rules out cycles. The menu
 * tables are static, so references to them stay valid.
 */
#include "favorites/FavoritesRules.h"

#include "favorites/FavoritesModel.h"

namespace velm::favorites {

SelectionActions ActionsForSelection(int image, int ownCode, bool admin) {
  SelectionActions a;
  const bool mine = admin || ownCode != 0;
  const bool root = image == kImageRoot;
  a.privacyEnabled = mine;
  a.makePrivateVisible = ownCode == 1;
  a.deleteEnabled = mine;
  // The root has no owner code, so it is let in by its image: image 1 with own code 0 and no admin
  // still enables this command, while rename and privacy stay off.
  a.deleteFolderEnabled = mine || root;
  a.deleteFolderVisible = image < kImagePage;
  a.renameEnabled = mine;
  a.saveEnabled = image <= kImageFolderOpen;
  return a;
}

bool MayRenameInPlace(int ownCode, bool admin) { return admin || ownCode != 0; }

int DropPositionAt(int y, int top, int bottom, bool link) {
  if (!link) return dpInto;
  // With top 10 and bottom 40 the limits are 30 and 20: y 31 is below, 19 above, and 20 to 30
  // into.
  if (y > (2 * bottom + top) / 3) return dpBelow;
  if (y < (2 * top + bottom) / 3) return dpAbove;
  return dpInto;
}

int EffectiveDropPosition(int position, bool overLink) {
  return overLink && position == dpInto ? dpBelow : position;
}

bool DropKeepsTreeSound(const FavoriteNode* moved, const FavoriteNode* target) {
  // The walk starts at the target itself, so dropping a node on itself is refused too; a null
  // target passes.
  for (const FavoriteNode* n = target; n; n = n->Parent)
    if (n == moved) return false;
  return true;
}

QString DeletePromptName(const QString& caption) {
  return caption.size() > 20 ? caption.left(18) + QStringLiteral("...") : caption;
}

QStringList RankCaptions() {
  return {QStringLiteral("1 - excellent"), QStringLiteral("2 - good"), QStringLiteral("3 - fair"),
          QStringLiteral("4 - poor"), QStringLiteral("5 - bad")};
}

// Index 0 gives 5 and index 4 gives 1; -1, no selection, gives 0.
int RatingOfRank(int index) { return index >= 0 && index < 5 ? 5 - index : 0; }

QString ContainsPattern(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (QChar c : text) {
    // The escape sign is escaped as well, or a backslash in the text would swallow the next
    // character: 5%_a becomes %5\%\_a%.
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

const std::vector<MenuValue>& ColorEntries() {
  static const std::vector<MenuValue> entries = {
      {"Black", 0},           {"White", 16777215}, {"Light-gray", 13421772}, {"Gray", 10066329},
      {"Red", 255},           {"Maroon", 153},     {"Yellow", 65535},        {"Dark-yellow", 39321},
      {"Lime", 65280},        {"Green", 39168},    {"Aqua", 16776960},       {"Teal", 10066176},
      {"Blue", 16711680},     {"Navy", 10027008},  {"Fuchsia", 16711935},    {"Purple", 10027161},
      {"Custom", -1}};
  return entries;
}

const std::vector<MenuValue>& RatingEntries() {
  static const std::vector<MenuValue> entries = {{"excellent", 5}, {"good", 4}, {"fair", 3}, {"poor", 2}, {"bad", 1}};
  return entries;
}

QString RatingMenuCaption(int rating) {
  return rating == 0 ? QStringLiteral("Rating - not rated") : QStringLiteral("Rating - ") + QString::number(rating);
}

QString AutorefreshMenuCaption(int seconds) {
  return seconds != 0 ? QStringLiteral("Autorefresh every %1 sec").arg(seconds) : QStringLiteral("No Autorefresh");
}

unsigned ColorRefToRgb(int colorRef) {
  // Red, 255, becomes 0xFF0000. Custom, -1, would come out as 0xFFFFFF like White, so it has to be
  // told apart before converting.
  const unsigned c = unsigned(colorRef);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int RgbToColorRef(unsigned rgb) { return int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)); }

const QStringList& StatusPanelHints() {
  static const QStringList hints = {
      QStringLiteral("Login link status"), QStringLiteral("Link color"),   QStringLiteral("Link security"),
      QStringLiteral("Autorefresh"),       QStringLiteral("Graphics mode"), QStringLiteral("Popups mode"),
      QStringLiteral("Link rating"),       QStringLiteral("Last visit time")};
  return hints;
}

int StatusPanelAt(int x, const std::vector<int>& widths) {
  int right = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // Widths 50 and 30 put x 49 in panel 0, 50 in panel 1 and 80 in none.
    right += widths[i];
    if (x < right) return int(i);
  }
  return -1;
}

}  // namespace velm::favorites

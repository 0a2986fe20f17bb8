/*
 * Turns criteria rows into the tagged text of a DATA column and back: SaveCriteriaData writes one
 * item per call for the caller to join, and ParseCriteriaData splits the joined text again.
 */
#include "research/KeensightCriteriaData.h"

#include "store/Xmlu.h"

namespace velm::research {

namespace {

// Text that is not a whole number reads as 0, so an item without a minimum gets 0 for it.
int Number(const QString& text) {
  bool ok = false;
  const int n = XmlUnescape(text).trimmed().toInt(&ok);
  return ok ? n : 0;
}

}  // namespace

QString SaveCriteriaData(int id, const QString& word, int minText, int minUnique) {
  if (minText <= 0 && minUnique < 1) return {};
  // The keyword text is escaped here and unescaped in ParseCriteriaData, so a "<" in it cannot end
  // the element early.
  QString item = QStringLiteral("<I><ID>") + QString::number(id) + QStringLiteral("</ID><W>") + XmlEscape(word) +
                 QStringLiteral("</W>");
  if (minText > 0) item += QStringLiteral("<T>") + QString::number(minText) + QStringLiteral("</T>");
  if (minUnique > 0) item += QStringLiteral("<U>") + QString::number(minUnique) + QStringLiteral("</U>");
  return item + QStringLiteral("</I>");
}

std::vector<KeensightCriteriaItem> ParseCriteriaData(const QString& data) {
  std::vector<KeensightCriteriaItem> items;
  for (const QString& item : XmlElements(data, QStringLiteral("I"))) {
    KeensightCriteriaItem i;
    i.id = Number(XmlGetElement(item, QStringLiteral("ID")));
    if (i.id < 0) continue;
    i.word = XmlUnescape(XmlGetElement(item, QStringLiteral("W")));
    i.minText = Number(XmlGetElement(item, QStringLiteral("T")));
    i.minUnique = Number(XmlGetElement(item, QStringLiteral("U")));
    items.push_back(i);
  }
  return items;
}

}  // namespace velm::research

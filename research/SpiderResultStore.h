#pragma once
// The stored form of the spider's result tabs: one `search_folder` row per
// tab and user, in tab order, its rows as
// "<I><V>value</V><U>url</U><L>page</L><T>kind</T></I>" items.
#include "research/SpiderHarvest.h"

#include <QList>
#include <QString>

#include <functional>

class TdmKestrova;

namespace velm::research {

inline constexpr int kResultLabelLength = 100;

struct ResultTab {
  QString label;
  QList<ResultRow> rows;
};

QString EncodeResultItems(const QList<ResultRow>& rows);
// Items up to the first empty one; a kind that is no number reads as 0,
// kinds are clamped to 0..2.
QList<ResultRow> DecodeResultItems(const QString& data);

// Replaces the user's stored tabs by `tabs` in one transaction of the table:
// when anything fails the stored tabs stay as they were and the error is
// thrown on. `beforeRow`, when given, runs before each tab's row is written.
void SaveResultTabs(TdmKestrova& dm, int userId, const QList<ResultTab>& tabs,
                    const std::function<void(int tab)>& beforeRow = {});
// The user's stored tabs in the order they were saved. Throws when the table
// cannot be read.
QList<ResultTab> LoadResultTabs(TdmKestrova& dm, int userId);

}  // namespace velm::research

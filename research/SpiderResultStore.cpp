/*
 * Keeps a user's result tabs in the search_folder table, one row per tab with the tab's result
 * rows packed into one text field. Saving and loading both go through the data module's scratch
 * table: it is closed, pointed at the user's rows by a filter, opened, used and closed again, on
 * the error paths too. Nothing else may use that table in between, the beforeRow callback
 * included.
 */
#include "research/SpiderResultStore.h"

#include "checker/TableAccess.h"
#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"
#include "store/Xmlu.h"

namespace velm::research {

namespace {

// Points the scratch table at the user's rows of search_folder and opens it.
TAdsTable& OpenTabsTable(TdmKestrova& dm, int userId, const QString& index) {
  TAdsTable* t = dm.tblTemporary;
  CloseEncryptedTable(t);
  t->SetIndexName(QString());
  t->SetTableName(QStringLiteral("search_folder"));
  t->SetFilter(QStringLiteral("USER_ID=") + QString::number(userId));
  t->SetFiltered(true);
  t->SetIndexName(index);
  OpenEncryptedTable(t);
  return *t;
}

}  // namespace

QString EncodeResultItems(const QList<ResultRow>& rows) {
  QString data;
  for (const ResultRow& row : rows) {
    data += QLatin1String("<I><V>") + XmlEscape(row.value) + QLatin1String("</V><U>") + XmlEscape(row.url) +
            QLatin1String("</U><L>") + XmlEscape(row.page) + QLatin1String("</L><T>") + QString::number(row.kind) +
            QLatin1String("</T></I>");
  }
  return data;
}

QList<ResultRow> DecodeResultItems(const QString& data) {
  QList<ResultRow> rows;
  velm::XmlElementScanner items(data, u"I");
  velm::XmlElementScanner::Match item;
  while (items.Next(&item)) {
    if (item.inner.isEmpty()) break;
    const QString inner = item.inner.toString();
    ResultRow row;
    row.value = XmlUnescape(XmlGetElement(inner, QStringLiteral("V")));
    row.url = XmlUnescape(XmlGetElement(inner, QStringLiteral("U")));
    row.page = XmlUnescape(XmlGetElement(inner, QStringLiteral("L")));
    bool ok = false;
    const int kind = XmlUnescape(XmlGetElement(inner, QStringLiteral("T"))).trimmed().toInt(&ok);
    row.kind = ok ? qBound(0, kind, 2) : 0;
    rows << row;
  }
  return rows;
}

void SaveResultTabs(TdmKestrova& dm, int userId, const QList<ResultTab>& tabs,
                    const std::function<void(int tab)>& beforeRow) {
  TAdsTable& t = OpenTabsTable(dm, userId, QString());
  try {
    t.StartTransaction();
    // The loop has no Next: it relies on Delete leaving the cursor on the following row. The
    // filter confines it to this user's rows.
    t.First();
    while (!t.Eof()) t.Delete();
    for (int i = 0; i < tabs.size(); ++i) {
      // Called inside the transaction, so an error thrown here also brings the old tabs back.
      if (beforeRow) beforeRow(i);
      t.Append();
      t.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(userId);
      t.FieldByName(QStringLiteral("LABEL"))->SetAsString(tabs[i].label.left(kResultLabelLength));
      t.FieldByName(QStringLiteral("DATA"))->SetAsString(EncodeResultItems(tabs[i].rows));
      t.Post();
    }
    t.Commit();
  } catch (...) {
    try {
      // The half-written row is given up before the transaction it belongs to is rolled back.
      if (t.Active()) t.Cancel();
      if (t.InTransaction()) t.Rollback();
      CloseEncryptedTable(&t);
    } catch (...) {  // the first failure is the one to report
    }
    throw;
  }
  CloseEncryptedTable(&t);
}

QList<ResultTab> LoadResultTabs(TdmKestrova& dm, int userId) {
  QList<ResultTab> tabs;
  // Reading needs an order, so it names the DBID index; saving deletes all the user's rows first
  // and opens without one.
  TAdsTable& t = OpenTabsTable(dm, userId, QStringLiteral("DBID"));
  try {
    for (t.First(); !t.Eof(); t.Next())
      tabs << ResultTab{t.FieldByName(QStringLiteral("LABEL"))->AsString(),
                        DecodeResultItems(t.FieldByName(QStringLiteral("DATA"))->AsString())};
  } catch (...) {
    CloseEncryptedTable(&t);
    throw;
  }
  CloseEncryptedTable(&t);
  return tabs;
}

}  // namespace velm::research

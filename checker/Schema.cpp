/*
 * Holds the table and index definitions as text lines and turns them into field and index records.
 * A table is known by its position in the first list, and the lines of the second list carry that
 * position as their leading number, so the two lists must be changed together. A table line passes
 * through the parser into fields, and the field list is then built from those with the numeric
 * type codes replaced by names. Index lines are picked out by table number. The parsers keep no
 * state and report no errors: malformed parts turn into zeros or empty strings, or are skipped.
 */
#include "checker/Schema.h"

// The lines are kept as text exactly as the tables and indexes are defined;
// everything else (field lists, index definitions) is read out of them.

const QStringList& TableSchema() {
  // A line is the file name, then NAME=code/size entries, each closed by a semicolon. The position
  // counts from 0 and is the table's number; the number behind each line only helps the reader. A
  // new table belongs at the end: put in before DOMAIN.ADT, it would become number 2 and receive
  // the indexes meant for DOMAIN.ADT, and every later table would shift as well.
  static const QStringList lines = {
      QStringLiteral("Admin.adt;ADMIN_PASSWORD=1/32;HISTORY_DOMAIN_DEPTH=3/0;SESSION_TIMEOUT=10/0;SESSION_ALLOW_UNEXPIRED=5/0;"),  // 0
      QStringLiteral("AUDIT.ADT;DBID=14/0;USER_ID=3/0;PATH=1/250;ACCESS_TIME=11/0;ACCESSES=3/0;TIME_SPEND=6/0;MD5=1/32;"),  // 1
      QStringLiteral("DOMAIN.ADT;DBID=14/0;DOMAIN=1/100;ICO=15/1;"),  // 2
      QStringLiteral("EMAILS_EXCLUDE.ADT;DBID=14/0;USER_ID=3/0;DATA=16/1;"),  // 3
      QStringLiteral("ETAR.ADT;DBID=14/0;USER_ID=3/0;LABEL=1/30;DELIM_START=16/1;DELIM_END=16/1;NAME_ORDER=2/0;"),  // 4
      QStringLiteral("EVENT.ADT;DBID=14/0;USER_ID=3/0;EVENT_ID=3/0;EVENT_TIME=11/0;EVENT_TEXT=16/1;"),  // 5
      QStringLiteral("FAVORITES.ADT;DBID=14/0;PARENTID=3/0;TITLE=1/100;URL=1/255;USERID=3/0;CREATION_TIME=11/0;PRIVATE=2/0;IS_FOLDER=5/0;SPECIALTY=3/0;TYPE_ID=2/0;LAST_USERID=3/0;LAST_VISIT_TIME=11/0;RATING=2/0;RESOURCE_URL=1/255;LOGIN=5/0;COLOR=3/0;ORDER=3/0;AUTO_REFRESH=3/0;GRAPHICS=5/0;POPUPS=2/0;NEWPAGE=5/0;GUID=1/10;MULTIMEDIA=2/0;NO_SCRIPTS=5/0;NO_JAVA=5/0;NO_RUNACTIVEXCTLS=5/0;NO_DLACTIVEXCTLS=5/0;NO_CACHE=5/0;SILENT=5/0;SCRIPT_ERROR_DIALOG=5/0;STICKY_TITLE=5/0;"),  // 6
      QStringLiteral("FAVORITES_LOGIN.ADT;LINK_ID=3/0;METHOD=2/0;START_URL=1/255;ACTION=1/255;DATA=16/1;FORM_INDEX=3/0;LOGIN=1/30;LOGIN2=1/30;PASSWORD=1/30;LOGIN_NAME=1/30;LOGIN2_NAME=1/30;PASSWORD_NAME=1/30;SUBMIT_TYPE=2/0;SUBMIT_NAME=1/30;SUBMIT_VALUE=1/30;"),  // 7
      QStringLiteral("FAVORITES_TYPE.ADT;DBID=14/0;LABEL=1/100;ICON=15/1;"),  // 8
      QStringLiteral("FAV_ICO.ADT;FAV_ID=3/0;ICO=15/1;"),  // 9
      QStringLiteral("HISTORY.ADT;DBID=14/0;USER_ID=3/0;URL=1/200;LAST_VISITED=11/0;VISITED=3/0;TIME_SPEND=3/0;"),  // 10
      QStringLiteral("KS_CRITERIA.ADT;DBID=14/0;TREE_ID=3/0;LABEL=1/50;DATA=16/1;"),  // 11
      QStringLiteral("KS_KEYWORDS.ADT;TREE_ID=3/0;DBID=14/0;PARENT_ID=3/0;ORDER_ID=3/0;ALIAS_ROOT=3/0;IS_ALIAS=5/0;CATONLY=5/0;TEXT=1/40;CASE_SENSITIVE=5/0;PROXIMITY=3/0;"),  // 12
      QStringLiteral("KS_TREE_KEYWORDS.ADT;DBID=14/0;USER_ID=3/0;LABEL=1/100;PARENT_ID=3/0;IS_FOLDER=5/0;"),  // 13
      QStringLiteral("linkExclude.adt;USER_ID=3/0;BASE_DOMAIN=1/40;EXCLUDE_DOMAIN=1/200;"),  // 14
      QStringLiteral("link_detail.ADT;DBID=14/0;ELEMENT_ID=3/0;VALUE=1/64;LABEL=1/64;CHECKED=5/0;ELEMENT_NUM=3/0;"),  // 15
      QStringLiteral("link_element.ADT;DBID=14/0;FORM_ID=3/0;TYPE=1/80;TAG=1/32;VALUE=16/1;NAME=1/80;ELEMENT_NUM=3/0;CHECKED=5/0;"),  // 16
      QStringLiteral("link_form.ADT;DBID=14/0;PAGE_ID=3/0;METHOD=1/32;ACTION=1/127;FORM_NUM=3/0;SUBMIT=5/0;LINK_ID=3/0;"),  // 17
      QStringLiteral("link_page.adt;DBID=14/0;URL=1/255;LINK_ID=3/0;"),  // 18
      QStringLiteral("POPUPS.ADT;DBID=14/0;USER_ID=3/0;MODE=2/0;TEXT=1/100;"),  // 19
      QStringLiteral("QK.ADT;USER_ID=3/0;ID=1/20;GUID=1/10;URL=16/1;DBID=14/0;PARENT_ID=3/0;IS_FOLDER=5/0;"),  // 20
      QStringLiteral("SCHEDULE.ADT;USER_ID=3/0;DBID=14/0;PARENT_ID=3/0;IS_GROUP=5/0;DESCRIPTION=1/100;DATE_START=9/0;DATE_END=9/0;TIME_START=10/0;TIME_END=10/0;DATETIME_LAST=11/0;URL=1/200;REPEAT=5/0;REPEAT_ON=3/0;INTERVAL=3/0;INTERVAL_UNIT=2/0;ENABLED=5/0;CHECKSUM=3/0;FOLLOWED=5/0;DATETIME_NEXT=11/0;VISITED=5/0;MISSED=5/0;"),  // 21
      QStringLiteral("SEARCH_FOLDER.ADT;DBID=14/0;USER_ID=3/0;LABEL=1/100;DATA=16/1;"),  // 22
      QStringLiteral("Ju_panel.adt;DBID=14/0;NAME=1/30;HTML=16/1;"),  // 23
      QStringLiteral("JU_PANEL_ITEM.ADT;DBID=14/0;PANEL_ID=3/0;SUBJ=1/100;CONTENT=16/1;UPDATED_ID=3/0;DELETED=5/0;"),  // 24
      QStringLiteral("TRACKING.ADT;DBID=14/0;URL=1/250;USER_ID=3/0;ACCESS_TIME=11/0;REFERRER=16/1;"),  // 25
      QStringLiteral("users.ADT;USERID=14/0;USERNAME=1/20;PASSWORD=1/32;ADMIN=5/0;EMAIL=1/30;FIRST=1/20;LAST=1/30;TITLE=1/40;ADVANCED_AUDIT=5/0;SESSION=1/10;SESSION_LASTACCESS=11/0;"),  // 26
      QStringLiteral("USER_POLICY.ADT;USER_ID=3/0;DAY=1/168;"),  // 27
      QStringLiteral("XRAY.ADT;DBID=14/0;USER_ID=3/0;SUBDOMAIN=1/50;"),  // 28
      QStringLiteral("ADS.ADT;DBID=14/0;USER_ID=3/0;MODE=3/0;TEXT=1/100;"),  // 29
      QStringLiteral("login_values.adt;DBID=14/0;USER_ID=3/0;LINK_ID=3/0;NAME=1/80;VALUE=16/1;"),  // 30
  };
  // The list is built on the first call and lives until the program ends, so the reference stays
  // valid for callers that keep it.
  return lines;
}

// The order of the lines matters only within one table, where it becomes the order of the indexes
// returned for it. Tables 0, 3, 18 and 25 have no line here and so get an empty index list.
const QStringList& IndexSchema() {
  // Before the equals sign stands the table number, after it come the tag, the expression and the
  // condition, parted by bars. The values after the third bar are not read by the parser below.
  // Tag and expression can differ: 2=DOMAIN and 12=TEXT index the lower-case form of their field,
  // so an expression can't be derived from its tag.
  static const QStringList lines = {
      QStringLiteral("1=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("1=DBID|DBID||1|0|0|0"),
      QStringLiteral("1=MD5|MD5||1|0|0|0"),
      QStringLiteral("2=DBID|DBID||1|0|0|0"),
      QStringLiteral("2=DOMAIN|LOWER(DOMAIN)||1|0|0|0"),
      QStringLiteral("4=DBID|DBID||1|0|0|0"),
      QStringLiteral("4=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("4=LABEL|LABEL||1|0|0|0"),
      QStringLiteral("5=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("5=EVENT_TIME|EVENT_TIME||1|0|0|0"),
      QStringLiteral("5=EVENT_ID|EVENT_ID||1|0|0|0"),
      QStringLiteral("6=PARENTID|PARENTID||1|0|0|0"),
      QStringLiteral("6=USERID|USERID||1|0|0|0"),
      QStringLiteral("6=SPECIALTY|SPECIALTY||1|0|0|0"),
      QStringLiteral("6=DBID|DBID||1|0|0|0"),
      QStringLiteral("6=ORDER|ORDER||1|0|0|0"),
      QStringLiteral("6=GUID|GUID||1|0|0|0"),
      QStringLiteral("6=PRIVATE|PRIVATE||1|0|0|0"),
      QStringLiteral("7=LINK_ID|LINK_ID||1|0|0|0"),
      QStringLiteral("8=DBID|DBID||1|0|0|0"),
      QStringLiteral("9=FAV_ID|FAV_ID||1|0|0|0"),
      QStringLiteral("10=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("10=LAST_VISITED|LAST_VISITED||1|0|0|0"),
      QStringLiteral("10=VISITED|VISITED||1|0|0|0"),
      QStringLiteral("10=TIME_SPEND|TIME_SPEND||1|0|0|0"),
      QStringLiteral("10=DBID|DBID||1|0|0|0"),
      QStringLiteral("10=URL|URL||1|0|0|0"),
      QStringLiteral("11=DBID|DBID||1|0|0|0"),
      QStringLiteral("11=TREE_ID|TREE_ID||1|0|0|0"),
      QStringLiteral("11=LABEL|LABEL||1|0|0|0"),
      QStringLiteral("12=TREE_ID|TREE_ID||1|0|0|0"),
      QStringLiteral("12=DBID|DBID||1|0|0|0"),
      QStringLiteral("12=PARENT_ID|PARENT_ID||1|0|0|0"),
      QStringLiteral("12=ORDER_ID|ORDER_ID||1|0|0|0"),
      QStringLiteral("12=ALIAS_ROOT|ALIAS_ROOT||1|0|0|0"),
      QStringLiteral("12=TEXT|LOWER(TEXT)||1|0|0|0"),
      QStringLiteral("13=DBID|DBID||1|0|0|0"),
      QStringLiteral("13=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("13=PARENT_ID|PARENT_ID||1|0|0|0"),
      QStringLiteral("13=IS_FOLDER|IS_FOLDER||1|0|0|0"),
      QStringLiteral("14=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("14=BASE_DOMAIN|BASE_DOMAIN||1|0|0|0"),
      QStringLiteral("15=LABEL|LABEL||1|0|0|0"),
      QStringLiteral("15=CHECKED|CHECKED||1|0|0|0"),
      QStringLiteral("15=ELEMENT_ID|ELEMENT_ID||1|0|0|0"),
      QStringLiteral("15=VALUE|VALUE||1|0|0|0"),
      QStringLiteral("15=ELEMENT_NUM|ELEMENT_NUM||1|0|0|0"),
      QStringLiteral("16=FORM_ID|FORM_ID||1|0|0|0"),
      QStringLiteral("16=TYPE|TYPE||1|0|0|0"),
      QStringLiteral("16=ELEMENT_NUM|ELEMENT_NUM||1|0|0|0"),
      QStringLiteral("16=DBID|DBID||1|0|0|0"),
      QStringLiteral("17=PAGE_ID|PAGE_ID||1|0|0|0"),
      QStringLiteral("17=FORM_NUM|FORM_NUM||1|0|0|0"),
      QStringLiteral("17=DBID|DBID||1|0|0|0"),
      QStringLiteral("19=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("19=DBID|DBID||1|0|0|0"),
      QStringLiteral("20=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("20=ID|ID||1|0|0|0"),
      QStringLiteral("20=GUID|GUID||1|0|0|0"),
      QStringLiteral("20=PARENT_ID|PARENT_ID||1|0|0|0"),
      QStringLiteral("20=IS_FOLDER|IS_FOLDER||1|0|0|0"),
      QStringLiteral("20=DBID|DBID||1|0|0|0"),
      QStringLiteral("21=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("21=DBID|DBID||1|0|0|0"),
      QStringLiteral("21=PARENT_ID|PARENT_ID||1|0|0|0"),
      QStringLiteral("21=IS_GROUP|IS_GROUP||1|0|0|0"),
      QStringLiteral("21=REPEAT|REPEAT||1|0|0|0"),
      QStringLiteral("21=ENABLED|ENABLED||1|0|0|0"),
      QStringLiteral("21=DATETIME_NEXT|DATETIME_NEXT||1|0|0|0"),
      QStringLiteral("22=DBID|DBID||1|0|0|0"),
      QStringLiteral("22=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("23=DBID|DBID||1|0|0|0"),
      QStringLiteral("23=NAME|NAME||1|0|0|0"),
      QStringLiteral("24=DBID|DBID||1|0|0|0"),
      QStringLiteral("24=PANEL_ID|PANEL_ID||1|0|0|0"),
      QStringLiteral("26=USERID|USERID||1|0|0|0"),
      QStringLiteral("26=USERNAME|USERNAME||1|0|0|0"),
      QStringLiteral("26=ADMIN|ADMIN||1|0|0|0"),
      QStringLiteral("26=EMAIL|EMAIL||1|0|0|0"),
      QStringLiteral("26=PASSWORD|PASSWORD||1|0|0|0"),
      QStringLiteral("26=FIRST|FIRST||1|0|0|0"),
      QStringLiteral("26=TITLE|TITLE||1|0|0|0"),
      QStringLiteral("26=LAST|LAST||1|0|0|0"),
      QStringLiteral("26=SESSION|SESSION||1|0|0|0"),
      QStringLiteral("27=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("28=DBID|DBID||1|0|0|0"),
      QStringLiteral("28=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("28=SUBDOMAIN|SUBDOMAIN||1|0|0|0"),
      QStringLiteral("29=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("29=DBID|DBID||1|0|0|0"),
      QStringLiteral("30=USER_ID|USER_ID||1|0|0|0"),
      QStringLiteral("30=LINK_ID|LINK_ID||1|0|0|0"),
  };
  return lines;
}

// Each code used in the table lines above has a case here. A new code needs its own case first,
// because the field list leaves out a field whose type name is empty, without any message.
QString AdsTypeName(int code) {
  switch (code) {
    case 1: return QStringLiteral("Char");
    case 2: return QStringLiteral("ShortInt");
    case 3: return QStringLiteral("Integer");
    case 5: return QStringLiteral("Logical");
    case 6: return QStringLiteral("Double");
    case 9: return QStringLiteral("Date");
    case 10: return QStringLiteral("Time");
    case 11: return QStringLiteral("TimeStamp");
    case 14: return QStringLiteral("AutoInc");
    case 15: return QStringLiteral("Binary");
    case 16: return QStringLiteral("Memo");
    default: return QString();
  }
}

namespace velm {

namespace {
// Blank text, text that is no decimal number and a number too large for an int all give 0. As a
// type code, 0 has no name, so a field with an unreadable code is parsed but later dropped from
// the field list. A minus sign is accepted, so the result may be negative.
int DecimalOrZero(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}
}  // namespace

// The spelling and case of the name are kept as written. A line without a semicolon is taken as a
// bare file name and returned whole.
QString TableFileName(const QString& line) {
  const qsizetype semicolon = line.indexOf(u';');
  return semicolon < 0 ? line : line.left(semicolon);
}

// Fields come out in the order of the line, and a name given twice gives two fields. For example,
// PATH=1/250 becomes the name PATH with code 1 and size 250.
SchemaTable ParseTableLine(const QString& line) {
  SchemaTable table;
  table.fileName = TableFileName(line);
  const qsizetype semicolon = line.indexOf(u';');
  // Without this return, a position of -1 would make the split below start at the line's beginning
  // and take the file name for a field.
  if (semicolon < 0) return table;
  const QStringList pairs = line.mid(semicolon + 1).split(u';');
  for (const QString& pair : pairs) {
    const qsizetype eq = pair.indexOf(u'=');
    const QString name = eq < 0 ? pair : pair.left(eq);
    // The semicolon that closes a line leaves an empty last piece after the split; it is dropped
    // here, as is an entry with nothing before its equals sign.
    if (name.isEmpty()) continue;
    const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
    const qsizetype slash = value.indexOf(u'/');
    SchemaField field;
    field.name = name;
    // A value without a slash is all code and gets size 0. An entry without an equals sign has an
    // empty value, so its code and size are both 0.
    field.code = DecimalOrZero(slash < 0 ? value : value.left(slash));
    field.size = slash < 0 ? 0 : DecimalOrZero(value.mid(slash + 1));
    table.fields.push_back(field);
  }
  return table;
}

// Gives name,type,size; for each field with a known type, in line order. FAV_ICO.ADT, with
// FAV_ID=3/0 and ICO=15/1, yields FAV_ID,Integer,0;ICO,Binary,1; and a size of 0 is written out
// too.
QString TableFieldList(const QString& line) {
  QString list;
  // The loop reads a member of the temporary table directly, which keeps that temporary alive
  // until the loop ends. Reaching the fields through a function that returns a reference would not
  // give this guarantee in older language standards.
  for (const SchemaField& field : ParseTableLine(line).fields) {
    const QString type = AdsTypeName(field.code);
    if (type.isEmpty()) continue;
    list += field.name + u',' + type + u',' + QString::number(field.size) + u';';
  }
  return list;
}

// Searches the list passed in, not the built-in one, and returns the matches in its order; a
// number without lines gives an empty vector.
std::vector<SchemaIndex> TableIndexes(const QStringList& indexSchema, int tableNumber) {
  std::vector<SchemaIndex> indexes;
  const QString number = QString::number(tableNumber);
  for (const QString& line : indexSchema) {
    const qsizetype eq = line.indexOf(u'=');
    // The whole text before the equals sign is compared, so table 1 does not pick up the lines of
    // table 10. The comparison is of text, not value: a line starting with a space or a leading
    // zero would match no table.
    if (eq < 0 || line.left(eq) != number) continue;
    // Only the first equals sign parts the number from the rest, so an expression or condition may
    // contain one. A bar inside an expression would instead shift the parts after it.
    const QStringList parts = line.mid(eq + 1).split(u'|');
    SchemaIndex index;
    // Reading by value() gives an empty string for a part that is absent, so a short line still
    // yields an index. From 2=DOMAIN|LOWER(DOMAIN)||1|0|0|0 come the tag DOMAIN, the expression
    // LOWER(DOMAIN) and an empty condition.
    index.tag = parts.value(0);
    index.expression = parts.value(1);
    index.condition = parts.value(2);
    indexes.push_back(index);
  }
  return indexes;
}

}  // namespace velm

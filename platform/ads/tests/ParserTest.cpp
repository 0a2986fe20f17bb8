/*
 * Tests the two text parsers without opening a table: RewriteSql, which turns the program's SQL
 * into the engine's, and ParseFilter, which checks field names through a callback. Fixed cases pin
 * exact output, and random text checks that failures come as the expected exception.
 */
#include "platform/ads/AdsError.h"
#include "platform/ads/AdsSql.h"
#include <gtest/gtest.h>
#include <random>

using namespace velm::ads;

namespace {

// Stands in for a table's field list: matches in either case, hands back the stored spelling, and
// marks TEXT as 's' and the rest as 'n'.
bool KnownField(const QString& name, QString* stored, char* kind) {
  for (const char* f : {"USER_ID", "TEXT", "ORDER", "ENABLED"})
    if (name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) {
      *stored = QLatin1String(f);
      *kind = name.compare("TEXT", Qt::CaseInsensitive) == 0 ? 's' : 'n';
      return true;
    }
  return false;
}

TEST(SqlRewrite, LiteralsParametersAndTables) {
  const struct {
    const char* in;
    const char* sql;
    QStringList params;
    QStringList tables;
  } cases[] = {
      {"select * from users where a=true and b='true' and \"true\"=1", "select * from users where a=1 and b='true' and \"true\"=1", {}, {"users"}},
      {"select f.x from favorites f left outer join favorites f2 on (f2.p=f.d) where f.p=:id and (true=:a or f.u=:id)",
       "select f.x from favorites f left outer join favorites f2 on (f2.p=f.d) where f.p=?1 and (1=?2 or f.u=?1)",
       {"ID", "A"}, {"favorites"}},
      {"select k.a from ks_keywords k, ks_tree_keywords k2 where k.x=false", "select k.a from ks_keywords k, ks_tree_keywords k2 where k.x=0",
       {}, {"ks_keywords", "ks_tree_keywords"}},
      {"update schedule set visited=true where dbid in (select dbid from qk)",
       "update schedule set visited=1 where dbid in (select dbid from qk)", {}, {"schedule", "qk"}},
      {"delete from \"linkExclude\" where x='it''s :p true'", "delete from \"linkExclude\" where x='it''s :p true'", {},
       {"linkExclude"}},
  };
  for (const auto& c : cases) {
    // Parameters are numbered at first sight and reused: :id, :a, :id become ?1, ?2, ?1, with the
    // names ID and A.
    const RewrittenSql r = RewriteSql(c.in);
    EXPECT_EQ(r.sql, c.sql) << c.in;
    EXPECT_EQ(r.paramNames, c.params) << c.in;
    EXPECT_EQ(r.tables, c.tables) << c.in;
  }
  EXPECT_THROW(RewriteSql("select 'open"), EADSDatabaseError);
}

// Random text never crashes either parser: it parses or fails cleanly.
TEST(SqlRewrite, RandomTextFailsCleanly) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(42);
  const QString alphabet = "USER_ID TEXT ORDER and or NOT ( ) = <> < > ' \" ; : 0 7 true false select from -- /* */ x";
  const QStringList words = alphabet.split(' ');
  for (int i = 0; i < 3000; ++i) {
    QString s;
    const int n = int(rng() % 12);
    // About one word in three is joined to the next without a space, which also tests where tokens
    // end.
    for (int k = 0; k < n; ++k) s += words[int(rng() % words.size())] + ((rng() % 3) ? " " : "");
    try {
      ParseFilter(s, KnownField, "T");
    } catch (const EADSDatabaseError& e) {
      EXPECT_EQ(e.ACEErrorCode, kErrBadFilter) << s.toStdString();
    }
    try {
      RewriteSql(s);
    } catch (const EADSDatabaseError&) {
    }
  }
}

}  // namespace

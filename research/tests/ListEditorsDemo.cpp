// Shows the two list editors on a fresh data folder for a look by eye (not a
// test of CTest): run under a display with QT_QPA_PLATFORM=xcb; each editor
// stays up for VELM_DEMO_WAIT milliseconds (default 4000).
#include <gtest/gtest.h>

#include "pagetools/KestdmEmailExclusions.h"
#include "platform/ads/AdsTable.h"
#include "research/Emailtargetsfrm.h"
#include "research/Ksightkeywordsfrm.h"
#include "store/tests/DataModuleSupport.h"

#include <QTest>
#include <QTreeWidget>

namespace velm::test {
namespace {

class ListEditorsDemo : public DataModuleTest {};

TEST_F(ListEditorsDemo, ShowBoth) {
  AddUser("ann", "pw");
  login.attempts = {{"ann", "pw"}};
  Start();
  ConnectEmailTargetEvents(*dm);
  const int wait = qEnvironmentVariableIntValue("VELM_DEMO_WAIT") > 0 ? qEnvironmentVariableIntValue("VELM_DEMO_WAIT") : 4000;
  {
    research::TfrmKSightKeywords form(*dm, nullptr);
    form.DefaultTreeFile = QStringLiteral(VELM_BIN_DIR "/default_ks_tree.xml");
    form.show();
    form.bLoadDefaultDBClick();
    QTreeWidgetItem* first = form.dbtreeKeywords->topLevelItem(0);
    ASSERT_TRUE(first);
    first->setExpanded(true);
    if (first->childCount() > 0) {
      first->child(0)->setExpanded(true);
      form.dbtreeKeywords->setCurrentItem(first->child(0));
    }
    QTest::qWait(wait);
  }
  TAdsTable* t = dm->tblEmailsTarget;
  for (auto [label, start, end, order] : {std::tuple{"Staff directory", "<td class=\"name\">", "</td>", 0},
                                          std::tuple{"Contact block", "Contact:", "<br>", 1}}) {
    t->Append();
    t->FieldByName("LABEL")->SetAsString(label);
    t->FieldByName("DELIM_START")->SetAsString(start);
    t->FieldByName("DELIM_END")->SetAsString(end);
    t->FieldByName("NAME_ORDER")->SetAsInteger(order);
    t->Post();
  }
  research::TfrmEmailTargets targets(*dm, nullptr);
  targets.show();
  QTest::qWait(wait);
}

}  // namespace
}  // namespace velm::test

// The stored per-user e-mail exclusions and targets, and the shared X-Ray prefixes.
#include <gtest/gtest.h>

#include "pagetools/KestdmCapture.h"
#include "pagetools/KestdmEmailExclusions.h"
#include "pagetools/XRay.h"
#include "store/DataModulePorts.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

// The capture module as the data module reaches it in the program.
struct ExclusionsThroughCapture : EmailExclusionsPort {
  // Stays null until the test has built the capture module; both overrides dereference it, so it
  // must be set before a logout or login reaches the port.
  pagetools::TKestrovaCapture* capture = nullptr;
  void SaveEmailExclusions() override { capture->SaveEmailExclusions(); }
  bool LoadEmailExclusions() override { return capture->LoadEmailExclusions(); }
};

class CaptureStoreTest : public DataModuleTest {
 protected:
  int RowsOf(const QString& table) {
    int n = 0;
    WithTable(table, [&](TAdsTable& t) { n = t.RecordCount(); });
    return n;
  }
};

TEST_F(CaptureStoreTest, ExclusionsAreStoredPerUserAndNeverPassToTheNextUser) {
  const int ann = AddUser("ann", "pw");
  const int bob = AddUser("bob", "pw");
  // Used up in order: Start() logs ann in with the first pair, and the login after her logout
  // takes bob's.
  login.attempts = {{"ann", "pw"}, {"bob", "pw"}};
  window.exists = true;
  Start();
  ExclusionsThroughCapture port;
  PortInstallation<EmailExclusionsPort> installed(emailExclusionsPort, &port);
  auto* capture = new pagetools::TKestrovaCapture(dm.get());
  QStringList shown;
  capture->ShowMessage = [&](const QString& text) { shown << text; };
  port.capture = capture;
  ASSERT_EQ(dm->UserId, ann);

  capture->LoadEmailExclusions();
  EXPECT_EQ(capture->EmailExclusions(), "");  // never saved: empty
  capture->SetEmailExclusions("noreply@\nspam.test");
  capture->SaveEmailExclusions();
  capture->SetEmailExclusions("noreply@\nspam.test\nads.test");
  capture->SaveEmailExclusions();  // overwrites the one row
  EXPECT_EQ(RowsOf("emails_exclude"), 1);

  // The logout reaches the capture module through the installed port. Its text must be empty
  // afterwards, or bob's first save would store ann's list as his own.
  dm->aLogoutExecute();  // saves ann's
  EXPECT_EQ(capture->EmailExclusions(), "");
  // Logs in only if the logout has not already ended in a new login, so bob's attempt is used
  // once.
  if (!dm->LoggedIn) dm->aLoginExecute();
  ASSERT_EQ(dm->UserId, bob);
  EXPECT_EQ(capture->EmailExclusions(), "");
  capture->SetEmailExclusions("bob.test");
  capture->SaveEmailExclusions();
  // Reads the stored text by user id instead of the module's current text, which shows that bob's
  // save left ann's row alone.
  EXPECT_EQ(LoadEmailExclusionsText(*dm, ann), "noreply@\nspam.test\nads.test");
  EXPECT_EQ(LoadEmailExclusionsText(*dm, bob), "bob.test");
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(CaptureStoreTest, TargetRowsBelongToTheUserWithUpperCaseDelimiters) {
  const int ann = AddUser("ann", "pw");
  login.attempts = {{"ann", "pw"}};
  Start();
  pagetools::TKestrovaCapture capture(dm.get());
  TAdsTable* t = dm->tblEmailsTarget;
  t->Append();
  // Checked before any field is assigned, so the 0 comes from appending the row.
  EXPECT_EQ(t->FieldByName("NAME_ORDER")->AsInteger(), 0);
  t->FieldByName("LABEL")->SetAsString("Contact");
  t->FieldByName("DELIM_START")->SetAsString("contact:");
  t->FieldByName("DELIM_END")->SetAsString("<br>");
  // Order 1 means the surname comes first in the page text, so "Doe Jane" is returned as "Jane
  // Doe".
  t->FieldByName("NAME_ORDER")->SetAsInteger(1);
  t->Post();
  const int id = t->FieldByName("DBID")->AsInteger();
  EXPECT_EQ(t->FieldByName("USER_ID")->AsInteger(), ann);
  EXPECT_EQ(t->FieldByName("DELIM_START")->AsString(), "CONTACT:");
  t->First();
  EXPECT_EQ(ExtractTargetName(*dm, id, "Contact: Doe Jane<br>"), "Jane Doe");
  // An id with no target row, like id 0 below, gives an empty name.
  EXPECT_EQ(ExtractTargetName(*dm, id + 1, "Contact: Doe Jane<br>"), "");
  EXPECT_EQ(ExtractTargetName(*dm, 0, "Contact: Doe Jane<br>"), "");
}

TEST_F(CaptureStoreTest, PrefixesAreSharedAndDeletedOnlyByOwnerOrAdministrator) {
  AddUser("ann", "pw");
  login.attempts = {{"ann", "pw"}};
  Start();
  XRayStore store(*dm);
  EXPECT_TRUE(store.Add(" Mail "));
  EXPECT_FALSE(store.Add("MAIL"));  // held in another case
  // Import counts only what it adds: "Mail" is already held, so ftp and news make 2, and the store
  // then has 3.
  EXPECT_EQ(store.Import({"ftp", "Mail", "news"}), 2);
  EXPECT_EQ(store.Prefixes().size(), 3);

  dm->UserId = 999;  // another user
  // Delete returns how many prefixes it had to leave. User 999 does not own "mail", so the result
  // is 1 and the prefix stays; as administrator the same call leaves 0.
  EXPECT_EQ(store.Delete({"mail"}), 1);
  dm->UserAdmin = true;
  EXPECT_EQ(store.Delete({"mail", "ftp"}), 0);
  EXPECT_EQ(store.Prefixes(), QStringList({"news"}));
}

}  // namespace
}  // namespace velm::test

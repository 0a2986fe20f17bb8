// The link properties and folder details dialogs on a started data module:
// the owner gate, what OK stores and what Cancel leaves, and the quick key.
#include <gtest/gtest.h>

#include "favorites/Aliasesfrm.h"
#include "favorites/FolderDetailsfrm.h"
#include "favorites/Install.h"
#include "favorites/LinkDetailsfrm.h"
#include "checker/TableAccess.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/DataSet.h"
#include "store/tests/DataModuleSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <map>

namespace velm::test {
namespace {

using namespace velm::favorites;

// Starts a data module with ann logged in and bob as the other owner. The dialogs are never shown
// to anyone: DetailsUi is a set of replaceable hooks, and each test puts its own function in place
// of exec to work the controls and return the dialog's result.
class LinkDetailsDialogTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    ann = AddUser("ann", "secret");
    bob = AddUser("bob", "secret");
    // Created and connected before the module starts, so that its favourites tables go through the
    // store.
    favorites::Create();
    favorites::Connect();
    MakeModule();
    login.attempts = {{"ann", "secret"}};
    dm->DataModuleCreate();
    ASSERT_EQ(dm->UserId, ann);
    // The hooks are shared by the whole program, so the original set is kept here and put back in
    // TearDown; otherwise a later test would call functions that refer to this finished one.
    saved = DetailsUi();
    DetailsUi().message = [this](QWidget*, const QString& text) { messages << text; };
  }
  void TearDown() override {
    DetailsUi() = saved;
    DataModuleTest::TearDown();
  }
  // Adds a favourite through the module's own table and returns its DBID.
  int Add(int parent, const QString& title, bool folder, int owner, int privacy, const QString& url = {}) {
    dm->tblLinks->Append();
    dm->tblLinks->FieldByName("PARENTID")->SetAsInteger(parent);
    dm->tblLinks->FieldByName("TITLE")->SetAsString(title);
    dm->tblLinks->FieldByName("IS_FOLDER")->SetAsBoolean(folder);
    dm->tblLinks->FieldByName("URL")->SetAsString(url);
    dm->tblLinks->Post();
    const int id = dm->tblLinks->FieldByName("DBID")->AsInteger();
    // Owner and privacy are written in a second step, after the post has filled in the defaults,
    // so a row can belong to bob although ann is logged in.
    dm->tblLinks->Edit();
    dm->tblLinks->FieldByName("USERID")->SetAsInteger(owner);
    dm->tblLinks->FieldByName("PRIVATE")->SetAsInteger(privacy);
    dm->tblLinks->Post();
    return id;
  }
  QVariant Field(int dbid, const char* field) {
    // The dialogs may have written through another table, so the rows are read again before the
    // lookup.
    dm->tblLinks->Refresh();
    return dm->tblLinks->LookupValue("DBID", dbid, field);
  }
  QString Guid(int dbid) { return Field(dbid, "GUID").toString(); }
  // Bindings hang on the GUID, not the DBID, so the key is looked up through it. An empty text
  // means no key.
  QString KeyOf(int dbid) { return QuickKeysOf(dm.get()).OfGuid(Guid(dbid)); }
  DetailsContext Context() { return {dm.get(), favorites::Store(), nullptr, nullptr}; }
  // Runs the link dialog with `act` in place of the user; `act` returns the
  // dialog's result.
  DetailsResult RunLink(int dbid, std::function<int(TfrmLinkDetails&)> act, bool fromTree = true) {
    // Takes the place of the modal run. A dialog of another kind, such as a question the test did
    // not expect, is rejected instead of being cast wrongly.
    DetailsUi().exec = [act](QDialog& d) {
      auto* link = qobject_cast<TfrmLinkDetails*>(&d);
      return link ? act(*link) : int(QDialog::Rejected);
    };
    return RunLinkDetails(Context(), dbid, fromTree);
  }
  // Clicks OK and returns the dialog's own result. It stays 0, the same as Rejected, when the
  // dialog refuses the input and remains open.
  static int Ok(TfrmLinkDetails& d) {
    d.BitBtn1->click();
    return d.result();
  }

  FavoriteDetailsUi saved;
  QStringList messages;
  int ann = 0, bob = 0;
};

TEST_F(LinkDetailsDialogTest, OnlyTheOwnerOrAnAdministratorChangesALink) {
  const int own = Add(0, "Mine", false, ann, 0, "http://mine.test/");
  const int other = Add(0, "Bob's", false, bob, 0, "http://bob.test/");
  struct Case {
    const char* name;
    int dbid;
    bool admin;
    bool mayChange;
  };
  for (const Case& c : {Case{"owner", own, false, true}, Case{"another user", other, false, false},
                        Case{"administrator", other, true, true}}) {
    SCOPED_TRACE(c.name);
    // Set straight on the module: the last two cases use the same row of bob's, and only this flag
    // decides between them.
    dm->UserAdmin = c.admin;
    bool strip = false, tabsEnabled = false;
    const DetailsResult result = RunLink(c.dbid, [&](TfrmLinkDetails& d) {
      strip = !d.pNotOwner->isHidden();
      tabsEnabled = d.tsGeneral->isEnabled() && d.tsPageSettings->isEnabled() && d.tsMultiUser->isEnabled();
      // The title is changed even where the tabs are disabled, so the test shows that OK itself
      // holds back the change and does not merely rely on greyed controls.
      d.eTitle->setText(QString("Renamed by ") + c.name);
      return Ok(d);
    });
    // The notice strip and the tabs are opposites: the strip shows exactly when the link may not
    // be changed.
    EXPECT_EQ(strip, !c.mayChange);
    EXPECT_EQ(tabsEnabled, c.mayChange);
    EXPECT_EQ(result, c.mayChange ? DetailsResult::Stored : DetailsResult::NotStored);
    EXPECT_EQ(Field(c.dbid, "TITLE").toString() == QString("Renamed by ") + c.name, c.mayChange);
  }
  // A refused change is reported by the strip and the result, not by a message box.
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LinkDetailsDialogTest, OkStoresWhatTheControlsShowAndKeepsAProtectedLinkProtected) {
  // Privacy 1 has no button of its own: it shows as Public below, and OK must not turn it into 0.
  const int id = Add(0, "Shop", false, ann, 1, "http://shop.test/");
  dm->tblLinks->Locate("DBID", id);
  dm->tblLinks->Edit();
  dm->tblLinks->FieldByName("RATING")->SetAsInteger(5);
  dm->tblLinks->FieldByName("NO_JAVA")->SetAsBoolean(true);
  // Set after the first post so that the last visitor differs from the owner, which keeps the two
  // name fields apart.
  dm->tblLinks->FieldByName("LAST_USERID")->SetAsInteger(bob);
  dm->tblLinks->FieldByName("LAST_VISIT_TIME")->SetAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
  dm->tblLinks->Post();
  QString shownRating, owner, visitor, visited;
  int javaBox = -1;
  RunLink(id, [&](TfrmLinkDetails& d) {
    shownRating = d.cbRating->currentText();
    owner = d.eOwner->text();
    visitor = d.eLastVisitor->text();
    visited = d.eLastVisitTime->text();
    EXPECT_TRUE(d.rbPublic->isChecked());
    // The security box of a NO_ field shows its opposite; the rest start grey.
    TfrmLinkDetailsSecurity security(&d);
    // The security dialog opens through the same exec hook, so it needs its own function before
    // the button is clicked. RunLink installs a new one for its next dialog.
    DetailsUi().exec = [&](QDialog& s) {
      auto& sec = static_cast<TfrmLinkDetailsSecurity&>(s);
      javaBox = sec.boxes[2]->checkState();
      sec.boxes[4]->setCheckState(Qt::Checked);  // "Do not show dialogs"
      return int(QDialog::Accepted);
    };
    d.bSecurity->click();
    // The last entry of the list is the one stored as 86400.
    d.cbAutorefresh->setCurrentIndex(d.cbAutorefresh->count() - 1);
    d.cbGraphics->setCurrentIndex(2);
    d.chbNewpage->setChecked(true);
    return Ok(d);
  });
  EXPECT_EQ(shownRating, "5 - excellent");
  EXPECT_EQ(owner, "ann");
  EXPECT_EQ(visitor, "bob");
  EXPECT_EQ(visited, QLocale::system().toString(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), QLocale::ShortFormat));
  // NO_JAVA is true, so the box for Java is clear.
  EXPECT_EQ(javaBox, int(Qt::Unchecked));
  EXPECT_EQ(Field(id, "PRIVATE").toInt(), 1);
  EXPECT_EQ(Field(id, "RATING").toInt(), 5);
  EXPECT_EQ(Field(id, "SILENT"), QVariant(true));
  EXPECT_EQ(Field(id, "NO_JAVA"), QVariant(true));
  // A box nobody touched leaves its column null; storing false instead would turn no choice into a
  // choice.
  EXPECT_TRUE(Field(id, "NO_CACHE").isNull());
  EXPECT_EQ(Field(id, "AUTO_REFRESH").toInt(), 86400);
  EXPECT_EQ(Field(id, "GRAPHICS"), QVariant(true));
  EXPECT_EQ(Field(id, "NEWPAGE"), QVariant(true));
  EXPECT_EQ(Field(id, "URL").toString(), "http://shop.test/");

  // "Private" chosen: stored private.
  RunLink(id, [](TfrmLinkDetails& d) {
    // Choosing a button does change the privacy, unlike the untouched Public above, and gives 2.
    d.rbPrivate->setChecked(true);
    return Ok(d);
  });
  EXPECT_EQ(Field(id, "PRIVATE").toInt(), 2);
}

// The link's "Security settings": ActiveX and Java, which pages here never
// run, show as pages act (clear), disabled with the reason as their hint,
// whatever the link stores; OK keeps what it stores.
TEST_F(LinkDetailsDialogTest, SecurityBoxesTheEngineLacksShowOffAndKeepTheLinksValues) {
  const int id = Add(0, "Shop", false, ann, 0, "http://shop.test/");
  dm->tblLinks->Locate("DBID", id);
  dm->tblLinks->Edit();
  // By the opposite rule, false would show as a checked box, so a clear one below proves that the
  // stored value is not what is shown.
  dm->tblLinks->FieldByName("NO_RUNACTIVEXCTLS")->SetAsBoolean(false);  // "run": checked before
  dm->tblLinks->FieldByName("NO_JAVA")->SetAsBoolean(true);
  dm->tblLinks->Post();
  const QString activeX = "ActiveX controls are a Windows feature: the pages shown here never run them";
  const std::map<QString, QString> hints = {{"chb_dlactivexctls", activeX},
                                            {"chb_runactivexctls", activeX},
                                            {"chb_java", "The page engine here has no Java applets"}};
  QStringList shown;
  RunLink(id, [&](TfrmLinkDetails& d) {
    DetailsUi().exec = [&](QDialog& s) {
      auto& security = static_cast<TfrmLinkDetailsSecurity&>(s);
      for (QCheckBox* box : security.boxes) {
        const auto hint = hints.find(box->objectName());
        // Boxes without a hint must stay usable, so the disabling cannot spread to the rest
        // unnoticed.
        if (hint == hints.end()) {
          EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
          continue;
        }
        // Name, check state and enabled flag: chb_java 0 0 means clear and disabled. A grey box
        // would give 1 for its state.
        shown << QString("%1 %2 %3").arg(box->objectName()).arg(int(box->checkState())).arg(box->isEnabled());
        EXPECT_EQ(box->toolTip(), hint->second);
      }
      security.boxes[4]->setCheckState(Qt::Checked);  // "Do not show dialogs", still in use
      security.bOk->click();
      return security.result();
    };
    d.bSecurity->click();
    return Ok(d);
  });
  EXPECT_EQ(shown, (QStringList{"chb_dlactivexctls 0 0", "chb_runactivexctls 0 0", "chb_java 0 0"}));
  EXPECT_EQ(Field(id, "SILENT"), QVariant(true));
  // OK keeps all three kinds of stored value, false, true and null, although the boxes looked
  // alike.
  EXPECT_EQ(Field(id, "NO_RUNACTIVEXCTLS"), QVariant(false));
  EXPECT_EQ(Field(id, "NO_JAVA"), QVariant(true));
  EXPECT_TRUE(Field(id, "NO_DLACTIVEXCTLS").isNull());
}

// A visit time another program stored as text shows as that time on the
// Multi-user tab, in each form such programs write it; text that is no time
// shows no time.
TEST_F(LinkDetailsDialogTest, AVisitTimeStoredAsTextShowsAsThatTime) {
  // Each text is written to the same link in turn, so every round starts from the value it sets
  // itself.
  const int id = Add(0, "Shop", false, ann, 0, "http://shop.test/");
  const QDateTime when(QDate(2024, 5, 1), QTime(12, 30));
  const struct {
    const char* stored;
    QDateTime shown;
  } cases[] = {
      {"2024-05-01 12:30:00", when},
      {"2024-05-01 12:30", when},
      {"2024-05-01T12:30:00", when},
      {"05/01/2024 12:30:00", when},
      {"not a time", QDateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    {
      // A connection of its own stands for the other program. It closes with this block, before
      // the dialog reads the row.
      TAdsConnection other;
      other.SetConnectPath(home.dataFolder());
      other.Connect();
      TAdsQuery q(&other);
      // The table is encrypted, so this connection's statement needs the password before it can
      // update it.
      q.AdsStmtSetTablePassword("favorites", TablePassword("favorites"));
      // The value is bound as text, so the column receives the exact form under test and not a
      // converted time.
      q.ExecSQLBatch({"update favorites set LAST_VISIT_TIME=:v where DBID=:id"},
                     {{"v", QString::fromLatin1(c.stored)}, {"id", id}});
    }
    // Differs from an empty field, so a dialog that never ran is not mistaken for one that shows
    // no time.
    QString visited = "(not shown)";
    RunLink(id, [&](TfrmLinkDetails& d) {
      visited = d.eLastVisitTime->text();
      // Cancelled, so that the dialog does not write over the text the table is read for below.
      return int(QDialog::Rejected);
    });
    EXPECT_EQ(visited, c.shown.isValid() ? QLocale::system().toString(c.shown, QLocale::ShortFormat) : QString());
    // The data module's own table reads the same time.
    dm->tblLinks->Refresh();
    ASSERT_TRUE(dm->tblLinks->Locate("DBID", id));
    EXPECT_EQ(dm->tblLinks->FieldByName("LAST_VISIT_TIME")->AsDateTime(), c.shown);
  }
}

TEST_F(LinkDetailsDialogTest, LogInLinksShowTheirLogInPageAndStoreBothAddresses) {
  // For a log-in link the URL column holds the page after log-in. The log-in page is START_URL in
  // favorites_login, found by LINK_ID.
  const int id = Add(0, "Bank", false, ann, 0, "http://bank.test/accounts");
  dm->tblLinks->Locate("DBID", id);
  dm->tblLinks->Edit();
  dm->tblLinks->FieldByName("LOGIN")->SetAsBoolean(true);
  dm->tblLinks->Post();
  WithTable("favorites_login", [&](TAdsTable& t) {
    t.Append();
    t.FieldByName("LINK_ID")->SetAsInteger(id);
    t.FieldByName("START_URL")->SetAsString("http://bank.test/login");
    t.Post();
  });
  // Opens the table anew on each call, so it sees what the dialog has just stored.
  auto startUrl = [&] {
    QString url;
    WithTable("favorites_login", [&](TAdsTable& t) { url = t.LookupValue("LINK_ID", id, "START_URL").toString(); });
    return url;
  };
  QString shown, after;
  RunLink(id, [&](TfrmLinkDetails& d) {
    shown = d.eUrl->text();
    after = d.eDestination->text();
    return Ok(d);
  });
  EXPECT_EQ(shown, "http://bank.test/login");
  EXPECT_EQ(after, "http://bank.test/accounts");
  // The two fields swap roles on the screen, but each address must go back to the place it came
  // from.
  EXPECT_EQ(Field(id, "URL").toString(), "http://bank.test/accounts");
  EXPECT_EQ(startUrl(), "http://bank.test/login");

  // An empty page after log-in is refused and the dialog stays open.
  RunLink(id, [&](TfrmLinkDetails& d) {
    d.eDestination->clear();
    // Clicked directly and not through Ok, because the dialog must still be open, with result 0,
    // to be cancelled afterwards.
    d.BitBtn1->click();
    EXPECT_EQ(d.result(), 0);
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(messages, QStringList({kMsgChooseDestination}));

  // Switched off: the page after log-in is the address again.
  RunLink(id, [&](TfrmLinkDetails& d) {
    // Clearing the box puts the page after log-in back into the address field at once, before OK
    // is clicked.
    d.chbLogin->setChecked(false);
    EXPECT_EQ(d.eUrl->text(), "http://bank.test/accounts");
    return Ok(d);
  });
  EXPECT_EQ(Field(id, "URL").toString(), "http://bank.test/accounts");
  EXPECT_EQ(Field(id, "LOGIN"), QVariant(false));
  // The log-in address is emptied as well, so none is left over for a link that no longer logs in.
  EXPECT_EQ(startUrl(), "");
}

TEST_F(LinkDetailsDialogTest, TheQuickKeyIsBoundOnOkOnlyAndATakenKeyIsRefused) {
  const int id = Add(0, "News", false, ann, 0, "http://news.test/");
  const int other = Add(0, "Mail", false, ann, 0, "http://mail.test/");
  // Opening gives the link its GUID, kept even though the dialog is cancelled.
  RunLink(id, [](TfrmLinkDetails& d) {
    // Typed and then cancelled: the key must not be bound, as only OK does that.
    d.eQK->setText("news");
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(Guid(id).size(), 10);
  EXPECT_EQ(KeyOf(id), "");

  RunLink(other, [](TfrmLinkDetails& d) {
    // Blanks around the key are dropped, so it is bound and found as mail.
    d.eQK->setText(" mail ");
    return Ok(d);
  });
  EXPECT_EQ(KeyOf(other), "mail");
  // A link expands to its GUID, a colon and its address; a folder, which has no address, ends at
  // the colon.
  EXPECT_EQ(dm->ExpandQuickKey("mail"), "zaziv://fav/launch?" + Guid(other) + ":http://mail.test/");

  // Another favourite's key keeps the dialog open; a free one is bound.
  bool stayedOpen = false;
  RunLink(id, [&](TfrmLinkDetails& d) {
    d.eQK->setText("mail");
    d.eTitle->setText("Changed");
    d.BitBtn1->click();
    // Read right after the click: the result is still 0 because the taken key was refused. The
    // second click, with a free key, then stores the title typed before the refusal.
    stayedOpen = d.result() == 0;
    d.eQK->setText("news");
    return Ok(d);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(messages, QStringList({kMsgQuickKeyUsed}));
  EXPECT_EQ(KeyOf(id), "news");
  // The refused attempt must not have taken the key away from its owner.
  EXPECT_EQ(KeyOf(other), "mail");
  EXPECT_EQ(Field(id, "TITLE").toString(), "Changed");
}

TEST_F(LinkDetailsDialogTest, FolderDetailsAskBeforeStoringAndBindTheKeyOnlyWhenConfirmed) {
  const int folder = Add(0, "Work", true, ann, 0);
  const int inside = Add(folder, "Wiki", false, ann, 0, "http://wiki.test/");
  // Two levels down, so a change that reached only direct children would be noticed.
  const int deeper = Add(Add(folder, "Sub", true, ann, 0), "Deep", false, ann, 0, "http://deep.test/");
  // Lies inside ann's folder but belongs to bob, so applying to the subtree must pass it by.
  const int bobs = Add(folder, "Bob's", false, bob, 2, "http://bob.test/");
  int confirmations = 0;
  auto run = [&](bool confirm, bool subtree, int colour) {
    // Serves both dialogs. The click on OK in the folder dialog opens the confirmation, which
    // calls this function again from inside the first call, and the cast tells the two apart.
    DetailsUi().exec = [&, confirm, subtree, colour](QDialog& d) {
      if (auto* f = qobject_cast<TfrmFolderDetails*>(&d)) {
        f->eTitle->setText("Work 2");
        f->eQK->setText("work");
        f->cbMultimedia->setCurrentIndex(2);
        // A negative colour means that this run leaves the colour alone.
        if (colour >= 0) f->SetChosenColor(colour);
        f->BitBtn1->click();
        return f->result();
      }
      auto* r = qobject_cast<TfrmRadioDialog*>(&d);
      if (!r) return int(QDialog::Rejected);
      ++confirmations;
      // rb1 is the choice that includes the levels below.
      r->rb1->setChecked(subtree);
      return confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    return RunLinkDetails(Context(), folder, true);
  };
  // The confirmation cancelled: nothing stored, no key bound.
  EXPECT_EQ(run(false, true, -1), DetailsResult::Cancelled);
  // The cancelled confirmation must hold back the title and the key alike, although both were
  // already typed in.
  EXPECT_EQ(Field(folder, "TITLE").toString(), "Work");
  EXPECT_EQ(KeyOf(folder), "");
  // Subtree: every level below, not another user's row.
  EXPECT_EQ(run(true, true, 255), DetailsResult::Stored);
  // One question for the cancelled run and one for the confirmed run.
  EXPECT_EQ(confirmations, 2);
  EXPECT_EQ(Field(folder, "TITLE").toString(), "Work 2");
  EXPECT_EQ(Field(deeper, "MULTIMEDIA").toInt(), 2);
  EXPECT_EQ(Field(inside, "COLOR").toInt(), 255);
  // The value 2 reached the deeper link but not this one, which still reads 0.
  EXPECT_EQ(Field(bobs, "MULTIMEDIA").toInt(), 0);
  EXPECT_EQ(KeyOf(folder), "work");
  EXPECT_EQ(dm->ExpandQuickKey("work"), "zaziv://fav/launch?" + Guid(folder) + ":");

  // Another user sees the folder read-only and gets no confirmation.
  const int bobFolder = Add(0, "Bob's folder", true, bob, 0);
  bool strip = false;
  DetailsUi().exec = [&](QDialog& d) {
    auto* f = qobject_cast<TfrmFolderDetails*>(&d);
    if (!f) return int(QDialog::Rejected);
    // Both must hold: the notice is visible and the panel with the controls is disabled.
    strip = !f->pNotOwner->isHidden() && !f->p->isEnabled();
    // Accepted on purpose, so that NotStored comes from the owner check and not from a cancelled
    // dialog.
    return int(QDialog::Accepted);
  };
  EXPECT_EQ(RunLinkDetails(Context(), bobFolder, true), DetailsResult::NotStored);
  EXPECT_TRUE(strip);
  EXPECT_EQ(confirmations, 2);
}

TEST_F(LinkDetailsDialogTest, CustomColourAsksForAColourAndACancelledQuestionChangesNothing) {
  const int folder = Add(0, "Work", true, ann, 0);
  // Built directly and filled from a row made by hand, since only the colour menu is tested and
  // nothing is stored.
  TfrmFolderDetails dialog(nullptr);
  dialog.Fill(FolderDetailsOfRow({{"DBID", folder}, {"USERID", ann}}), true);
  QAction* custom = dialog.miFavColor->actions().last();
  ASSERT_EQ(custom->text(), "Custom");
  DetailsUi().askColor = [](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); };
  custom->trigger();
  // Red sits in the lowest byte and blue in the highest, so 0x12, 0x34, 0x56 becomes 0x563412.
  // Plain red is therefore 0x0000FF, which is 255.
  EXPECT_EQ(dialog.ChosenColor(), 0x563412);
  dialog.miFavColor->actions()[4]->trigger();  // Red
  EXPECT_EQ(dialog.ChosenColor(), 255);
  // An invalid QColor is the answer of a cancelled colour question. The red chosen just before has
  // to stay.
  DetailsUi().askColor = [](QWidget*, const QColor&) { return QColor(); };
  custom->trigger();
  EXPECT_EQ(dialog.ChosenColor(), 255);
}

TEST_F(LinkDetailsDialogTest, TheQuickKeysWindowOpensTheLinkDialogOfABoundKey) {
  const int id = Add(0, "Shop", false, ann, 0, "http://shop.test/");
  // Binds the key through the link dialog first, so the quick keys window has a row to select.
  RunLink(id, [](TfrmLinkDetails& d) {
    d.eQK->setText("shop");
    return Ok(d);
  });
  QString title;
  bool wizardEnabled = false;
  // From here on the hook only looks at the dialog that bFavView opens and cancels it.
  DetailsUi().exec = [&](QDialog& d) {
    if (auto* link = qobject_cast<TfrmLinkDetails*>(&d)) {
      title = link->eTitle->text();
      wizardEnabled = link->bLoginWizard->isEnabled();
    }
    return int(QDialog::Rejected);
  };
  TfrmAliases form(dm.get());
  // The key's own row gives the DBID by which the window selects it; the button then works on that
  // selection.
  form.SelectRow(dm->tblQK->LookupValue("ID", "shop", "DBID").toInt());
  form.bFavView->click();
  EXPECT_EQ(title, "Shop");
  EXPECT_TRUE(wizardEnabled);  // the Login Page Wizard is installed
}

}  // namespace
}  // namespace velm::test

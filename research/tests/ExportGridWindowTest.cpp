/*
 * Drives the export grid window and its commands as a user would, by calling the click and execute
 * handlers directly. The fixture connects the commands to a headless browser that loads a page
 * from a local server, and collects their messages in a list. Dialogs are replaced by callbacks,
 * which must be set before the click that opens them. What is captured or typed lands in the
 * window's model, and from there it is exported to a table file that the tests read back with
 * shapelib.
 */
#include "platform/registry/Registry.h"
#include "platform/web/HeadlessBrowser.h"
#include "research/ExportGridModel.h"
#include "research/Exportgridfillfrm.h"
#include "research/Exportgridfrm.h"
#include "research/KestdmExportGrid.h"
#include "store/Kestdm.h"
#include "components/Qentypestringgrid.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace velm::research;

namespace {

// The ids are the places the capture test puts the focus on. The input lies inside a table cell,
// the paragraph "out" lies outside the table and the list, and the two links have text before and
// between them.
const char* kPage =
    "<html><body><p id=out>Nothing here</p>"
    "<table><tr><th>Name</th><th>City</th></tr><tr><td>Ann</td><td><input id=in></td></tr>"
    "<tr><td>Bob</td><td>Oslo</td></tr></table>"
    "<select id=s><option value=1>One</option><option value=2>Two</option><option value=3>Three</option></select>"
    "<p>Go: <a id=a href=/a>First</a>, then <a id=b href=/b>Second</a>.</p></body></html>";

class ExportGridWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dm = std::make_unique<TdmKestrova>();
    // The global has to point at this test's data module before the commands are created; TearDown
    // clears it again.
    dmKestrova = dm.get();
    commands = new TKestrovaExportGrid(dm.get());
    // Each callback stands in for something the main program would supply. Messages are collected
    // instead of shown, so no test waits for a click.
    commands->Owner = [] { return nullptr; };
    commands->ActiveBrowser = [this]() -> velm::web::WebBrowser* { return &browser; };
    commands->ShowMessage = [this](const QString& text) { messages << text; };
    commands->UpdateActions = [] {};
    server.setPage("/page", kPage);
  }
  void TearDown() override {
    // The window is deleted while the data module still exists.
    delete frmExportGrid;
    dm.reset();
    dmKestrova = nullptr;
  }
  // Gives access to the window without showing it, which is why tests can check that a failed
  // capture left it hidden.
  TfrmExportGrid& Window() { return *commands->EnsureWindow(); }
  QString Count() { return Window().lRecordCount->text(); }
  void Load() {
    browser.Navigate(server.url("/page"));
    // Navigation finishes later, so the wait needs both an idle browser and a document.
    ASSERT_TRUE(velm::test::WaitUntil([&] { return !browser.Busy() && browser.HasDocument(); }));
  }
  void Focus(const char* id) { ASSERT_TRUE(browser.document().getElementById(id).focus()); }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::web::HeadlessBrowser browser;
  std::unique_ptr<TdmKestrova> dm;
  TKestrovaExportGrid* commands = nullptr;
  QStringList messages;
};

}  // namespace

TEST_F(ExportGridWindowTest, ShowsTheGridPageAndKeepsTheGridWhileHidden) {
  commands->aExportGrigShowExecute();
  TfrmExportGrid& w = Window();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.nb->currentIndex(), 0);
  EXPECT_EQ(Count(), "0");
  EXPECT_EQ(w.bHeader->text(), "Header use OFF");
  // The show command is offered only while the window is hidden; it returns after Button4Click
  // below.
  EXPECT_FALSE(commands->aExportGrigShow->isVisible());

  w.Model()->AddColumn("field 1");
  w.Model()->AppendRow({"kept"});
  EXPECT_EQ(Count(), "1");
  // Moves the only row, "kept", into the caption, so that the later check covers the header state
  // as well as the data.
  w.bHeaderClick();
  EXPECT_EQ(w.bHeader->text(), "Header use ON");
  w.BitBtn5Click();
  EXPECT_EQ(w.nb->currentIndex(), 2);
  EXPECT_TRUE(w.bBack->isVisibleTo(&w));
  w.Button4Click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(commands->aExportGrigShow->isVisible());

  commands->aExportGrigShowExecute();
  // The window was closed on page 2 but reopens on the grid page, with its contents unchanged.
  EXPECT_EQ(w.nb->currentIndex(), 0);
  EXPECT_EQ(w.Model()->Caption(0), "kept");
  commands->aExportGridResetExecute();
  EXPECT_EQ(w.bHeader->text(), "Header use OFF");
  EXPECT_EQ(Count(), "0");
}

TEST_F(ExportGridWindowTest, FillDialogPreselectsTheSelectedRowsAndRemembersItsNumbers) {
  commands->aExportGrigShowExecute();
  TfrmExportGrid& w = Window();
  w.Model()->AddColumn("field 1");
  for (int i = 0; i < 4; ++i) w.Model()->AppendRow({"x"});
  w.SetFocusedColumn(0);
  auto* selection = w.grid->selectionModel();
  selection->select(w.Model()->index(1, 0), QItemSelectionModel::Select);
  selection->select(w.Model()->index(3, 0), QItemSelectionModel::Select);
  // Runs in place of the modal dialog and plays the user: it picks numbering, sets start and step,
  // and presses the button.
  w.RunFillDialog = [](TfrmExportGridFill& d) {
    EXPECT_TRUE(d.rbSelected->isChecked());
    d.SetWith(1);
    d.seStart->setValue(10);
    d.seStep->setValue(5.7);  // cut toward zero
    d.Button1Click();
    // The step 5.7 counts as 5, so rows 1 and 3 get 10 and 15, and the dialog moves its start on
    // to 20.
    EXPECT_EQ(d.seStart->value(), 20);
  };
  w.miGridFillClick();
  EXPECT_EQ(w.Model()->Value(0, 0), "x");
  EXPECT_EQ(w.Model()->Value(1, 0), "10");
  EXPECT_EQ(w.Model()->Value(3, 0), "15");
  // Presses no button, so the grid stays as it is; only the remembered numbers and choice are
  // checked.
  w.RunFillDialog = [](TfrmExportGridFill& d) {
    EXPECT_EQ(d.seStart->value(), 20);
    EXPECT_EQ(d.seStep->value(), 5);
    EXPECT_TRUE(d.rbOrder->isChecked());
  };
  w.miGridFillClick();

  w.grid->setCurrentIndex(w.Model()->index(2, 0));
  // Making a cell current also selects it, so the selection is cleared afterwards to leave a
  // focused row with nothing selected.
  selection->clearSelection();
  w.BitBtn2Click();  // no selection: the focused row
  EXPECT_EQ(Count(), "3");
  w.BitBtn1Click();
  EXPECT_EQ(w.Model()->ColumnCount(), 0);
}

TEST_F(ExportGridWindowTest, CapturesFromTheActivePage) {
  Load();
  Focus("out");
  commands->aExportGridSelectAppendExecute();
  EXPECT_EQ(messages, QStringList{"SELECT not found!"});
  EXPECT_FALSE(Window().isVisible());
  commands->aExportGridTableAppendExecute();  // outside every table: nothing, silently
  EXPECT_EQ(messages.size(), 1);
  EXPECT_FALSE(Window().isVisible());

  // A TBODY left outside every TABLE (as a script can leave it).
  Focus("in");
  // Climbs from the input to its enclosing table. The tag is then changed on the node itself,
  // which leaves the rows in place but no TABLE around them.
  velm::web::Element table = browser.document().getElementById("in");
  while (table.tagName() != "TABLE") table = table.parentElement();
  table.node()->tag = "div";
  commands->aExportGridTableAppendExecute();
  EXPECT_EQ(messages.last(), "TABLE not found!");
  EXPECT_FALSE(Window().isVisible());
  // Restored because the table copy below needs it.
  table.node()->tag = "table";

  Focus("s");
  commands->aExportGridSelectAppendExecute();
  EXPECT_TRUE(Window().isVisible());
  // One row per option; the option's text is in column 1.
  EXPECT_EQ(Count(), "3");
  EXPECT_EQ(Window().Model()->Value(2, 1), "Three");

  Focus("in");
  commands->aExportGridTableCopyExecute();  // clears first
  EXPECT_EQ(Window().Model()->Captions(), (QStringList{"field 1", "field 2"}));
  // The three table rows replace the three options. The heading row counts as data, since the
  // captions are the numbered ones.
  EXPECT_EQ(Count(), "3");
  EXPECT_EQ(Window().Model()->Value(2, 1), "Oslo");

  // Both links of the selection, through the page's selection.
  const velm::web::Document doc = browser.document();
  velm::web::TextRange a = doc.createTextRange(), b = a;
  a.moveToElementText(doc.getElementById("a"));
  b.moveToElementText(doc.getElementById("b"));
  // Starts two positions before the first link, so that the selection takes in some text ahead of
  // it.
  ASSERT_TRUE(velm::web::TextRange(doc.data(), a.start() - 2, b.end()).select());
  commands->aExportGridSelectedLinksExecute();
  EXPECT_EQ(Count(), "5");
  EXPECT_EQ(Window().Model()->Value(3, 1), server.url("/a"));
  // Rows 3 and 4 are appended behind the table's rows. Each link gives the text before it, its
  // address and its own text; ", then " is reduced to "then".
  EXPECT_EQ(Window().Model()->Value(4, 0), "then");
  EXPECT_EQ(Window().Model()->Value(4, 2), "Second");
}

TEST_F(ExportGridWindowTest, RegistersADBaseTableAndExportsIntoIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("towns.dbf");
  DBFHandle created = DBFCreate(path.toUtf8());
  DBFAddField(created, "TOWN", FTString, 20, 0);
  DBFAddField(created, "NOTE", FTString, 20, 0);
  DBFAddField(created, "N", FTInteger, 5, 0);
  DBFClose(created);

  commands->aExportGrigShowExecute();
  TfrmExportGrid& w = Window();
  w.Model()->AddColumn("Name");
  w.Model()->AddColumn("City");
  w.Model()->AppendRow({"Ann", " Rome "});
  w.Model()->AppendRow({"Bob", "Oslo"});
  int beeps = 0;
  w.Beep = [&] { ++beeps; };
  w.ShowError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
  // Takes the place of the file dialog and checks the filter offered for a dBase table.
  w.AskOpenFile = [&](const QString& filter) {
    EXPECT_EQ(filter, "table (*.dbf)|*.dbf|All files|*.*");
    return path;
  };
  w.BitBtn5Click();
  ASSERT_EQ(w.tree->topLevelItemCount(), 4);
  EXPECT_EQ(w.tree->topLevelItem(3)->text(0), "ODBC/BDE");
  w.tree->setCurrentItem(w.tree->topLevelItem(1));  // "DBase"
  EXPECT_TRUE(w.miTreeLocalAdd->isVisible());
  w.miTreeLocalAddClick();
  EXPECT_TRUE(w.bGo->isEnabled());
  // One heading row and one row for each of the three fields.
  ASSERT_EQ(w.grid_db->RowCount(), 4);
  EXPECT_EQ(w.grid_db->Cells(0, 1), "TOWN");
  // Maps TOWN to grid column 1 in the form "index: caption". NOTE and N stay unmapped.
  w.grid_db->SetCells(1, 1, "1: City");
  // The file is whole when each export reports, while the table stays open.
  const auto records = [&] {
    QStringList towns;
    DBFHandle dbf = DBFOpen(path.toUtf8(), "rb");
    if (!dbf) return QStringList{"not a dBase file"};
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
      // Read one at a time: the library returns every value in one buffer.
      const QString town = QString::fromUtf8(DBFReadStringAttribute(dbf, r, 0));
      // NOTE is unmapped and must be null; a "?" in front of the town shows up any row where it is
      // not.
      towns << (DBFIsAttributeNULL(dbf, r, 1) ? town : "?" + town);
    }
    DBFClose(dbf);
    return towns;
  };
  w.bGoClick();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(w.lDbResult->text(), "2 row(s) written, 0 skipped.");
  // " Rome " is written without its surrounding blanks.
  EXPECT_EQ(records(), QStringList({"Rome", "Oslo"}));
  w.bGoClick();
  EXPECT_EQ(w.lDbResult->text(), "2 row(s) written, 0 skipped.");
  // A second export appends behind the first instead of replacing it.
  EXPECT_EQ(records(), QStringList({"Rome", "Oslo", "Rome", "Oslo"}));
  w.Button4Click();  // closes the table
  EXPECT_EQ(records(), QStringList({"Rome", "Oslo", "Rome", "Oslo"}));

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Tables\\dbase", false));
  // Adding the table also recorded its path under the dBase key, numbered from "0000".
  EXPECT_EQ(registry.ReadString("0000"), path);
}

// The Paradox and dBase libraries are opened on the first table of their
// kind. Where one is missing, or is not the library it should be, choosing a
// table of that kind names the library, keeps the export closed and leaves
// the file as it was. A library is opened once per process (CTest runs each
// test in its own): the names are set before any table opens.
TEST_F(ExportGridWindowTest, ATableWhoseLibraryCannotBeLoadedNamesTheLibraryAndStaysUntouched) {
  qputenv("VELM_DBASE_LIBRARY", "libvelm-missing-dbase.so.2");
  qputenv("VELM_PARADOX_LIBRARY", "libc.so.6");  // there, but without pxlib's functions
  QTemporaryDir dir;
  commands->aExportGrigShowExecute();
  TfrmExportGrid& w = Window();
  w.Model()->AddColumn("Name");
  w.Model()->AppendRow({"Ann"});
  QStringList errors;
  w.ShowError = [&](const QString& text) { errors << text; };
  w.BitBtn5Click();  // the database page
  ASSERT_EQ(w.tree->topLevelItemCount(), 4);
  // The root is the index of the kind's node in the tree, and the texts are parts the error
  // message must contain.
  const struct {
    int root;
    const char* file;
    QStringList said;
  } kCases[] = {{1, "towns.dbf", {"libvelm-missing-dbase.so.2", "cannot be loaded"}},
                {2, "towns.db", {"libc.so.6", "has no function PX_"}}};
  // Not a valid table either, yet the message must be about the library.
  const QByteArray kBytes = "the bytes of a table nothing may write to";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const QString path = dir.filePath(c.file);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kBytes);
    file.close();
    errors.clear();
    w.AskOpenFile = [&](const QString&) { return path; };
    w.tree->setCurrentItem(w.tree->topLevelItem(c.root));
    w.miTreeLocalAddClick();
    ASSERT_EQ(errors.size(), 1);
    for (const QString& part : c.said + QStringList{path})
      EXPECT_TRUE(errors[0].contains(part)) << errors[0].toStdString();
    EXPECT_FALSE(w.bGo->isEnabled());
    // Calling the handler directly gets past the disabled button, so the handler itself must do
    // nothing without an open table.
    w.bGoClick();
    EXPECT_EQ(errors.size(), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kBytes);
    file.close();
  }
  // The environment belongs to the whole process, so the names are removed for whatever runs next.
  qunsetenv("VELM_DBASE_LIBRARY");
  qunsetenv("VELM_PARADOX_LIBRARY");
}

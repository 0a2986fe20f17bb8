#pragma once
// The data module's Data Builder commands (category "Export grid"): showing
// the window, clearing it, and the captures from the active page (the table
// around the active element, the list box, the links of the selection).
// Its actions are children of dmKestrova, so the bars find them by name.
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QWidget;
class TdmKestrova;

namespace velm::web {
class WebBrowser;
}

namespace velm::research {
class TfrmExportGrid;
}

class TKestrovaExportGrid : public QObject {
  Q_OBJECT
 public:
  explicit TKestrovaExportGrid(TdmKestrova* dm);
  ~TKestrovaExportGrid() override;

  QAction *aExportGrigShow, *aExportGridReset, *aExportGridTableCopy, *aExportGridTableAppend,
      *aExportGridSelectAppend, *aExportGridSelectedLinks;

  void aExportGrigShowExecute();
  void aExportGridResetExecute();
  void aExportGridTableCopyExecute();
  void aExportGridTableAppendExecute();
  void aExportGridSelectAppendExecute();
  void aExportGridSelectedLinksExecute();

  // The window, made hidden on the grid page when it is missing.
  velm::research::TfrmExportGrid* EnsureWindow();

  // ---- What the module reaches (replaceable in tests) ----
  std::function<QWidget*()> Owner;                          // the main window
  std::function<velm::web::WebBrowser*()> ActiveBrowser;    // the active page's browser
  std::function<void(const QString& text)> ShowMessage;     // a plain message box
  std::function<void(const QString& line)> WriteLog;        // the program log
  std::function<void()> UpdateActions;                      // the main window's actions

 private:
  void ShowWindow();
  TdmKestrova* dm_;
};

extern TKestrovaExportGrid* dmKestrovaExportGrid;

namespace velm::research {
// Makes the Data Builder commands (once dmKestrova exists).
void CreateCommands();
}  // namespace velm::research

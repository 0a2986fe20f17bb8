#pragma once
// A plain window that hosts the pages of the page model (one tab and one
// browser control per page) until the program's main window takes over this
// role. It registers the namespace handler, follows the model's signals and
// runs the start's commands on its first idle.
#include "shell/Tabu.h"

#include <QMainWindow>

class QTabWidget;

namespace velm {

class PageWindow : public QMainWindow, public PageHost {
  Q_OBJECT
 public:
  explicit PageWindow(TjuTabList* list = TabList, QWidget* parent = nullptr);
  ~PageWindow() override;

  // PageHost
  int NewPage(bool activate, int parentId, bool spider) override;
  int SheetCount() const override;
  void ReleasePage(TjuTab& page) override;
  void ShowPageLocked(int pageId) override;

  // Shows the window and, once the event loop runs, opens the first page and
  // runs this start's command line and the texts that arrived meanwhile.
  void StartFirstIdle(const QString& ownCommandLine, bool hasArguments);

  QTabWidget* Tabs() const { return tabs_; }

 private:
  int IndexOfPageSheet(int pageId) const;
  TjuTabList* list_;
  QTabWidget* tabs_;
};

}  // namespace velm

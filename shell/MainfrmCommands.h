#pragma once
// The command links as the main window carries them out: the commands of
// RunZazivCommand on the window, its bars and panels and the action modules,
// and the flash's measurement of the window's parts.
#include "shell/KestrovaFlash.h"
#include "shell/Protocolu.h"
#include "shell/ZazivCommandPort.h"

namespace velm::shell {

class MainWindowCommands : public ZazivCommandTarget, public FlashElements, public ZazivCommandPort {
 public:
  // ZazivCommandPort: the before-navigate handler's entry; the command runs
  // on the next turn of the event loop.
  void RunZazivCommand(const QString& command) override;

  void Flash(const QString& element) override;
  void RunAction(const QString& name) override;
  void ShowPanel(const QString& sheet) override;
  void HidePanels() override;
  void SetStatusBarShown(bool shown) override;
  void SetUrlExclusions(bool on) override;
  void DropMainMenu(const QString& menuName) override;
  void CloseActivePageLater() override;
  int FavoriteOfGuid(const QString& guid) override;
  bool LaunchFavorite(int favorite) override;
  void OpenInActivePage(const QString& url) override;
  void RefuseAddress(const QString& url) override;
  void ShowMessage(const QString& text) override;

  QWidget* FlashForm() override;
  bool MeasureFlashElement(const QString& key, QRect* formRect) override;
};

// The program's one instance.
MainWindowCommands& CommandLinks();

}  // namespace velm::shell

// libFuzzer target: command links from pages ("zaziv:" run against a target
// that only records, "velmorant:" parsed) and paths of the internal host.
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"

#include <cstddef>
#include <cstdint>

namespace {
// Counts the calls and does nothing else, so a command made of any bytes can run to its end
// without windows or pages.
class Recorder : public velm::ZazivCommandTarget {
 public:
  int calls = 0;
  void Flash(const QString&) override { ++calls; }
  void RunAction(const QString&) override { ++calls; }
  void ShowPanel(const QString&) override { ++calls; }
  void HidePanels() override { ++calls; }
  void SetStatusBarShown(bool) override { ++calls; }
  void SetUrlExclusions(bool) override { ++calls; }
  void DropMainMenu(const QString&) override { ++calls; }
  void CloseActivePageLater() override { ++calls; }
  // The length decides the answer: 0, 3 or 6 characters give 0, which stands for no favourite, and
  // 4 give 1.
  int FavoriteOfGuid(const QString& guid) override { return guid.size() % 3; }
  // The count rises before the test, so the first call on a fresh Recorder returns false, like a
  // launcher that is not connected.
  bool LaunchFavorite(int) override { return ++calls % 2 == 0; }
  void OpenInActivePage(const QString&) override { ++calls; }
  void RefuseAddress(const QString&) override { ++calls; }
  void ShowMessage(const QString&) override { ++calls; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size is passed on because the data has no closing zero.
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Recorder target;
  velm::RunZazivCommand(text, target);
  (void)velm::ParseInternalCommand(text);
  (void)velm::SplitInternalPath(text);
  return 0;
}

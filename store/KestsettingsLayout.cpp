// The main window's layout under ...\Layout: bounds, state, bars, side panel.
#include "platform/registry/Registry.h"
#include "platform/core/Guard.h"
#include "store/Kestsettings.h"
#include "store/SettingsWindow.h"

#include <algorithm>

namespace {

using velm::SettingsMainWindow;

// A missing value reads as an empty text and so takes the default; a value of
// another type throws, which skips the rest of its block.
int ReadLayoutInt(TRegistry& reg, const char* name, int def) {
  // Only text that is no integer, or no text at all, gives way to the default; a number out of
  // range passes through, so LayoutLoad checks ranges itself.
  return velm::StrToIntDef(reg.ReadString(QLatin1String(name)), def);
}

// Runs one step of a load or save and reports anything it throws through GuardCaught without
// passing it on, so a bad value costs its own block and the next block still runs.
template <typename F>
void Guarded(F&& block) {
  try {
    block();
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

}  // namespace

// Restores the window in four guarded blocks, so an unreadable value in one leaves the other three
// working. Without a main window, or when the key does not open, nothing is changed.
void TKestrovaSettings::LayoutLoad() {
  SettingsMainWindow* w = MainWindow;
  if (!w) return;
  try {
    TRegistry reg;
    if (!reg.OpenKey(QLatin1Char('\\') + velm::LayoutKey(), true)) return;
    Guarded([&] {
      const int state = ReadLayoutInt(reg, "state", 1);
      int left = ReadLayoutInt(reg, "left", 1);
      int top = ReadLayoutInt(reg, "top", 1);
      int width = ReadLayoutInt(reg, "width", 1);
      int height = ReadLayoutInt(reg, "height", 1);
      const QSize screen = w->ScreenSize();
      // A corner off the screen goes back to the edge: with a 1920-pixel screen, 1919 is kept,
      // while 1920 and -8 both become 0.
      if (left < 0 || left >= screen.width()) left = 0;
      if (top < 0 || top >= screen.height()) top = 0;
      // Sizes under 100 pixels are replaced, not raised to 100. The read default of 1 therefore
      // ends up as 800 by 600.
      if (width < 100) width = 800;
      if (height < 100) height = 600;
      // One saved bound is enough to keep the values read above. On a 1920 by 1080 screen with
      // none saved, width is 1536, height 864, left 192 and top 108; on a 700-pixel-wide screen
      // the 800 minimum is cut back to 700.
      if (!reg.ValueExists(QStringLiteral("left")) && !reg.ValueExists(QStringLiteral("top")) &&
          !reg.ValueExists(QStringLiteral("width")) && !reg.ValueExists(QStringLiteral("height"))) {
        // Nothing saved yet (the first start): the normal bounds fit the
        // screen, centred, for a desktop that does not maximise the window.
        width = std::min(std::max(800, screen.width() * 4 / 5), screen.width());
        height = std::min(std::max(600, screen.height() * 4 / 5), screen.height());
        left = std::max(0, (screen.width() - width) / 2);
        top = std::max(0, (screen.height() - height) / 2);
      }
      w->SetBounds(QRect(left, top, width, height));
      // With no saved state the default 1 maximises the window; numbers other than 1 and 2 mean
      // normal.
      w->SetWindowState(state == 1   ? velm::MainWindowState::Maximized
                        : state == 2 ? velm::MainWindowState::Minimized
                                     : velm::MainWindowState::Normal);
      if (ReadLayoutInt(reg, "toolbar_large", 1) == 1) w->SetBarVisible(velm::kBarMainLarge, true);
      else w->SetBarVisible(velm::kBarMainSmall, true);
    });
    Guarded([&] { w->ShowAdvancedPanel(ReadLayoutInt(reg, "advanced", 1) > 0); });
    // A missing, tiny or negative width becomes 10, and 10 itself is not applied, so the panel
    // then keeps the width it has.
    Guarded([&] {
      int width = ReadLayoutInt(reg, "advanced_width", 0);
      if (width < 10) width = 10;
      if (width > 10) w->SetAdvancedPanelWidth(width);
    });
    Guarded([&] {
      w->SetBarVisible(velm::kBarStatus, ReadLayoutInt(reg, "statusbar", 1) > 0);
      // The check mark follows what the window reports after the change, not the number read.
      w->SetStatusBarChecked(w->BarVisible(velm::kBarStatus));
    });
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

void TKestrovaSettings::LayoutSave() {
  SettingsMainWindow* w = MainWindow;
  if (!w) return;
  try {
    TRegistry reg;
    if (!reg.OpenKey(QLatin1Char('\\') + velm::LayoutKey(), true)) return;
    // The value comes as a callable so that asking the window for it also happens inside Guarded:
    // a failing getter skips its own entry and the rest are still written.
    auto write = [&](const char* name, auto value) {
      Guarded([&] { reg.WriteString(QLatin1String(name), QString::number(value())); });
    };
    write("advanced", [&] { return w->AdvancedPanelShown() ? 1 : 0; });
    write("advanced_width", [&] { return w->AdvancedPanelWidth(); });
    write("statusbar", [&] { return w->BarVisible(velm::kBarStatus) ? 1 : 0; });
    write("left", [&] { return w->Bounds().left(); });
    write("top", [&] { return w->Bounds().top(); });
    write("width", [&] { return w->Bounds().width(); });
    write("height", [&] { return w->Bounds().height(); });
    // These numbers must match those LayoutLoad tests: 1 maximised, 2 minimised, 0 for the rest.
    write("state", [&] {
      const velm::MainWindowState s = w->WindowState();
      return s == velm::MainWindowState::Maximized ? 1 : s == velm::MainWindowState::Minimized ? 2 : 0;
    });
    write("toolbar_large", [&] { return w->BarVisible(velm::kBarMainLarge) ? 1 : 0; });
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

void TKestrovaSettings::aToolsLayoutSaveExecute(QObject*) { LayoutSave(); }

// Puts each bar back in its home dock and leaves it visible, including bars that were hidden
// before. It does not call LayoutSave, so the stored layout stays as it was until a save.
void TKestrovaSettings::aSettingsTollbarResetExecute(QObject*) {
  SettingsMainWindow* w = MainWindow;
  if (!w) return;
  w->HideAllBars();
  for (int i = 0; i < w->BarCount(); ++i) {
    w->ResetBar(i);
    // The bar stays hidden while it is docked and is shown again only once it is in place.
    w->SetBarVisible(i, false);
    velm::BarDock dock = velm::BarDock::Main;
    switch (i) {
      case velm::kBarStatus: dock = velm::BarDock::Status; break;
      case velm::kBarFavorites: dock = velm::BarDock::Favorites; break;
      case velm::kBarSpiderRun: dock = velm::BarDock::SpiderRun; break;
      case velm::kBarSpiderTabs: dock = velm::BarDock::SpiderTabs; break;
      default: break;
    }
    w->DockBar(i, dock, i == velm::kBarStatus);
    w->SetBarVisible(i, true);
  }
}

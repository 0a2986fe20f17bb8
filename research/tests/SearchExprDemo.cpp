// Shows the spider's two dialogs on their own, to try them by hand before the
// spider's commands exist: "Search expression" (saved under the user's
// settings) or "Spiders settings" (the values of the settings; "Ok" after a
// change saves them, as the question before a run does).
// Usage: research_searchexpr_demo expression|settings
#include "research/Searchexprfrm.h"
#include "research/Settingsspidersfrm.h"
#include "store/Constantsu.h"
#include "store/Kestsettings.h"
#include "store/SettingsWindow.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  InitGlobals();
  if (which == QLatin1String("expression")) {
    velm::research::TfrmSearchExpr dialog;
    dialog.exec();
    const velm::research::SearchExpression e = dialog.Expression();
    std::printf("lines in use: %d\n", e.UsedLines());
    return 0;
  }
  if (which == QLatin1String("settings")) {
    TKestrovaSettings settings;
    settings.SettingsLoad();
    settings.spiders_dialog = true;
    velm::SetSpiderSettingsDialogHook([&settings](QWidget* owner, bool* changed) {
      return velm::research::ShowSpiderSettings(settings, owner, changed);
    });
    const bool run = settings.ConfirmSpiderSettings();
    std::printf("run starts: %s; depth %d, threads %d, e-mail position %d, text only %d, dialog %d\n",
                run ? "yes" : "no", settings.search_depth, settings.parallel_threads, settings.email_pos,
                int(settings.search_only_text), int(settings.spiders_dialog));
    return 0;
  }
  std::fprintf(stderr, "usage: research_searchexpr_demo expression|settings\n");
  return 2;
}

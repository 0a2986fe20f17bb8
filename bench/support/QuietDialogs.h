#pragma once
// The data module's dialogs for a benchmark run: nobody answers, so messages
// go to the error stream and every question keeps its default answer.
#include "store/SettingsWindow.h"

#include <QString>
#include <cstdio>

namespace velm::bench {

class QuietDialogs : public velm::SettingsDialogs {
 public:
  void ShowMessage(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

}  // namespace velm::bench

#pragma once
// A desktop for tests, with or without a mail program: it takes the real
// desktop's place while it lives and keeps the addresses it was given.
#include "platform/shell/Mail.h"

#include <QStringList>

namespace velm::test {

struct FakeMail : desktop::Mail {
  explicit FakeMail(bool answers = true) : answers(answers) { desktop::Mail::Replace(this); }
  ~FakeMail() override { desktop::Mail::Replace(nullptr); }
  bool HasProgram() override {
    ++asked;
    return answers;
  }
  bool Start(const QString& mailto) override {
    sent << mailto;
    return true;
  }
  bool answers;
  int asked = 0;
  QStringList sent;
};

}  // namespace velm::test

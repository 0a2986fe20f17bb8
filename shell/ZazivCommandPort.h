#pragma once
// The runner of "zaziv:" command links. The command-links feature implements it.
#include "platform/core/Port.h"

#include <QString>

namespace velm {

class ZazivCommandPort {
 public:
  virtual ~ZazivCommandPort() = default;
  // Runs one command link; `command` is the text after "zaziv:".
  virtual void RunZazivCommand(const QString& command) = 0;
};

inline Port<ZazivCommandPort> zazivCommandPort{"RunZazivCommand"};

}  // namespace velm

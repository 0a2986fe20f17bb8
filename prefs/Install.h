#pragma once
// The preferences' part of the start-up, called by the composition root:
// Create makes the providers, Connect installs them in their ports (the
// first-run installation wizard for the data module's start).

namespace velm::prefs {

void Create();
void Connect();

}  // namespace velm::prefs

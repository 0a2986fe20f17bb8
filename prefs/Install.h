#pragma once
// The preferences' part of the start-up, called by the composition root:
// Create makes the providers, Connect installs them in their ports: the
// first-run installation wizard, the pop-up and advertisement forms (which
// the data module's start makes for the whole run), the pop-up check of the
// pages, the request filter's advertisement check and empty image, and the
// switch of rule lists at log-in, and the settings dialog of the settings
// action.

namespace velm::prefs {

void Create();
void Connect();

}  // namespace velm::prefs

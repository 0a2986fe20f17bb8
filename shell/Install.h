#pragma once
// The browser shell's part of the start-up, called by the composition root:
// Create makes the shell's providers, Connect installs them in their ports
// (the main window and page model for the data module, the web layer's data
// services, quick-key expansion for the pages, the internal host's pages,
// the last pages' save, the new-version notice, the tip window and the
// runner of the command links).

namespace velm::shell {

void Create();
void Connect();

}  // namespace velm::shell

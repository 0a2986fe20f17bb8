#pragma once
// The research tools' part of the start-up, called by the composition root:
// Create and Connect install the Data Builder's command (Ctrl+D of the main
// window) and the editors of the e-mail targets and the keyword trees;
// CreateCommands makes the data module's Data Builder actions once
// the data module exists, before the main window, whose bars take them.

namespace velm::research {

void Create();
void Connect();

}  // namespace velm::research

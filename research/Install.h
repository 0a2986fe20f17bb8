#pragma once
// The research tools' part of the start-up, called by the composition root:
// Create and Connect install the Data Builder's command (Ctrl+D of the main
// window) and the spider's providers; CreateCommands makes the data module's
// Data Builder actions once the data module exists, before the main window,
// whose bars take them; CreateSpider makes the spider module (dmSpider) after
// the data module, before the main window.

namespace velm::research {

void Create();
void Connect();
void CreateSpider();

}  // namespace velm::research

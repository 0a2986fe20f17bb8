#pragma once
// The research tools' part of the start-up, called by the composition root:
// Create and Connect install the Data Builder's command (Ctrl+D of the main
// window), the spider's providers, its search expression and its settings
// dialog, and the editors of the e-mail targets and the keyword trees;
// CreateCommands makes the data module's Data Builder actions once the data
// module exists, before the main window, whose bars take them; CreateSpider
// makes the spider module (dmSpider) after the data module, before the main
// window.

namespace velm::research {

void Create();
void Connect();
void CreateSpider();
// The start module TfrmSearchExpr: the search-expression dialog, made after
// the main window.
void CreateSearchExprModule();

}  // namespace velm::research

#pragma once
// The blocking feature's place in the program. Create phase: the pop-up
// manager and the advertisement form, made by the data module's start for
// the whole run. Connect phase: the pop-up check of the pages, the check and
// empty image of the request filter, the managers' actions, the log-in's
// switch of rule lists and the first-run wizard's default lists.
class TdmKestrova;

namespace velm::prefs {

// Tells the data module how to make the two forms (before DataModuleCreate).
void InstallBlockingCreate(TdmKestrova& dm);
// Connects the made forms to the rest of the program (after DataModuleCreate).
void InstallBlockingConnect(TdmKestrova& dm);
// Withdraws what InstallBlockingConnect installed (the forms go with the data module).
void UninstallBlocking();

}  // namespace velm::prefs

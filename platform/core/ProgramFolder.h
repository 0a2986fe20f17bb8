#pragma once
#include <QString>

// Where the program keeps its files. The program's folder is the folder of the
// executable unless VELMORANT_HOME names another; when the executable's folder
// cannot be written, $XDG_DATA_HOME/Velmorant is used instead. The data
// folder, the skins folder and the log file live under it.
namespace velm {

QString ProgramFolder();        // no trailing slash
QString DataFolder();           // ProgramFolder() + "/data"
QString SkinsFolder();          // ProgramFolder() + "/skins"
QString LogFilePath();          // ProgramFolder() + "/Velmorant.log"
QString ExecutableFolder();     // folder of the running executable (sibling programs live here)

// Joins with "/" and turns the backslashes of stored Windows-style paths into "/".
QString JoinPath(const QString& folder, const QString& name);

}  // namespace velm

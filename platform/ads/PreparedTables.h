#pragma once
// Internal: table handles opened and keyed ahead of their tables' opens, on a
// thread of their own, while the program's start waits on something else (the
// web engine's helper processes). An open that finds its file's handle ready
// takes it instead of opening and reading the file's first page twice (once
// without a key to tell a plain file from an encrypted one, once keyed).
//
// Only a handle that read the file with the password's key is handed out;
// anything else (a plain or missing file, a wrong password, a lock) leaves the
// open to its usual way, which reports it. What is not taken is closed by
// DropPreparedHandles, before anything else may want the files to itself;
// a start that ends before it gets there leaves it to the end of the
// program's background work (platform/core/BackgroundWork.h).
#include "platform/ads/Sqlite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace velm::ads {

// Starts opening the tables' files in `folder` (names as tables give them);
// returns at once. `passwordFor` runs on the preparing thread, once per table.
// Handles prepared earlier and not taken are dropped first.
void PrepareTableHandles(const QString& folder, const QStringList& tableNames,
                         std::function<QString(const QString& tableName)> passwordFor);

// The handle prepared for the file at `path` (as ResolveTableFile named it),
// moved into `into` with the key it was read with. Waits while that file is
// being opened; false when none was prepared or it did not read, and from then
// on the worker leaves that file alone.
bool TakePreparedHandle(const QString& path, Database* into, QByteArray* key);

// Stops the preparation and closes every handle not taken.
void DropPreparedHandles();

// Files still waiting for the worker or being opened by it.
int PreparedHandlesInProgress();

// Of the last preparation: the handles opens took, and those read and then
// closed unused on the drop (a file the start no longer opens).
struct PreparedHandleCounts {
  int taken = 0;
  int unused = 0;
};
PreparedHandleCounts PreparedHandlesUse();

}  // namespace velm::ads

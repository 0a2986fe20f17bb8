#pragma once
// The export of favourites to Internet shortcut files, without widgets:
// folders become directories and links "name.url" files, every name made
// safe and every file made new inside the destination.
//
//   ShortcutExport ex(conn, user, productTitle);
//   ex.ExportLevel(source, destination);   // ex.Folders, ex.Items: what was written
#include "favorites/FavoritesStore.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class TAdsConnection;

namespace velm::favorites {

// A title as a file name: \ / : > < ? * " | and control characters become
// "-", leading dots too, trailing dots and blanks go, device names of the
// other platform get a "-", long names are cut; never empty.
QString SafeShortcutName(const QString& title);

// "[InternetShortcut]" and "URL=" + address, CR LF after each.
QByteArray ShortcutFileBytes(const QString& address);

class ShortcutExport {
 public:
  ShortcutExport(TAdsConnection* conn, FavoriteUser user, QString productTitle);

  // Writes the favourite `source` (0: the whole tree) into the folder
  // `destination`: a folder (the tree: ProductTitle + " Favorites") as a new
  // directory there, named with " (2)", " (3)" when the name is taken; a
  // link as one shortcut file.
  void Export(int source, const QString& destination);

  int Folders = 0;  // directories made
  int Items = 0;    // shortcut files written
  int Failed = 0;   // items not written (a bad address, a file that could not be made)
  std::function<void()> Progress;

 private:
  struct Row {
    int dbid = 0;
    bool folder = false;
    QString title, address;
  };
  void Load();
  QString NewDirectory(const QString& in, const QString& name);
  void WriteShortcut(const QString& in, const QString& name, const QString& address);
  void ExportChildren(int parent, const QString& path, int depth);

  TAdsConnection* conn_;
  FavoriteUser user_;
  QString productTitle_;
  QString root_;  // the destination, canonical
  QHash<int, Row> rows_;
  QHash<int, std::vector<int>> children_;
};

}  // namespace velm::favorites

// Skins: command pictures from skins/<name>/ over the built-in ones.
#include "platform/core/ProgramFolder.h"
#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "store/Kestsettings.h"
#include "store/Picturelist.h"
#include "store/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>

namespace {

using velm::PictureList;

// A skin is a folder directly inside the skins folder: its name can name no
// other place.
bool IsSkinFolderName(const QString& name) {
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

// The number a picture file replaces: the part of its name before the first
// dot; -1 when there is no dot or it is not a whole number.
int PictureNumber(const QString& fileName) {
  const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
  if (dot < 0) return -1;
  bool ok = false;
  const int n = fileName.left(dot).toInt(&ok, 10);
  return ok ? n : -1;
}

// A picture of another size is centred on (or cut to the middle of) a square
// filled with its top-left colour.
QImage FittedPicture(const QImage& loaded, int size) {
  if (loaded.width() == size && loaded.height() == size) return loaded;
  QImage square(size, size, QImage::Format_ARGB32);
  square.fill(loaded.pixelColor(0, 0));
  QPainter p(&square);
  p.drawImage((size - loaded.width()) / 2, (size - loaded.height()) / 2, loaded);
  return square;
}

void FillSkinList(PictureList& list, const PictureList& builtIn, const QString& skinFolder, const QString& iconFolder,
                  const QString& stripFile) {
  list.Clear();
  const QFileInfo folder(skinFolder + QLatin1Char('/') + iconFolder);
  const QFileInfo strip(skinFolder + QLatin1Char('/') + stripFile);
  if (folder.isDir()) {
    list.Assign(builtIn);
    const QFileInfoList entries =
        QDir(folder.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
      const int n = PictureNumber(entry.fileName());
      if (n < 0 || n >= list.Count()) continue;
      const QImage loaded(entry.filePath());
      if (loaded.isNull() || loaded.width() <= 0) continue;  // this file is skipped
      const QImage picture = FittedPicture(loaded, list.Size());
      list.Replace(n, picture, picture.pixelColor(0, 0));
    }
  } else if (strip.isFile()) {
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    list.LoadStrip(strip.filePath(), buttonFace);
  }
}

}  // namespace

bool TKestrovaSettings::LoadSkin(const QString& name) {
  if (!IsSkinFolderName(name)) return false;
  skin = name;
  velm::CommandPictureLists& lists = velm::CommandPictures();
  if (name.isEmpty() || name.toLower() == QLatin1String("default")) {
    ApplyImageList(&lists.ilNavigate16);
    if (MainWindow) MainWindow->SetLargeImages(&lists.ilNavigate24);
  } else {
    const QString folder = velm::SkinsFolder() + QLatin1Char('/') + name;
    // The list on the screen is never refilled: the other pair is used.
    const bool second = SkinImageList == &lists.il16temp;
    PictureList& small = second ? lists.il16temp2 : lists.il16temp;
    PictureList& large = second ? lists.il24temp2 : lists.il24temp;
    FillSkinList(small, lists.ilNavigate16, folder, QStringLiteral("ico16"), QStringLiteral("small.bmp"));
    ApplyImageList(&small);
    SkinImageList = &small;
    FillSkinList(large, lists.ilNavigate24, folder, QStringLiteral("ico24"), QStringLiteral("large.bmp"));
    if (MainWindow) MainWindow->SetLargeImages(&large);
  }
  try {
    TRegistry reg;
    if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true)) reg.WriteString(QStringLiteral("skin"), name);
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
  return true;
}

void TKestrovaSettings::ApplyImageList(velm::PictureList* list) {
  velm::ApplySpiderPictureList(list);
  if (MainWindow) MainWindow->ApplyImageList(list);
}

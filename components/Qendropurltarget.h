#pragma once
// The link drop target: takes a dragged link and a title for it from a
// browser's link drag, a dropped Internet shortcut or desktop link file, the
// shell's file contents, or plain text.

#include "components/Qendroptarget.h"

#include <optional>

class TqenDropURLTarget : public TqenDropTarget {
  Q_OBJECT
 public:
  explicit TqenDropURLTarget(QObject* owner = nullptr, velm::ControlClock* clock = nullptr);
  QString URL;
  QString Title;
  // Why a dropped shortcut file gave no link (unreadable, damaged, no URL
  // line), for the owner to show; empty otherwise.
  QString ErrorText;

  // The descriptors the target asks for.
  const FORMATETC URLFormatEtc;
  const FORMATETC FileContentsFormatEtc;
  const FORMATETC FileGroupDescriptorFormatEtc;

 protected:
  bool DoGetData() override;
  void ClearData() override { URL.clear(); }
  bool HasValidFormats() override;
};

namespace velm {

// The URL of an Internet shortcut's first "[InternetShortcut]" section.
std::optional<QString> UrlOfInternetShortcut(const QStringList& lines);
// The URL of a desktop entry of type Link, and its name when it has one.
std::optional<QString> UrlOfDesktopLink(const QStringList& lines, QString* name = nullptr);

// Reads a dropped shortcut file (".url" or ".desktop"); a file that cannot be
// read, is too large or holds no link gives nothing.
struct ShortcutLink {
  QString url;
  QString title;
};
std::optional<ShortcutLink> ReadShortcutFile(const QString& path);

// The first file name of the shell's file group descriptor block.
std::optional<QString> FirstNameOfFileGroupDescriptor(const QByteArray& block);

}  // namespace velm

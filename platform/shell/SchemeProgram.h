#pragma once
// The desktop's program for addresses of a scheme the browser does not load
// itself (ssh:, smb:, a vendor's): its name, as the desktop's own tools tell
// it (xdg-mime and the program's desktop entry), and the hand-over of an
// address through the desktop's opener. mailto: has a path of its own (Mail).
#include <QByteArray>
#include <QString>

#include <functional>

class QObject;
class QUrl;

namespace velm::desktop {

class SchemeProgram {
 public:
  virtual ~SchemeProgram() = default;
  // A look-up of the name of the desktop's program for `scheme` (its desktop
  // entry's Name, empty when none is set or the desktop cannot tell). It
  // holds copies of all it needs, never this object, so it may run on any
  // thread and outlive this object.
  using NameQuery = std::function<QString()>;
  virtual NameQuery ProgramNameQuery(const QString& scheme) const;
  // The name, looked up here and now (it may wait for the desktop's tools).
  QString ProgramName(const QString& scheme) const;
  // The name, looked up on a worker: `answer` runs later on `context`'s
  // thread, and never once `context` is gone.
  void ProgramNameLater(const QString& scheme, QObject* context, std::function<void(const QString&)> answer) const;
  // Hands the address to the desktop's opener; false when it could not be started.
  virtual bool Open(const QUrl& url);

  // The desktop the program uses; a test puts a fake in its place (null
  // gives the real one back). The caller keeps the fake alive meanwhile.
  static SchemeProgram& Current();
  static void Replace(SchemeProgram* programs);

  // How long the desktop's answer is waited for: xdg-mime is a small script;
  // a desktop that takes longer is not waited for. Tests set their own limit,
  // so that a busy machine's slow start of the tool decides nothing.
  static constexpr int kQueryMs = 5000;
  static void SetQueryLimit(int ms);
};

// The Name of a desktop entry's [Desktop Entry] group (the untranslated
// one), empty when there is none.
QString DesktopEntryName(const QByteArray& entry);

}  // namespace velm::desktop

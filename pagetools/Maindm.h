#pragma once
// The page tools' module: the frame walkers, which gather the markup or the
// text of a document and of all its frames, and the source viewers, which
// write markup of the active page to a private temporary file and open it in
// the desktop's text viewer.
#include <QObject>
#include <QString>

#include <functional>

class QAction;

namespace velm::web {
class Document;
class WebBrowser;
}  // namespace velm::web

class TdmMain : public QObject {
  Q_OBJECT
 public:
  explicit TdmMain(QObject* owner = nullptr);
  // Deletes the last temporary source file.
  ~TdmMain() override;

  // The temporary source file made most recently; empty before the first.
  QString SourceFileName;

  QAction* aViewSource;
  QAction* aViewSourceFrame;
  QAction* aViewSourceTable;

  // Appends, for the document and then depth first for each frame it can
  // read, LF LF and the markup (text) of the document's root element. A null
  // document appends nothing; a frame of another site adds nothing.
  static void CollectFramesHtml(const velm::web::Document& document, QString& text);
  static void CollectFramesText(const velm::web::Document& document, QString& text);

  // Deletes the previous temporary source file and makes a new one.
  void NextSourceFileName();

  void aViewSourceExecute();
  void aViewSourceFrameExecute();
  void aViewSourceTableExecute();

  // The browser of the active page (the page model's by default).
  std::function<velm::web::WebBrowser*()> ActiveBrowser;
  // Opens a file in the desktop's viewer (QDesktopServices by default).
  std::function<void(const QString& path)> ShowFile;
};

extern TdmMain* dmMain;

namespace velm {
// Writes text as lines ending in CR LF (a line per CR, LF or CR LF of the text).
bool WriteTextLines(const QString& path, const QString& text);
}  // namespace velm

#pragma once
// The About window: product, version and build, the browser engine's
// version, the maker's address and the machine's system information.
#include "shell/ShellDialog.h"

class QLabel;
class QPlainTextEdit;
class TVersionInfo;

namespace velm::shell {

class TfrmAbout : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* owner);

  QLabel* lAppName;  // hidden
  QLabel* lVersion;
  QLabel* lBuild;
  QLabel* lIEVersion;
  QLabel* lURL;
  QPlainTextEdit* mmSystemInfo;
  QPushButton* bOk;

  void lURLClick();
};

}  // namespace velm::shell
using velm::shell::TfrmAbout;

namespace velm {
// The maker's web site, opened from the About window.
inline constexpr const char* kMakerSiteUrl = "https://www.quillmarsh.example/";
// "3.05.02" for 3, 5, 2: minor and release with at least two digits.
QString AboutVersionText(unsigned major, unsigned minor, unsigned release);
// The "Version" value of the browser engine's machine key; empty when the key
// cannot be opened.
QString BrowserEngineVersion();
}  // namespace velm

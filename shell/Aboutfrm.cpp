/*
 * Builds the About window in one go in the constructor: the widgets first, then their layout, then
 * the texts that need a lookup. The version and build come from TVersionInfo, the engine version
 * from the registry and the system text from SystemInfo(). The labels exist before any lookup
 * starts, so a registry error caught here costs only its own line of text.
 */
#include "shell/Aboutfrm.h"
#include "platform/core/Guard.h"

#include "platform/core/Versioninfo.h"
#include "platform/registry/Registry.h"
#include "shell/Tabu.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velm {

QString AboutVersionText(unsigned major, unsigned minor, unsigned release) {
  return QStringLiteral("%1.%2.%3")
      .arg(major)
      .arg(minor, 2, 10, QLatin1Char('0'))
      .arg(release, 2, 10, QLatin1Char('0'));
}

// Opens the key read-only, so nothing is created or changed by asking.
QString BrowserEngineVersion() {
  TRegistry reg;
  reg.RootKey = TRegRoot::HKEY_LOCAL_MACHINE;
  if (!reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer"))) return {};
  return reg.ReadString(QStringLiteral("Version"));
}

}  // namespace velm

TfrmAbout::TfrmAbout(QWidget* owner) : velm::ShellDialog(owner) {
  setWindowTitle(QStringLiteral("About"));
  resize(402, 272);
  lAppName = new QLabel(velm::PageSettings().ProductTitle, this);
  lAppName->hide();
  lVersion = new QLabel(this);
  lBuild = new QLabel(this);
  lIEVersion = new QLabel(this);
  // The anchor makes the label rich text. QLabel does not open links by itself by default but
  // emits linkActivated, which leads to lURLClick().
  lURL = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromLatin1(velm::kMakerSiteUrl)), this);
  lURL->setCursor(Qt::PointingHandCursor);
  connect(lURL, &QLabel::linkActivated, this, [this] { lURLClick(); });
  mmSystemInfo = new QPlainTextEdit(this);
  mmSystemInfo->setReadOnly(true);
  mmSystemInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  bOk = ResultButton(QStringLiteral("&Ok"), velm::mrOk);
  bOk->setDefault(true);

  auto* bar = [this] {
    auto* b = new QWidget(this);
    b->setFixedHeight(6);
    // 3394815 is 0x33CCFF with blue in the high byte, so red is FF, green CC and blue 33.
    b->setStyleSheet(QStringLiteral("background: #FFCC33;"));  // colour 3394815 (BGR)
    return b;
  }();
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("version "), this), 0, 0);
  grid->addWidget(lVersion, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("build"), this), 1, 0);
  grid->addWidget(lBuild, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Internet Explorer version: "), this), 2, 0);
  grid->addWidget(lIEVersion, 2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar);
  // The title goes into rich text, so it is escaped; otherwise a "<" or "&" in it would be read as
  // markup.
  auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(velm::PageSettings().ProductTitle.toHtmlEscaped()), this);
  layout->addWidget(title);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(QStringLiteral("Copyright (c) Quillmarsh. All rights reserved."), this));
  layout->addWidget(lURL);
  layout->addWidget(mmSystemInfo, 1);
  layout->addWidget(bOk, 0, Qt::AlignRight);

  velm::Guard(__LINE__, ": TfrmAbout:: Exception:\n", [&] {
    TVersionInfo info;
    // The cast through quint16 keeps the low 16 bits: -1 becomes 65535, not 4294967295.
    const auto part = [&](int i) { return static_cast<unsigned>(static_cast<quint16>(info.GetVersionNumber(i))); };
    lVersion->setText(velm::AboutVersionText(part(0), part(1), part(2)));
    lBuild->setText(QString::number(part(3)));
  });
  try {
    lIEVersion->setText(velm::BrowserEngineVersion());
  } catch (const std::exception& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromLocal8Bit(e.what()));
  }
  QStringList lines;
  SystemInfo(lines);
  mmSystemInfo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmAbout::lURLClick() {
  NavigatePage(QString::fromLatin1(velm::kMakerSiteUrl), 0, 0, velm::kPageOrdinary, -1, false, 0);
}

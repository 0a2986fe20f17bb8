// Sending the active page and its links through the desktop's mail program,
// the page's shortcut on the desktop, and the Open dialog.
#include "pagetools/Maindm.h"

#include "pagetools/KestdmLinks.h"
#include "pagetools/LinkTexts.h"
#include "pagetools/OpenDialogfrm.h"
#include "platform/core/Guard.h"
#include "platform/shell/Mail.h"
#include "platform/registry/Registry.h"
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr const char* kLogTag = ": TdmMain:: Exception:\n";
const QString kNoActiveDesktop =
    QStringLiteral("Not available: this desktop has no web components on its background.");
const QString kNoMailProgram = QStringLiteral(
    "The desktop's mail program could not be started (xdg-email of xdg-utils is missing).");

// Key and value where the user names a folder for Internet shortcut files.
const QString kShellFoldersKey = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// Writes the text to a new file only the user can read.
bool WritePrivateFile(const QString& path, const QByteArray& content) {
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves no
  // half-written file. A failed write also makes commit return false, which is why the result of
  // write is not tested.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Set before any content is written, so the text is not readable by others in between.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(content);
  return file.commit();
}

// A new folder below `parent` for one send's files; empty when none could be made.
QString NewSendFolder(const QString& parent) {
  QDir dir(parent);
  // Takes the first free number: with "send-1" and "send-2" present it makes "send-3". A failed
  // mkdir ends the search at once, since the next number would most likely fail as well.
  for (int n = 1; n < 100000; ++n) {
    const QString name = QStringLiteral("send-%1").arg(n);
    if (dir.exists(name)) continue;
    if (!dir.mkdir(name)) return {};
    const QString path = dir.filePath(name);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }
  return {};
}

}  // namespace

// Also gives DesktopFolder its default, the desktop location the system reports; the shortcut
// command asks it at each use.
void TdmMain::CreateSendActions() {
  const QString tools = QStringLiteral("Tools"), file = QStringLiteral("File");
  aToolsMailNewMessage = Make("aToolsMailNewMessage", QStringLiteral("New Message"), tools);
  aToolsMailSendLink = Make("aToolsMailSendLink", QStringLiteral("Send Link"), tools);
  aToolsMailSendLinksAll = Make("aToolsMailSendLinksAll", QStringLiteral("Send All Page Links"), tools);
  aToolsMailSendLinksSelected = Make("aToolsMailSendLinksSelected", QStringLiteral("Send Selected Links"), tools);
  aToolsMailSendPage = Make("aToolsMailSendPage", QStringLiteral("Send Page"), tools);
  aSendShortcatToDesktop = Make("aSendShortcatToDesktop", QStringLiteral("Shortcut to desktop"), file);
  aSendPageToDesctop = Unavailable("aSendPageToDesctop", QStringLiteral("Page to desktop"), file, kNoActiveDesktop);
  On(aToolsMailNewMessage, [this] { aToolsMailNewMessageExecute(); });
  On(aToolsMailSendLink, [this] { aToolsMailSendLinkExecute(); });
  On(aToolsMailSendLinksAll, [this] { aToolsMailSendLinksAllExecute(); });
  On(aToolsMailSendLinksSelected, [this] { aToolsMailSendLinksSelectedExecute(); });
  On(aToolsMailSendPage, [this] { aToolsMailSendPageExecute(); });
  On(aSendShortcatToDesktop, [this] { aSendShortcatToDesktopExecute(); });

  DesktopFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); };
}

// Made at the first send and then shared by all later ones, each in its own subfolder.
// QTemporaryDir deletes the folder with everything in it when mailFolder_ is destroyed, so
// attachments last as long as this object. The result is empty when no folder could be made.
QString TdmMain::MailFolder() {
  if (!mailFolder_) {
    mailFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velmorant-mail-XXXXXX"));
    if (!mailFolder_->isValid()) {
      // Dropped so that the next call tries afresh instead of returning the path of an invalid
      // folder.
      mailFolder_.reset();
      return {};
    }
    QFile::setPermissions(mailFolder_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return mailFolder_->path();
}

bool TdmMain::SendMailto(const QString& mailto) {
  if (velm::desktop::Mail::Current().Open(mailto)) return true;
  if (ShowNotice) ShowNotice(velm::desktop::NoMailProgramText());
  return false;
}

// Lets a command find out before it writes any files whether there is a mail program, and tells
// the user if not.
bool TdmMain::MailProgramAnswers() {
  if (velm::desktop::Mail::Current().HasProgram()) return true;
  if (ShowNotice) ShowNotice(velm::desktop::NoMailProgramText());
  return false;
}

void TdmMain::aToolsMailNewMessageExecute() { SendMailto(QStringLiteral("mailto:")); }

void TdmMain::aToolsMailSendLinkExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  const QString url = list ? list->GetActiveURL() : QString();
  // Escaped because a raw "&" in the page's address would end the body field and cut the link
  // short.
  SendMailto(QStringLiteral("mailto:?subject=link&body=") + velm::MailEscape(url));
}

// Mails a list of links in one of two ways: a short list in the body of a mailto address, a long
// one as an attached text file through xdg-email.
void TdmMain::MailLinkList(const QStringList& links) {
  const QString body = velm::MailLinkListBody(links);
  // Measured on the finished body, as that is what goes into the address; a body of exactly the
  // limit already goes as a file.
  if (body.size() < velm::kMailBodyLimit) {
    SendMailto(QStringLiteral("mailto:?subject=links&body=") + body);
    if (frmMain) frmMain->UpdateActions();
    return;
  }
  // Too long for an address: the list goes as a text file, one link a line.
  if (!MailProgramAnswers()) return;
  TjuTabList* list = Pages ? Pages() : nullptr;
  TjuTab* page = list ? list->ActivePage() : nullptr;
  const QString title = page ? page->Title : QString();
  const QString url = list ? list->GetActiveURL() : QString();
  // Each send its own folder: the mail program may still be reading an earlier list.
  const QString folder = MailFolder();
  // An empty folder name must not reach NewSendFolder: QDir takes an empty path as the current
  // directory, and the files would land there.
  const QString sendFolder = folder.isEmpty() ? QString() : NewSendFolder(folder);
  const QString path = sendFolder + QStringLiteral("/links.txt");
  // The folder is tested first, because without it the path would be "/links.txt" in the root
  // directory.
  if (sendFolder.isEmpty() || !WritePrivateFile(path, links.join(QLatin1Char('\n')).toUtf8() + '\n')) {
    if (ShowNotice) ShowNotice(QStringLiteral("The links could not be written to a temporary file."));
    return;
  }
  // Each value is a list entry of its own, so a title with blanks or quotes stays one argument.
  const QStringList arguments = {QStringLiteral("--subject"), QStringLiteral("links from ") + title,
                                 QStringLiteral("--body"),
                                 QStringLiteral("links from ") + title + QStringLiteral("\n(") + url + QStringLiteral(")\n"),
                                 QStringLiteral("--attach"), path};
  if (!StartProgram || !StartProgram(QStringLiteral("xdg-email"), arguments)) {
    if (ShowNotice) ShowNotice(kNoMailProgram);
    return;
  }
  if (frmMain) frmMain->UpdateActions();
}

// Without a document the list stays empty and still goes to MailLinkList, whereas the command for
// selected links stops when it has no document.
void TdmMain::aToolsMailSendLinksAllExecute() {
  QStringList links;
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (browser && browser->HasDocument()) velm::GetAllLinks(browser->document(), links);
  MailLinkList(links);
}

void TdmMain::aToolsMailSendLinksSelectedExecute() {
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  const velm::web::Document document = browser->document();
  velm::web::Selection selection;
  // A selection object can exist with nothing selected; its type is then "None" and there is
  // nothing to send.
  if (!velm::FindSelection(document, selection) || selection.type() == QLatin1String("None")) return;
  MailLinkList(velm::GetSelectedLinks(document, selection));
}

void TdmMain::aToolsMailSendPageExecute() {
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  // Asked before the page is saved, so no file is written that could not be sent.
  if (!MailProgramAnswers()) return;
  TjuTabList* list = Pages ? Pages() : nullptr;
  TjuTab* page = list ? list->ActivePage() : nullptr;
  // A page without a title yet is named by the browser's own name for the location.
  const QString title = page && !page->Title.isEmpty() ? page->Title : browser->LocationName();
  const QString folder = MailFolder();
  const QString sendFolder = folder.isEmpty() ? QString() : NewSendFolder(folder);
  if (sendFolder.isEmpty()) return;
  // Attached under the page's title; the file sits in the private folder.
  const QString path = sendFolder + QLatin1Char('/') + velm::SafeFileName(title) + QStringLiteral(".html");
  // If the source cannot be saved the command ends without starting the mail program, so no
  // message goes out lacking its attachment.
  if (!browser->saveSource(path)) return;
  // Only possible now, since saveSource creates the file; until then the owner-only folder keeps
  // others out.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QStringList arguments = {QStringLiteral("--subject"), title, QStringLiteral("--attach"), path};
  if (!StartProgram || !StartProgram(QStringLiteral("xdg-email"), arguments)) {
    if (ShowNotice) ShowNotice(kNoMailProgram);
  }
}

// Writes up to two shortcuts, independently of each other: a ".desktop" file on the desktop and a
// ".url" file in the folder named in the registry. If the first cannot be made, the second is
// still tried.
void TdmMain::aSendShortcatToDesktopExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  TjuTab* page = list ? list->ActivePage() : nullptr;
  if (!page) return;
  const QString url = list->GetActiveURL();
  const QString title = page->Title.isEmpty() ? url : page->Title;
  // The title may hold anything: as a file name it stays inside the folder.
  const QString name = velm::SafeFileName(title);
  const QString desktop = DesktopFolder ? DesktopFolder() : QString();
  if (desktop.isEmpty() || !QDir(desktop).exists()) {
    // A desktop folder is the desktop's to make; none here means no desktop to show it.
    if (ShowNotice) ShowNotice(QStringLiteral("There is no desktop folder to put the shortcut in."));
  } else {
    QString entry = QStringLiteral("[Desktop Entry]\nVersion=1.0\nType=Link\nName=%1\nURL=%2\nIcon=text-html\n");
    QString oneLineTitle = title;
    // A line break in the title would begin a new key of the entry, so it becomes a blank. In the
    // address breaks are removed altogether, as a blank would change it.
    oneLineTitle.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QString oneLineUrl = url;
    oneLineUrl.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    const QString path = desktop + QLatin1Char('/') + name + QStringLiteral(".desktop");
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
      // Both values go in with one arg call: with two calls in a row, a "%2" inside the title
      // would be replaced by the address.
      file.write(entry.arg(oneLineTitle, oneLineUrl).toUtf8());
      // The permissions are set after commit, when the file stands under its final name.
      if (file.commit())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
  }
  // Where the user has named a folder for Internet shortcuts, a ".url" file goes there too.
  velm::Guard(__LINE__, kLogTag, [&] {
    TRegistry reg;
    // The returns in here leave only the lambda; a missing key, an empty value or a folder that
    // does not exist just means no ".url" file.
    if (!reg.OpenKeyReadOnly(kShellFoldersKey)) return;
    const QString folder = reg.ReadString(QStringLiteral("Desktop"));
    if (folder.isEmpty() || !QDir(folder).exists()) return;
    QString oneLineUrl = url;
    oneLineUrl.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    QSaveFile file(folder + QLatin1Char('/') + name + QStringLiteral(".url"));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QStringLiteral("[InternetShortcut]\r\nURL=%1\r\n").arg(oneLineUrl).toUtf8());
      file.commit();
    }
  });
}

void TdmMain::aFileOpenExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  // A locked page is refused before the dialog appears, so the user does not type an address in
  // vain.
  if (list && CheckPageLocked(list->ActiveId)) return;
  velm::shell::TfrmOpenDialog dialog(frmMain);
  if (dialog.exec() != QDialog::Accepted) return;
  // With the box ticked the second argument is -1, the value OpenContextPage also passes to open a
  // link in a page of its own; otherwise it is 0.
  NavigatePage(dialog.Address(), dialog.chbNewPage->isChecked() ? -1 : 0, 0, velm::kPageOrdinary, -1, false, 0);
}

#pragma once
// The namespace handler: while the main window lives, requests for the
// internal host are answered with content the program makes, and
// advertisements with an empty image; everything else passes untouched.
// It runs on the web layer's internal host and request filter; what it serves
// comes through three callbacks that the data module sets at start-up.
#include "platform/web/InternalHost.h"

#include <QString>

// Host name of the internal pages ("velmorant"). The web layer binds the
// host before the application starts, so a later change is not followed.
extern QString NameSpaceHost;
// Content of an internal address (ProvidePage).
extern velm::web::PageProvider NSGetData;
// The replacement of an advertisement.
extern velm::web::PageProvider NSGetDataEmptyImage;
// Whether a URL is an advertisement; unset = none is.
extern velm::web::AdCheck NSCheckAds;

// Hands the callbacks to the internal host and starts answering (the main
// window calls it when it is created).
void VelmorantNSInit();
// Stops answering (the main window calls it when it is destroyed).
void VelmorantNSFin();

// ---- Command links ("zaziv:") --------------------------------------------------------

namespace velm {

// A command link after its scheme: host lower-cased; path lower-cased with
// one "/" appended; query as written.
struct ZazivCommandLink {
  QString host;
  QString path;
  QString query;
};
ZazivCommandLink ParseZazivCommand(const QString& command);

// What a command link may ask of the program. The main window implements it;
// tests record the calls.
class ZazivCommandTarget {
 public:
  virtual ~ZazivCommandTarget() = default;
  // Makes a named part of the main window blink.
  virtual void Flash(const QString& element) = 0;
  // Triggers an action of the action module or the data module by name.
  virtual void RunAction(const QString& name) = 0;
  // A sheet of the side panel: "favorites", "spider", "pages" or "phonedisc".
  virtual void ShowPanel(const QString& sheet) = 0;
  virtual void HidePanels() = 0;
  virtual void SetStatusBarShown(bool shown) = 0;
  virtual void SetUrlExclusions(bool on) = 0;
  // Drops down a main menu by its component name ("miFile" ...).
  virtual void DropMainMenu(const QString& menuName) = 0;
  // Closes the active page once the browser event that brought the link is over.
  virtual void CloseActivePageLater() = 0;
  // DBID of the favourite with that GUID the current user sees; 0 when none.
  virtual int FavoriteOfGuid(const QString& guid) = 0;
  // Opens the favourite in the active page; false when there is no launcher.
  virtual bool LaunchFavorite(int favorite) = 0;
  virtual void OpenInActivePage(const QString& url) = 0;
  // A command link's address that is not a web address is never opened; the refusal is logged.
  virtual void RefuseAddress(const QString& url) = 0;
  virtual void ShowMessage(const QString& text) = 0;
};

// Runs one command link (the text after "zaziv:") against `target`.
void RunZazivCommand(const QString& command, ZazivCommandTarget& target);

}  // namespace velm

/*
 * Finds and operates another program's windows over the accessibility bus, AT-SPI. Listing
 * top-level windows or children passes each object through Describe(), which gives it a numeric
 * handle and keeps a reference to it; pressing, setting text and checking existence then work from
 * that handle. Two tables hold this state, one from handle to object and one from bus address to
 * handle. Forget() empties both, so callers must list windows again after it.
 */
#include "pagetools/PhoneDiscAtspi.h"

// GLib's headers use "signals" as a name; Qt's keyword must not see them.
#undef signals
#include <atspi/atspi.h>

#include <QCoreApplication>

namespace velm {

namespace {

// Takes over the string and frees it after copying; null gives an empty result, and g_free accepts
// null.
QString TakeString(gchar* text) {
  QString s = text ? QString::fromUtf8(text) : QString();
  g_free(text);
  return s;
}

// A label without its mnemonic marks ("&OK" reads "OK", "&&" reads "&").
QString WithoutMnemonic(const QString& label) {
  QString out;
  out.reserve(label.size());
  for (qsizetype i = 0; i < label.size(); ++i) {
    // The character after a mark is copied without being tested, which is how the second "&" of a
    // pair survives. A single "&" at the very end marks nothing and is kept.
    if (label[i] == u'&' && i + 1 < label.size()) ++i;
    out += label[i];
  }
  return out;
}

DesktopWindowKind KindOf(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
      return DesktopWindowKind::Button;
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
      return DesktopWindowKind::Edit;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_PAGE_TAB_LIST:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
      return DesktopWindowKind::Container;
    default:
      return DesktopWindowKind::Other;
  }
}

}  // namespace

AtspiDesktop::~AtspiDesktop() { Forget(); }

bool AtspiDesktop::Connect() {
  if (connected_) return true;
  // Either variable is enough to go on, since the session bus can also be found through the
  // runtime directory.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    problem_ = QStringLiteral("there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    return false;
  }
  const int result = atspi_init();
  // atspi_init() returns 0 on success and 1 when it was already initialised, so both are fine.
  if (result != 0 && result != 1) {
    problem_ = QStringLiteral("the accessibility bus (AT-SPI) could not be reached");
    return false;
  }
  AtspiAccessible* desktop = atspi_get_desktop(0);
  GError* error = nullptr;
  // The count is not used; the call is made to see whether the bus answers.
  atspi_accessible_get_child_count(desktop, &error);
  g_object_unref(desktop);
  if (error) {
    problem_ = QStringLiteral("the accessibility bus (AT-SPI) does not answer: %1").arg(QString::fromUtf8(error->message));
    g_error_free(error);
    return false;
  }
  // Set only after a full success, so after a failure the next call tries again and can clear the
  // problem.
  connected_ = true;
  problem_.clear();
  return true;
}

QString AtspiDesktop::Problem() {
  Connect();
  return problem_;
}

// Takes over the caller's reference to the object. A new object is kept until Forget(); for a
// known one the extra reference is dropped and the stored object used.
DesktopWindow AtspiDesktop::Describe(AtspiAccessible* object) {
  DesktopWindow w;
  const AtspiObject* where = reinterpret_cast<const AtspiObject*>(object);
  // Bus name and object path together identify an object, so it keeps its handle from one listing
  // to the next. OpenIndex() relies on this when it compares page handles to see whether the page
  // has changed.
  const QString key = QString::fromUtf8(where->app ? where->app->bus_name : "") + u' ' + QString::fromUtf8(where->path);
  if (const DesktopHandle known = handles_.value(key)) {
    w.handle = known;
    g_object_unref(object);
    object = objects_.value(known);
  } else {
    w.handle = next_++;
    objects_.insert(w.handle, object);
    handles_.insert(key, w.handle);
  }
  GError* error = nullptr;
  w.text = WithoutMnemonic(TakeString(atspi_accessible_get_name(object, &error)));
  // GLib calls expect a null error on entry, so it is cleared after each call even though its
  // content is not used.
  g_clear_error(&error);
  const AtspiRole role = atspi_accessible_get_role(object, &error);
  g_clear_error(&error);
  w.kind = KindOf(role);
  // An alert counts as a dialog although KindOf() gives it Other; the start-up dialog is
  // recognised by this flag, not by its kind.
  w.dialog = role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT;
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    // VISIBLE alone is not enough: SHOWING also requires the object's ancestors to be shown.
    w.visible = atspi_state_set_contains(states, ATSPI_STATE_VISIBLE) &&
                atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    w.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED) ||
                atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
    g_object_unref(states);
  }
  return w;
}

QList<DesktopWindow> AtspiDesktop::TopLevelWindows(qint64 pid) {
  QList<DesktopWindow> windows;
  if (!Connect()) return windows;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  GError* error = nullptr;
  const int apps = atspi_accessible_get_child_count(desktop, &error);
  g_clear_error(&error);
  for (int i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    g_clear_error(&error);
    if (!app) continue;
    // Only the bus is asked for the process id: never a call into another
    // program (or into this one) for an application that is not ours.
    const guint appPid = atspi_accessible_get_process_id(app, &error);
    g_clear_error(&error);
    if (qint64(appPid) != pid || pid == QCoreApplication::applicationPid()) {
      g_object_unref(app);
      continue;
    }
    // The library caches what it has read. Without this, repeated polling could miss windows
    // opened since the last look.
    atspi_accessible_clear_cache(app);
    const int count = atspi_accessible_get_child_count(app, &error);
    g_clear_error(&error);
    for (int j = 0; j < count; ++j) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, j, &error);
      g_clear_error(&error);
      if (window) windows << Describe(window);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return windows;
}

QList<DesktopWindow> AtspiDesktop::Children(DesktopHandle handle) {
  QList<DesktopWindow> children;
  AtspiAccessible* parent = Object(handle);
  if (!parent) return children;
  atspi_accessible_clear_cache(parent);
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(parent, &error);
  g_clear_error(&error);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
    g_clear_error(&error);
    if (child) children << Describe(child);
  }
  return children;
}

bool AtspiDesktop::Press(DesktopHandle handle) {
  AtspiAccessible* button = Object(handle);
  if (!button) return false;
  AtspiAction* action = atspi_accessible_get_action_iface(button);
  if (!action) return false;
  GError* error = nullptr;
  // Action 0 is the first one the button offers. The result tells whether it was carried out, and
  // callers wait for its effect on the windows themselves.
  const gboolean done = atspi_action_do_action(action, 0, &error);
  g_clear_error(&error);
  g_object_unref(action);
  return done;
}

bool AtspiDesktop::SetText(DesktopHandle handle, const QString& text) {
  AtspiAccessible* edit = Object(handle);
  if (!edit) return false;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(edit);
  if (!editable) return false;
  GError* error = nullptr;
  // Replaces the whole content, so nothing of an earlier look-up stays in the box.
  const gboolean done = atspi_editable_text_set_text_contents(editable, text.toUtf8().constData(), &error);
  g_clear_error(&error);
  g_object_unref(editable);
  return done;
}

bool AtspiDesktop::Exists(DesktopHandle handle) {
  AtspiAccessible* object = Object(handle);
  if (!object) return false;
  GError* error = nullptr;
  // With the cache cleared, the role has to be asked for afresh. An object that has gone shows
  // itself by an error, an invalid role, a missing state set or the DEFUNCT state.
  atspi_accessible_clear_cache(object);
  const AtspiRole role = atspi_accessible_get_role(object, &error);
  const bool failed = error != nullptr;
  g_clear_error(&error);
  if (failed || role == ATSPI_ROLE_INVALID) return false;
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  const bool defunct = !states || atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
  if (states) g_object_unref(states);
  return !defunct;
}

void AtspiDesktop::Forget() {
  // Releases the one reference held for each object. The handle counter is not reset here, so
  // numbers given out before are not used again for new windows.
  for (AtspiAccessible* object : std::as_const(objects_)) g_object_unref(object);
  objects_.clear();
  handles_.clear();
}

}  // namespace velm

/*
 * Keeps named copies of the settings as registry keys and carries out the commands that create,
 * list, choose, delete, export and import them. The active profile is named in two places, the
 * SettingsProfile member and the value "settings" under the base key, and both change before
 * settings are reloaded or saved. Helpers throw on a registry failure; the commands catch it, log
 * it and end there. Export turns a key into escaped rows that Xmlu writes, and import scans such
 * rows back into new keys.
 */
#include "store/Settingsu.h"

#include "platform/registry/Registry.h"
#include "store/Kestdm.h"
#include "store/Kestsettings.h"
#include "store/SettingsWindow.h"
#include "store/Utilsu.h"
#include "store/Xmlu.h"

#include <QFile>

#include <climits>

namespace velm {

namespace {

constexpr const char* kKind = "settings_profiles";
constexpr const char* kAppName = "Velmorant";

SettingsDialogs& DialogsOf(const TKestrovaSettings* s) {
  if (s) return s->UseDialogs();
  if (dmKestrova) return dmKestrova->UseDialogs();
  return DefaultSettingsDialogs();
}

QWidget* OwnerOf(const TKestrovaSettings& s) { return s.MainWindow ? s.MainWindow->DialogOwner() : nullptr; }

void LogFrmMain(int line, const std::exception& e) {
  LogSettingsError(HandlerLogMessage(line, kLogTagFrmMain, e));
}

// Turns a refused open into an exception, so callers can use `reg` afterwards without a check of
// their own. The leading backslash is added here; `key` comes without it.
void OpenOrThrow(TRegistry& reg, const QString& key, bool canCreate) {
  if (!reg.OpenKey(QLatin1Char('\\') + key, canCreate)) throw ERegistryException("the key cannot be opened");
}

void WriteActiveProfile(const QString& keyName) {
  TRegistry reg;
  OpenOrThrow(reg, SettingsBaseKey(), true);
  reg.WriteString(QStringLiteral("settings"), keyName);
}

int NextProfileNumber(int highest) {
  if (highest >= INT_MAX) throw ERegistryException("no profile number is left");
  return highest + 1;
}

}  // namespace

QString ProfileKeyName(int number) { return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0')); }

// Base 10 is explicit, so leading zeros do no harm: "0000000012" gives 12. A number too large for
// int gives 0 as well.
int ProfileNumber(const QString& keyName) {
  bool ok = false;
  const int n = keyName.toInt(&ok, 10);
  return ok ? n : 0;
}

// Takes the maximum and not the count, because deletions leave gaps: with 1, 2 and 5 present it
// returns 5, and the next profile is 6. A missing Profiles key is created and gives 0.
int HighestProfileNumber() {
  TRegistry reg;
  OpenOrThrow(reg, SettingsProfilesKey(), true);
  int highest = 0;
  for (const QString& name : reg.GetKeyNames()) highest = std::max(highest, ProfileNumber(name));
  return highest;
}

SettingsProfileList ListSettingsProfiles(const QString& activeProfile) {
  SettingsProfileList list;
  try {
    TRegistry reg;
    OpenOrThrow(reg, SettingsProfilesKey(), true);
    const QStringList names = reg.GetKeyNames();
    for (const QString& name : names) {
      TRegistry key;
      OpenOrThrow(key, SettingsProfileKey(name), false);
      // The size before the append is the index this entry is about to get.
      if (name == activeProfile) list.selected = int(list.entries.size());
      list.entries.append({key.ReadString(QString()), ProfileNumber(name), name});
    }
  } catch (const std::exception& e) {
    list.selected = -1;  // a failed fill leaves the list as far as it got
    LogFrmMain(4931, e);
  }
  return list;
}

void ChooseSettingsProfile(TKestrovaSettings& settings, const QString& keyName) {
  try {
    // Both records of the active profile are changed before SettingsLoad runs, so the reload meets
    // the new choice.
    settings.SettingsProfile = keyName;
    WriteActiveProfile(settings.SettingsProfile);
    settings.SettingsLoad();
    // The page captions have no setter: the profile's length shows at once.
    settings.ReapplyTabCaptions();
  } catch (const std::exception& e) {
    LogFrmMain(4948, e);
  }
}

void DeleteSettingsProfile(TKestrovaSettings& settings, const QString& keyName, const QString& label) {
  if (keyName.isEmpty()) return;  // would name the whole Profiles key
  try {
    const QString question =
        QStringLiteral("Are you sure you want to delete profile \"") + label + QStringLiteral("\"?");
    if (!DialogsOf(&settings).ConfirmYesNo(OwnerOf(settings), question)) return;
    RegDeleteKeyTree(SettingsProfileKey(keyName));
    // Deleting another profile needs no reload. For the active one the name is cleared in both
    // places first, or SettingsLoad would run with a profile whose key is gone.
    if (keyName == settings.SettingsProfile) {
      settings.SettingsProfile.clear();
      WriteActiveProfile(QString());
      settings.SettingsLoad();
      settings.ReapplyTabCaptions();
    }
  } catch (const std::exception& e) {
    LogFrmMain(4976, e);
  }
}

// Collects the rows in memory before the file is touched, so a registry failure leaves an existing
// file as it was. `error` must not be null, as it is written without a check.
bool WriteSettingsProfileFile(const QString& keyName, const QString& path, QString* error) {
  if (keyName.isEmpty()) {
    *error = QLatin1String(kCantReadProfile);
    return false;
  }
  QStringList rows;
  try {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + SettingsProfileKey(keyName))) {
      *error = QLatin1String(kCantReadProfile);
      return false;
    }
    // Names and texts are escaped because the scanner that reads the file back takes a raw
    // less-than sign for the start of a tag.
    for (const QString& name : reg.GetValueNames()) {
      rows << QStringLiteral("<V><N>") + XmlEscape(name) + QStringLiteral("</N><S>") +
                  XmlEscape(reg.ReadString(name)) + QStringLiteral("</S></V>");
    }
  } catch (const std::exception& e) {
    LogFrmMain(5033, e);
    *error = QLatin1String(kCantReadProfile);
    return false;
  }
  const QStringList lines =
      XmlExchangeLines(QLatin1String(kAppName), QLatin1String(kKind), QStringLiteral("PROFILE"), rows);
  // The file is replaced only when written whole; a failure leaves no partial file.
  return SaveXmlExchangeFile(path, lines, error);
}

bool ExportSettingsProfile(TKestrovaSettings& settings, const QString& keyName) {
  try {
    SettingsDialogs& dialogs = DialogsOf(&settings);
    const QString path = dialogs.SaveFileName(OwnerOf(settings));
    if (path.isEmpty()) return false;
    QString error;
    if (!WriteSettingsProfileFile(keyName, path, &error)) {
      dialogs.ShowMessage(OwnerOf(settings), error);
      return false;
    }
    dialogs.ShowMessage(OwnerOf(settings), QLatin1String(kProfileSaved));
    return true;
  } catch (const std::exception& e) {
    LogFrmMain(5033, e);
    return false;
  }
}

void LoadSettingsProfileFile(TKestrovaSettings& settings) {
  try {
    const QString path = DialogsOf(&settings).OpenFileName(OwnerOf(settings));
    if (path.isEmpty()) return;
    const ProfileImportResult result = ImportSettingsProfilesFile(path);
    if (result.error == QLatin1String(kXmlInvalidFile) || result.error == QLatin1String(kXmlUnknownVersion))
      DialogsOf(&settings).ShowMessage(OwnerOf(settings), result.error);
  } catch (const std::exception& e) {
    LogFrmMain(5057, e);
  }
}

ProfileImportResult ImportSettingsProfilesFile(const QString& path) {
  ProfileImportResult result;
  // The block name is left empty because a file may hold several PROFILE elements: a named block
  // would return the first one alone, while the whole content lets the scanner below go from one
  // to the next.
  const XmlExchangeContent file =
      ReadXmlExchangeFile(path, QLatin1String(kAppName), QLatin1String(kKind), QString());
  if (!file.ok()) {
    result.error = file.error;
    return result;
  }
  try {
    // Read once and then counted up here: with 7 as the highest, three profiles become 8, 9 and
    // 10.
    int number = HighestProfileNumber();
    XmlElementScanner profiles(file.content, u"PROFILE");
    XmlElementScanner::Match profile;
    // A true result without `found` marks a malformed element; the import stops there and keeps
    // what came before.
    while (profiles.Next(&profile) && profile.found) {
      number = NextProfileNumber(number);
      TRegistry reg;
      OpenOrThrow(reg, SettingsProfileKey(ProfileKeyName(number)), true);
      // The matches of the inner scanner point into this string, so it must outlive the loop over
      // the values.
      const QString text = profile.inner.toString();
      XmlElementScanner values(text, u"V");
      XmlElementScanner::Match v;
      while (values.Next(&v) && v.found) {
        const QString inner = v.inner.toString();
        // Unescaped after the element is cut out; done earlier, an escaped less-than sign in a
        // value would look like a tag.
        const QString name = XmlUnescape(XmlGetElement(inner, QStringLiteral("N")));
        const QString value = XmlUnescape(XmlGetElement(inner, QStringLiteral("S")));
        if (name.isEmpty()) {
          reg.WriteString(QString(), value);  // the label
        } else if (const SettingDescriptor* d = FindSetting(name)) {
          // Written under the descriptor's own name, not under the text taken from the file.
          reg.WriteString(QLatin1String(d->name), value);
        } else {
          ++result.skippedValues;
        }
      }
      ++result.imported;
    }
  } catch (const std::exception& e) {
    result.error = QString::fromUtf8(e.what());  // the profiles written so far stay
  }
  return result;
}

}  // namespace velm

int ImportSettingsProfiles(const QString& path) {
  const velm::ProfileImportResult result = velm::ImportSettingsProfilesFile(path);
  if (result.error == QLatin1String(velm::kXmlInvalidFile) ||
      result.error == QLatin1String(velm::kXmlUnknownVersion))
    velm::DialogsOf(nullptr).ShowMessage(nullptr, result.error);
  return result.imported;
}

void TKestrovaSettings::aSettingsSaveExecute(QObject*) {
  try {
    QString label;
    if (!UseDialogs().InputQuery(MainWindow ? MainWindow->DialogOwner() : nullptr, QStringLiteral("Create new profile"),
                                 QStringLiteral("Please type label:"), &label) ||
        label.isEmpty())
      return;
    const QString keyName = velm::ProfileKeyName(velm::NextProfileNumber(velm::HighestProfileNumber()));
    TRegistry reg;
    velm::OpenOrThrow(reg, velm::SettingsProfileKey(keyName), true);
    reg.WriteString(QString(), label);
    // RegWriteString directs writes for the Settings section to the profile named here, so the
    // member is set before SettingsSave.
    SettingsProfile = keyName;
    velm::WriteActiveProfile(keyName);
    SettingsSave();
  } catch (const std::exception& e) {
    // An action's error ends it where it is, is logged and shown.
    velm::LogSettingsError(velm::MethodLogMessage("TdmKestrova::aSettingsSaveExecute Exception:\n", e));
    UseDialogs().ShowMessage(MainWindow ? MainWindow->DialogOwner() : nullptr, QString::fromUtf8(e.what()));
  }
}

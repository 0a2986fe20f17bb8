#pragma once
#include <QList>
#include <QString>

class TKestrovaSettings;

// Settings profiles: named copies of the settings values, one registry key
// each under ...\Settings\Profiles, named by the profile number in ten digits.
// The main window's profile lists and commands call the routines below.

// Reads an exchange file of the kind settings_profiles and adds every
// profile in it under the next free numbers. Returns the number of profiles
// imported (0 when the file was refused, with "Invalid file" or "Unknown
// version" shown). Only the label and the names of settings values are
// written; other value names are skipped.
int ImportSettingsProfiles(const QString& path);

namespace velm {

class SettingsDialogs;

// Ten digits with leading zeros: 1 -> "0000000001".
QString ProfileKeyName(int number);
// The number of a key name; 0 when it is not a whole number.
int ProfileNumber(const QString& keyName);
// The largest profile number; 0 when there is none.
int HighestProfileNumber();

struct SettingsProfileEntry {
  QString label;
  int number = 0;
  QString keyName;  // the key the entry stands for
};
struct SettingsProfileList {
  QList<SettingsProfileEntry> entries;  // in registry order
  int selected = -1;                    // the active profile's entry, -1 when not met
};
// The entries of a profile list, the active profile selected.
SettingsProfileList ListSettingsProfiles(const QString& activeProfile);

// The commands act on the key of the chosen entry (a key made by hand whose
// name is not a number included).
// Makes a profile active and reloads every setting from it.
void ChooseSettingsProfile(TKestrovaSettings& settings, const QString& keyName);
// Asks, then deletes a profile; deleting the active one reloads the base settings.
void DeleteSettingsProfile(TKestrovaSettings& settings, const QString& keyName, const QString& label);
// Asks for a file and writes the profile into it. False when nothing was written.
bool ExportSettingsProfile(TKestrovaSettings& settings, const QString& keyName);
// Writes the profile into the file; on failure `error` gets the message for
// the user and no file is left behind (an existing file is kept unchanged).
bool WriteSettingsProfileFile(const QString& keyName, const QString& path, QString* error);
// "Load profile...": asks for a file and imports it.
void LoadSettingsProfileFile(TKestrovaSettings& settings);

struct ProfileImportResult {
  int imported = 0;
  int skippedValues = 0;  // value names that are not settings values
  QString error;          // "Invalid file" / "Unknown version" / a registry failure
};
// The import without any message; ImportSettingsProfiles shows the error.
ProfileImportResult ImportSettingsProfilesFile(const QString& path);

inline constexpr const char* kProfileSaved = "Profile saved.";
inline constexpr const char* kCantReadProfile = "Can't read profile information.";

}  // namespace velm

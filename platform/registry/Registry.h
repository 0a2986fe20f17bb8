#pragma once
// Settings store with registry-style keys and typed values.
//
// Keys are backslash paths under one of three roots; each key holds named
// values of type string, integer (32-bit) or binary. Everything lives in one
// SQLite file per user, $XDG_CONFIG_HOME/Quillmarsh/registry.sqlite
// (~/.config when XDG_CONFIG_HOME is unset), opened through SQLCipher's
// library without a key.
//
// All three roots are emulated per user inside that one file:
//   HKEY_CURRENT_USER  - this user's settings.
//   HKEY_LOCAL_MACHINE - what the program would find machine-wide (sibling
//                        programs, browser version...); per user here, and
//                        empty until something writes it.
//   HKEY_CLASSES_ROOT  - file-type and protocol registrations; per user here.
//
// Semantics:
// - Key paths and value names compare without regard to letter case and keep
//   the case they were created with.
// - GetKeyNames lists sub-keys in name order (case-insensitive);
//   GetValueNames lists values in creation order (overwriting a value keeps
//   its place).
// - Every write is one atomic transaction; two processes may use the store at
//   once (WAL journal, busy time-out).
// - A key deleted while open (by this or another accessor or process): reads
//   find nothing there and writes throw; nothing is left behind in it.
// - The store file is created readable and writable by its user only.
// - A damaged store file is moved aside (next to it, suffix ".damaged-<time>")
//   with a warning, and a fresh store is started.
// - A TRegistry object belongs to the thread that created it. Each thread
//   reuses one connection per store file.
// - Calls that answer with bool (OpenKey, KeyExists, ValueExists...) answer
//   false when the store cannot be used; every other read, listing and write
//   throws ERegistryException then.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <QList>
#include <stdexcept>

namespace velm {
class RegistryStore;

// A damaged store file found at open and moved aside (a fresh store took its
// place): where it was, where it went and what was wrong with it.
struct MovedAsideStore {
  QString file, aside, problem;
};
// The stores moved aside since the last call, each reported once.
QList<MovedAsideStore> TakeMovedAsideStores();
}

enum class TRegRoot { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };
enum class TRegDataType { rdUnknown /* missing */, rdString, rdInteger, rdBinary };

class ERegistryException : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

class TRegistry {  // one open key at a time
 public:
  TRegistry();                                   // RootKey = HKEY_CURRENT_USER, this user's store file
  explicit TRegistry(const QString& storeFile);  // a given store file (tests, benchmarks)
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  TRegistry(TRegistry&&) = default;
  TRegistry& operator=(TRegistry&&) = default;

  // Changing RootKey acts like closing the open key: the next relative path
  // starts at the new root.
  TRegRoot RootKey = TRegRoot::HKEY_CURRENT_USER;

  // "\\A\\B" is absolute from the root; "A\\B" is relative to the open key
  // (to the root when none is open). Empty path parts are ignored. Returns
  // false when the key is missing and !canCreate; the open key then stays.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);  // writes through it throw
  void CloseKey();
  // Path of the open key without a leading backslash ("Software\\Quillmarsh"),
  // in the case it was created with; "" when no key is open.
  QString CurrentPath() const;

  bool KeyExists(const QString& key);
  bool CreateKey(const QString& key);  // true when it exists afterwards
  bool DeleteKey(const QString& key);  // with its whole tree; false when missing

  // Values of the open key (of the root when none is open).
  bool ValueExists(const QString& name);  // "" is the key's default value
  TRegDataType GetDataType(const QString& name);
  QString ReadString(const QString& name);  // "" when missing; throws when the value has another type
  void WriteString(const QString& name, const QString& value);
  int ReadInteger(const QString& name);  // throws when missing or another type
  void WriteInteger(const QString& name, int value);
  QByteArray ReadBinaryData(const QString& name);  // throws when missing or another type
  void WriteBinaryData(const QString& name, const QByteArray& data);
  // A string holding an integer ("1"/"0") or an integer value: true when not 0.
  // Throws when missing, another type, or a string that is not an integer.
  bool ReadBool(const QString& name);
  void WriteBool(const QString& name, bool value);  // writes the string "1" or "0"
  QStringList GetValueNames();  // creation order
  QStringList GetKeyNames();    // name order, case-insensitive
  bool DeleteValue(const QString& name);

  // Where TRegistry() keeps its data: $XDG_CONFIG_HOME/Quillmarsh/registry.sqlite.
  static QString DefaultStoreFile();
  // Closes this thread's cached connections that no TRegistry still uses.
  static void ReleaseThreadConnections();

 private:
  struct Target {
    int root = 0;
    QString path;  // display path, parts joined with '\\', no leading backslash
  };
  Target Resolve(const QString& key) const;
  bool IsOpenHere() const;
  std::int64_t CurrentKeyId() const;
  velm::RegistryStore& Store() const;  // throws when the store is unavailable
  void CheckWritable() const;

  std::shared_ptr<velm::RegistryStore> store_;
  QString storeError_;
  bool open_ = false;
  bool readOnly_ = false;
  TRegRoot openRoot_ = TRegRoot::HKEY_CURRENT_USER;
  std::int64_t currentKey_ = 0;
  QString currentPath_;
};

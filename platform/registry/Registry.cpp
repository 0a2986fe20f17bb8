/*
 * Maps key paths and typed values onto a RegistryStore that accessors of one thread share per
 * file. An accessor remembers the id and path of its open key; value calls and relative paths
 * start there, or at the current root when no open key applies. Its store calls go through
 * Store(), which throws when opening failed or the calling thread is not the owner. Methods
 * wrapped in Guarded turn that exception into false, the others pass it on. Value writers call
 * CheckWritable before they touch the store.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QtDebug>

using velm::RegistryStore;
using velm::RegValueRow;
using velm::RegValueType;

namespace {

std::string Message(const char* text, const QString& name) {
  return QString::fromUtf8(text).arg(name).toStdString();
}

// Drops empty parts, so \A\\B gives A\B, and a lone backslash gives the empty path that stands for
// a root.
QString JoinParts(const QString& path) {
  return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Bool-answering calls report a store failure as "no" and leave a trace.
template <typename F>
bool Guarded(const char* what, F&& f) {
  // Only ERegistryException becomes false; anything else, such as a failed allocation, still
  // reaches the caller.
  try {
    return f();
  } catch (const ERegistryException& e) {
    qWarning("Registry %s failed: %s", what, e.what());
    return false;
  }
}

}  // namespace

TRegistry::TRegistry() : TRegistry(DefaultStoreFile()) {}

TRegistry::TRegistry(const QString& storeFile) {
  try {
    // A failure does not leave the constructor: store_ stays null and the kept text is thrown by
    // Store() at the first use.
    store_ = RegistryStore::ForThread(storeFile);
  } catch (const ERegistryException& e) {
    storeError_ = QString::fromStdString(e.what());
    qWarning("%s", e.what());
  }
}

// Gives up only this accessor's share; the thread's cache can keep the connection open for the
// next one.
TRegistry::~TRegistry() = default;

QString TRegistry::DefaultStoreFile() {
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Quillmarsh/registry.sqlite");
}

void TRegistry::ReleaseThreadConnections() { RegistryStore::ReleaseThreadConnections(); }

RegistryStore& TRegistry::Store() const {
  if (!store_) throw ERegistryException(storeError_.toStdString());
  // The connection is opened with SQLITE_OPEN_NOMUTEX, so SQLite does not guard it against use
  // from two threads.
  if (!store_->OwnedByThisThread())
    throw ERegistryException("Registry: an accessor was used from another thread than the one that created it");
  return *store_;
}

// RootKey is a public field that changes without a call, so the root is compared on each use.
// Setting it back to the old root makes the open key count again.
bool TRegistry::IsOpenHere() const { return open_ && openRoot_ == RootKey; }

std::int64_t TRegistry::CurrentKeyId() const {
  return IsOpenHere() ? currentKey_ : RegistryStore::RootId(int(RootKey));
}

// With Software\Quillmarsh open, A\B becomes Software\Quillmarsh\A\B, \A\B becomes A\B, and an
// empty key means the open key itself. The leading backslash is looked for in the raw key because
// JoinParts removes it.
TRegistry::Target TRegistry::Resolve(const QString& key) const {
  Target t{int(RootKey), JoinParts(key)};
  if (!key.startsWith(QLatin1Char('\\')) && IsOpenHere() && !currentPath_.isEmpty())
    t.path = t.path.isEmpty() ? currentPath_ : currentPath_ + QLatin1Char('\\') + t.path;
  return t;
}

void TRegistry::CheckWritable() const {
  if (readOnly_ && IsOpenHere()) throw ERegistryException("Failed to set data: the key is open read-only");
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  return Guarded("OpenKey", [&] {
    const Target t = Resolve(key);
    // Fetched before the root shortcut, so opening a root also answers false when the store is
    // unavailable.
    auto& store = Store();
    std::optional<velm::RegKeyRow> row;
    if (t.path.isEmpty()) row = velm::RegKeyRow{RegistryStore::RootId(t.root), QString()};
    else row = store.FindKey(t.root, t.path);
    if (!row && canCreate) row = store.CreateKeyPath(t.root, t.path);
    if (!row) return false;
    // State changes only once a row is there; a missing key or a store failure leaves the former
    // key open in its former mode.
    open_ = true;
    readOnly_ = false;
    openRoot_ = RootKey;
    currentKey_ = row->id;
    // Takes the stored spelling: opening "software" on a key created as "Software" gives
    // "Software".
    currentPath_ = row->path;
    return true;
  });
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  if (!OpenKey(key, false)) return false;
  // Set last, because OpenKey clears the flag on success.
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  readOnly_ = false;
  currentKey_ = 0;
  currentPath_.clear();
}

QString TRegistry::CurrentPath() const { return IsOpenHere() ? currentPath_ : QString(); }

bool TRegistry::KeyExists(const QString& key) {
  return Guarded("KeyExists", [&] {
    const Target t = Resolve(key);
    return t.path.isEmpty() || Store().FindKey(t.root, t.path).has_value();
  });
}

bool TRegistry::CreateKey(const QString& key) {
  return Guarded("CreateKey", [&] {
    const Target t = Resolve(key);
    if (t.path.isEmpty()) return true;
    auto& store = Store();
    // Looking first spares an existing key the write transaction. Missing parents are created
    // along with the key, and the open key stays as it was.
    if (!store.FindKey(t.root, t.path)) store.CreateKeyPath(t.root, t.path);
    return true;
  });
}

bool TRegistry::DeleteKey(const QString& key) {
  return Guarded("DeleteKey", [&] {
    const Target t = Resolve(key);
    // An empty path here means a root, which DeleteKeyTree declines with false. An empty key while
    // one is open resolves to that open key and deletes it with its tree.
    return Store().DeleteKeyTree(t.root, t.path);
  });
}

bool TRegistry::ValueExists(const QString& name) {
  return Guarded("ValueExists", [&] { return Store().ReadValue(CurrentKeyId(), name).has_value(); });
}

TRegDataType TRegistry::GetDataType(const QString& name) {
  const auto row = Store().ReadValue(CurrentKeyId(), name);
  if (!row) return TRegDataType::rdUnknown;
  switch (row->type) {
    case RegValueType::String: return TRegDataType::rdString;
    case RegValueType::Integer: return TRegDataType::rdInteger;
    case RegValueType::Binary: return TRegDataType::rdBinary;
  }
  return TRegDataType::rdUnknown;
}

QString TRegistry::ReadString(const QString& name) {
  const auto row = Store().ReadValue(CurrentKeyId(), name);
  if (!row) return QString();
  if (row->type != RegValueType::String) throw ERegistryException(Message("Invalid data type for '%1'", name));
  return row->text;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  CheckWritable();
  RegValueRow row;
  row.type = RegValueType::String;
  row.text = value;
  Store().WriteValue(CurrentKeyId(), name, row);
}

int TRegistry::ReadInteger(const QString& name) {
  const auto row = Store().ReadValue(CurrentKeyId(), name);
  if (!row) throw ERegistryException(Message("Failed to get data for '%1'", name));
  if (row->type != RegValueType::Integer) throw ERegistryException(Message("Invalid data type for '%1'", name));
  // The stored number is 64 bits wide, but WriteInteger takes an int, so what it wrote fits.
  return int(row->integer);
}

void TRegistry::WriteInteger(const QString& name, int value) {
  CheckWritable();
  RegValueRow row;
  row.type = RegValueType::Integer;
  row.integer = value;
  Store().WriteValue(CurrentKeyId(), name, row);
}

QByteArray TRegistry::ReadBinaryData(const QString& name) {
  const auto row = Store().ReadValue(CurrentKeyId(), name);
  if (!row) throw ERegistryException(Message("Failed to get data for '%1'", name));
  if (row->type != RegValueType::Binary) throw ERegistryException(Message("Invalid data type for '%1'", name));
  return row->bytes;
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data) {
  CheckWritable();
  RegValueRow row;
  row.type = RegValueType::Binary;
  row.bytes = data;
  Store().WriteValue(CurrentKeyId(), name, row);
}

bool TRegistry::ReadBool(const QString& name) {
  const auto row = Store().ReadValue(CurrentKeyId(), name);
  if (!row) throw ERegistryException(Message("Failed to get data for '%1'", name));
  if (row->type == RegValueType::Integer) return row->integer != 0;
  if (row->type == RegValueType::String) {
    bool ok = false;
    // " 1 " and "-2" read as true and "0" as false; "yes", an empty string or a number beyond int
    // falls through to the throw.
    const int n = row->text.trimmed().toInt(&ok);
    if (ok) return n != 0;
  }
  throw ERegistryException(Message("Invalid data type for '%1'", name));
}

void TRegistry::WriteBool(const QString& name, bool value) {
  // Stored as a string, so ReadBool and ReadString can read it back while ReadInteger throws. The
  // read-only check happens in WriteString.
  WriteString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TRegistry::GetValueNames() { return Store().ValueNames(CurrentKeyId()); }

QStringList TRegistry::GetKeyNames() { return Store().KeyNames(CurrentKeyId()); }

bool TRegistry::DeleteValue(const QString& name) {
  // Answers false quietly; CheckWritable inside Guarded would give the same answer but log a
  // warning.
  if (readOnly_ && IsOpenHere()) return false;
  return Guarded("DeleteValue", [&] { return Store().DeleteValue(CurrentKeyId(), name); });
}

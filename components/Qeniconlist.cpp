/*
 * Keeps an ordered list of owned icons, where a null entry stands for an empty place. The callers'
 * icons are copied in, and Adopt hooks the list's own copies so that a later change inside an icon
 * also reports through Changed. Editing methods end in Changed, which calls OnChange unless an
 * update is open; batch methods open an UpdateScope and so report once at its end. Loading builds
 * a separate vector first and swaps it in after the last entry has been read.
 */
#include "components/Qeniconlist.h"

#include "components/ClassLibraryErrors.h"

#include <QBuffer>
#include <QtEndian>

using velm::EListError;
using velm::EReadError;
using velm::TIcon;

namespace {
// Opens an update and closes it however the block is left.
struct UpdateScope {
  TqenIconList& list;
  explicit UpdateScope(TqenIconList& l) : list(l) { list.BeginUpdate(); }
  ~UpdateScope() { list.EndUpdate(); }
};

void WriteInt(QIODevice& stream, qint32 value) {
  const qint32 le = qToLittleEndian(value);
  if (stream.write(reinterpret_cast<const char*>(&le), 4) != 4) throw EReadError("Stream write error");
}
}  // namespace

// The handlers capture this list, so they are cut before the entries are destroyed and no icon can
// call back into a half-destroyed list.
TqenIconList::~TqenIconList() {
  for (Entry& e : entries_)
    if (e) e->OnChange = nullptr;
}

// The handler stays right through Exchange and Move, because those keep the icon in the same list.
TqenIconList::Entry TqenIconList::Adopt(Entry icon) {
  icon->OnChange = [this](QObject*) { Changed(); };
  return icon;
}

// Limit is inclusive: callers pass GetCount() - 1 to address an existing entry and GetCount()
// where appending is allowed. For an empty list the first form gives -1 and rejects every index.
void TqenIconList::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index > Limit) throw EListError(QString("List index out of bounds (%1)").arg(Index));
}

TIcon* TqenIconList::Get(int Index) const {
  CheckIndex(Index, GetCount() - 1);
  return entries_[size_t(Index)].get();
}

void TqenIconList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

// A surplus call is ignored. The outermost close reports a change even if nothing was altered in
// between.
void TqenIconList::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

int TqenIconList::Add(const TIcon* Icon) {
  Insert(GetCount(), Icon);
  return GetCount() - 1;
}

// The copy is filled before Adopt hooks it, so the list reports once, and a throwing Assign leaves
// the list untouched.
void TqenIconList::Insert(int Index, const TIcon* Icon) {
  CheckIndex(Index, GetCount());
  auto icon = std::make_unique<TIcon>();
  icon->Assign(Icon);
  entries_.insert(entries_.begin() + Index, Adopt(std::move(icon)));
  Changed();
}

int TqenIconList::AddResource(const QString& Name) {
  InsertResource(GetCount(), Name);
  return GetCount() - 1;
}

void TqenIconList::InsertResource(int Index, const QString& Name) {
  CheckIndex(Index, GetCount());
  auto icon = std::make_unique<TIcon>();
  icon->LoadFromFile(Name);  // a failed load frees the icon on the way out
  entries_.insert(entries_.begin() + Index, Adopt(std::move(icon)));
  Changed();
}

// If one name fails to load, the exception passes on, the icons added before it stay, and the
// update is still closed.
void TqenIconList::LoadResource(const QStringList& Names) {
  UpdateScope update(*this);
  for (const QString& name : Names) AddResource(name);
}

// An Index equal to the count appends: with 3 entries, Put(3, icon) makes a fourth.
void TqenIconList::Put(int Index, const TIcon* Icon) {
  CheckIndex(Index, GetCount());
  UpdateScope update(*this);
  if (Index == GetCount()) Add(nullptr);
  // The reference is taken after Add, which may reallocate the vector.
  Entry& entry = entries_[size_t(Index)];
  if (!entry) entry = Adopt(std::make_unique<TIcon>());
  entry->Assign(Icon);
  Changed();
}

void TqenIconList::Delete(int Index) {
  CheckIndex(Index, GetCount() - 1);
  Entry& entry = entries_[size_t(Index)];
  if (entry) entry->OnChange = nullptr;
  entries_.erase(entries_.begin() + Index);
  Changed();
}

// Deleting from the end means no remaining entry has to shift.
void TqenIconList::Clear() {
  UpdateScope update(*this);
  for (int i = GetCount() - 1; i >= 0; --i) Delete(i);
}

void TqenIconList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1, GetCount() - 1);
  CheckIndex(Index2, GetCount() - 1);
  std::swap(entries_[size_t(Index1)], entries_[size_t(Index2)]);
  Changed();
}

// NewIndex is the final position, counted after the removal: moving 0 to 2 in A B C D leaves B C
// D, then gives B C A D.
void TqenIconList::Move(int CurIndex, int NewIndex) {
  CheckIndex(CurIndex, GetCount() - 1);
  CheckIndex(NewIndex, GetCount() - 1);
  if (CurIndex == NewIndex) return;
  Entry moved = std::move(entries_[size_t(CurIndex)]);
  entries_.erase(entries_.begin() + CurIndex);
  entries_.insert(entries_.begin() + NewIndex, std::move(moved));
  Changed();
}

// Compares addresses, not pictures; a null Icon gives -1 even when empty entries exist.
int TqenIconList::IndexOf(const TIcon* Icon) const {
  for (int i = 0; i < GetCount(); ++i)
    if (Icon && entries_[size_t(i)].get() == Icon) return i;
  return -1;
}

void TqenIconList::Assign(const TqenIconList* Source) {
  // Without this check Clear would empty the source before it is copied.
  if (Source == this) return;
  UpdateScope update(*this);
  Clear();
  if (!Source) return;
  for (const Entry& e : Source->entries_) Add(e.get());
}

void TqenIconList::Assign(const TIcon* Source) {
  UpdateScope update(*this);
  Clear();
  if (Source) Add(Source);
}

void TqenIconList::SaveToStream(QIODevice& Stream) const {
  WriteInt(Stream, GetCount());
  for (const Entry& e : entries_) {
    const qint32 size = e ? qint32(e->Data().size()) : 0;
    WriteInt(Stream, size);
    if (size > 0) e->SaveToStream(Stream);
  }
}

QByteArray TqenIconList::SaveToBytes() const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  SaveToStream(buffer);
  return bytes;
}

void TqenIconList::LoadFromBytes(const QByteArray& Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  LoadFromStream(buffer);
}

void TqenIconList::LoadFromStream(QIODevice& Stream) {
  auto readInt = [&Stream](const char* what, int entry) {
    char raw[4];
    if (Stream.read(raw, 4) != 4) {
      throw EReadError(entry < 0 ? QString("Icon list stream is cut short: no %1").arg(what)
                                 : QString("Icon list stream is cut short: no %1 for entry %2").arg(what).arg(entry));
    }
    return qFromLittleEndian<qint32>(raw);
  };
  const qint32 count = readInt("count", -1);
  // Every entry needs at least its size field.
  const qint64 left = Stream.isSequential() ? -1 : Stream.size() - Stream.pos();
  // With a count of 3, at least 12 bytes must remain. Sequential devices can't tell their size, so
  // for them a short read is what reveals the damage.
  if (count < 0 || (left >= 0 && qint64(count) * 4 > left))
    throw EReadError(QString("Icon list stream announces %1 entries, more than it holds").arg(count));

  std::vector<Entry> read;
  read.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const qint32 size = readInt("size", i);
    if (size <= 0) {
      read.emplace_back();
      continue;
    }
    // Checked before the read, so a damaged size can't request a huge buffer.
    if (size > kMaxIconBytes)
      throw EReadError(QString("Icon list stream: entry %1 announces %2 bytes, more than an icon may hold")
                           .arg(i)
                           .arg(size));
    const QByteArray bytes = Stream.read(size);
    if (bytes.size() != size)
      throw EReadError(QString("Icon list stream is cut short: entry %1 announces %2 bytes, %3 arrived")
                           .arg(i)
                           .arg(size)
                           .arg(bytes.size()));
    auto icon = std::make_unique<TIcon>();
    try {
      icon->LoadFromBytes(bytes);
    } catch (const EReadError& e) {
      throw EReadError(QString("Icon list stream: entry %1: %2").arg(i).arg(e.Message()));
    }
    read.push_back(std::move(icon));
  }
  // The old icons go only here, after every read and decode that could throw.
  UpdateScope update(*this);
  Clear();
  for (Entry& e : read) entries_.push_back(e ? Adopt(std::move(e)) : nullptr);
  Changed();
}

// An empty list is not stored; a missing ancestor or a different count means it is. Otherwise
// entries are compared by address.
bool TqenIconList::StoresIcons(const TqenIconList* Ancestor) const {
  if (GetCount() == 0) return false;
  if (!Ancestor || Ancestor->GetCount() != GetCount()) return true;
  for (int i = 0; i < GetCount(); ++i)
    if (entries_[size_t(i)].get() != Ancestor->entries_[size_t(i)].get()) return true;
  return false;
}

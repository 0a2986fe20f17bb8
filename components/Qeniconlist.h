#pragma once
// A list of icons, stored as one binary block:
//   count (int32 LE), then per entry: size S (int32 LE), S bytes of an icon
//   file; S = 0 is an empty entry.
// Reading checks every length against what the stream holds and builds the
// whole list before it replaces the old one: a damaged stream raises
// velm::EReadError and leaves the list as it was.
#include "components/ClassLibraryErrors.h"
#include "components/Icon.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

class TqenIconList : public QObject {
 public:
  // Largest icon a stream may announce; anything bigger is a damaged stream.
  static constexpr qint32 kMaxIconBytes = 16 * 1024 * 1024;

  TqenIconList() = default;
  ~TqenIconList() override;

  velm::TIcon* Get(int Index) const;  // none for an empty entry
  int GetCount() const { return int(entries_.size()); }
  int Count() const { return GetCount(); }
  void Put(int Index, const velm::TIcon* Icon);
  int Add(const velm::TIcon* Icon);
  // Icons from the program's resources (":/…") or files.
  int AddResource(const QString& Name);
  void LoadResource(const QStringList& Names);
  void Insert(int Index, const velm::TIcon* Icon);
  void InsertResource(int Index, const QString& Name);
  void Delete(int Index);
  void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  int IndexOf(const velm::TIcon* Icon) const;
  void Assign(const TqenIconList* Source);
  void Assign(const velm::TIcon* Source);

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  void LoadFromStream(QIODevice& Stream);
  void SaveToStream(QIODevice& Stream) const;
  QByteArray SaveToBytes() const;
  void LoadFromBytes(const QByteArray& Bytes);
  // Whether a stored layout carries the "Icons" block of this list, given the
  // list of the layout it derives from (or none).
  bool StoresIcons(const TqenIconList* Ancestor) const;

  std::function<void(QObject* Sender)> OnChange;

 protected:
  virtual void Changed();

 private:
  using Entry = std::unique_ptr<velm::TIcon>;
  Entry Adopt(Entry icon);
  void CheckIndex(int Index, int Limit) const;

  std::vector<Entry> entries_;
  int updateCount_ = 0;
};

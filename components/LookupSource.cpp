/*
 * Holds lookup records in memory and works out which of them a list of limited height shows. The
 * source moves its current record and emits signals; LookupLink does not listen by itself, so its
 * owner calls Sync after a move or a change of records. ActiveRecord and RecordCount then read the
 * window start that Sync left.
 */
#include "components/LookupSource.h"

#include <algorithm>

namespace velm {

MemoryLookupSource::MemoryLookupSource(QList<LookupField> fields, QObject* parent)
    : LookupSource(parent), fields_(std::move(fields)) {}

void MemoryLookupSource::Open(std::vector<QStringList> records) {
  if (active_) Close();
  records_ = std::move(records);
  current_ = 0;
  active_ = true;
  emit activeChanged();
}

void MemoryLookupSource::Close() {
  if (!active_) return;
  active_ = false;
  emit activeChanged();
}

void MemoryLookupSource::MoveTo(int record) {
  // Without records the upper bound below would be -1, and std::clamp needs low <= high.
  if (RecordCount() == 0) return;
  record = std::clamp(record, 0, RecordCount() - 1);
  if (record == current_) return;
  current_ = record;
  emit scrolled();
}

int MemoryLookupSource::MoveBy(int distance) {
  const int before = RecNo();
  MoveTo(current_ + distance);
  return RecNo() - before;
}

QString MemoryLookupSource::DisplayText(int record, int field) const {
  if (record < 0 || record >= int(records_.size())) return {};
  return records_[record].value(field);
}

void LookupLink::SetBufferCount(int n) {
  bufferCount_ = std::max(1, n);
  Sync();
}

void LookupLink::Sync() {
  if (!Active()) {
    first_ = 0;
    return;
  }
  const int count = Source->RecordCount();
  const int cur = Source->RecNo();
  if (cur < 0) {
    first_ = 0;
    return;
  }
  if (cur < first_) first_ = cur;
  // With 5 rows from record 0, moving to record 7 makes the window start at 3 and puts 7 in its
  // last row.
  if (cur >= first_ + bufferCount_) first_ = cur - bufferCount_ + 1;
  // Keep the window full where the records allow it.
  first_ = std::clamp(first_, 0, std::max(0, count - bufferCount_));
  first_ = std::min(first_, cur);
}

int LookupLink::ActiveRecord() const {
  if (!Active() || Source->RecNo() < 0) return 0;
  return Source->RecNo() - first_;
}

int LookupLink::RecordCount() const {
  if (!Active()) return 0;
  return std::clamp(Source->RecordCount() - first_, 0, bufferCount_);
}

}  // namespace velm

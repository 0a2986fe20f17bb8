#include "checker/FavoriteOrphans.h"

#include <unordered_map>

namespace velm {

namespace {
enum class Fate : unsigned char { Unknown, Walking, Keep, Remove };
}

std::unordered_set<qint64> OrphanFavorites(const std::vector<FavoriteLink>& rows) {
  struct Entry {
    qint64 parent;
    Fate fate;
  };
  std::unordered_map<qint64, Entry> byId;
  byId.reserve(rows.size() * 2);
  for (const FavoriteLink& row : rows) byId.emplace(row.id, Entry{row.parent.value_or(0), Fate::Unknown});

  // Each chain is walked once: the entries met on the way are marked Walking,
  // and all of them take the fate found at its end, so every entry is settled
  // in constant amortised time.
  std::vector<Entry*> path;
  for (auto& [id, start] : byId) {
    if (start.fate != Fate::Unknown) continue;
    path.clear();
    Entry* entry = &start;
    Fate fate = Fate::Keep;
    for (;;) {
      if (entry->fate == Fate::Keep || entry->fate == Fate::Remove) {
        fate = entry->fate;
        break;
      }
      if (entry->fate == Fate::Walking) {  // a cycle that never reaches a root stays
        fate = Fate::Keep;
        break;
      }
      entry->fate = Fate::Walking;
      path.push_back(entry);
      if (entry->parent <= 0) {
        fate = Fate::Keep;
        break;
      }
      auto parent = byId.find(entry->parent);
      if (parent == byId.end()) {
        fate = Fate::Remove;
        break;
      }
      entry = &parent->second;
    }
    for (Entry* walked : path) walked->fate = fate;
  }

  std::unordered_set<qint64> orphans;
  for (const auto& [id, entry] : byId)
    if (entry.fate == Fate::Remove) orphans.insert(id);
  return orphans;
}

}  // namespace velm

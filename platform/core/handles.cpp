#include "zorb/handles.h"

namespace zorb {

HandleTable::HandleTable() = default;

HANDLE HandleTable::add(std::unique_ptr<Object> obj) {
  // Handles are handed out in rising order and wrap around, so a handle that
  // died is not reused until every other number has had its turn.
  for (uint32_t tries = 0; tries < 0x10000; ++tries) {
    uint32_t h = next_++;
    if (next_ > 0xFFFF) next_ = 0x40;
    if (h < 0x40 || slots_.count(HANDLE(h))) continue;
    obj->handle = HANDLE(h);
    counts_[size_t(obj->kind)]++;
    live_[size_t(obj->kind)].insert(HANDLE(h));
    slots_.emplace(HANDLE(h), std::move(obj));
    return HANDLE(h);
  }
  return 0;
}

Object* HandleTable::find(HANDLE h, ObjKind k) const {
  const auto it = slots_.find(h);
  if (it == slots_.end()) return nullptr;
  Object* o = it->second.get();
  return (o && o->kind == k) ? o : nullptr;
}

void HandleTable::remove(HANDLE h) {
  const auto it = slots_.find(h);
  if (it == slots_.end()) return;
  // Taken out of the table before it is destroyed.
  std::unique_ptr<Object> obj = std::move(it->second);
  slots_.erase(it);
  counts_[size_t(obj->kind)]--;
  live_[size_t(obj->kind)].erase(h);
}

std::vector<Object*> HandleTable::all(ObjKind k) const {
  std::vector<Object*> out;
  out.reserve(live_[size_t(k)].size());
  for (HANDLE h : live_[size_t(k)]) out.push_back(slots_.at(h).get());
  return out;
}

void HandleTable::clear() {
  for (auto& [h, s] : slots_) s.reset();
  slots_.clear();
  for (auto& l : live_) l.clear();
  for (auto& c : counts_) c = 0;
  next_ = 0x40;
}

HandleTable& handles() {
  static HandleTable table;
  return table;
}

}  // namespace zorb

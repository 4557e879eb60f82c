/*
 * Keeps settings as nested vectors of applications, sections and key pairs, searched linearly so
 * that creation order survives. Reading and listing share one lookup that never creates anything,
 * while writing creates each missing level on its way down. Writes are also counted, against the
 * batch depth kept by the class, so callers can check how they were grouped.
 */
#include "sim/memory_settings.h"

#include <strings.h>
#include <algorithm>

namespace vexo::sim {

namespace {
bool same(const std::string& a, const std::string& b) {
  // The size test matters because strcasecmp stops at the first NUL byte.
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
template <typename Vec, typename F>
auto findBy(Vec& v, const std::string& name, F nameOf) {
  return std::find_if(v.begin(), v.end(), [&](auto& x) { return same(nameOf(x), name); });
}
}  // namespace

// The result points into the vectors, so a later write or delete can invalidate it.
const MemorySettings::Section* MemorySettings::findSection(const std::string& app,
                                                           const std::string& section) const {
  auto a = findBy(apps_, app, [](const App& x) { return x.name; });
  if (a == apps_.end()) return nullptr;
  auto s = findBy(a->sections, section, [](const Section& x) { return x.name; });
  return s == a->sections.end() ? nullptr : &*s;
}

std::optional<std::string> MemorySettings::read(const std::string& app, const std::string& section,
                                                const std::string& key) const {
  const Section* s = findSection(app, section);
  if (!s) return std::nullopt;
  auto k = findBy(s->keys, key, [](const auto& p) { return p.first; });
  if (k == s->keys.end()) return std::nullopt;
  return k->second;
}

void MemorySettings::write(const std::string& app, const std::string& section,
                           const std::string& key, const std::string& value) {
  ++writes;
  // Counted before the lookup, so rewriting an unchanged value counts too.
  if (batchDepth == 0) ++writesOutsideBatch;
  auto a = findBy(apps_, app, [](const App& x) { return x.name; });
  // Insertion may move the vector's elements; taking the returned iterator keeps `a` valid.
  if (a == apps_.end()) a = apps_.insert(apps_.end(), App{app, {}});
  auto s = findBy(a->sections, section, [](const Section& x) { return x.name; });
  if (s == a->sections.end()) s = a->sections.insert(a->sections.end(), Section{section, {}});
  auto k = findBy(s->keys, key, [](const auto& p) { return p.first; });
  // An existing key keeps its place and first spelling: writing "port" after "Port" changes only
  // the value.
  if (k == s->keys.end())
    s->keys.emplace_back(key, value);
  else
    k->second = value;
}

platform::SettingsBackend::Pairs MemorySettings::list(const std::string& app,
                                                      const std::string& section) const {
  const Section* s = findSection(app, section);
  // An absent section and an empty one give the same empty list.
  return s ? s->keys : Pairs{};
}

void MemorySettings::deleteSection(const std::string& app, const std::string& section) {
  auto a = findBy(apps_, app, [](const App& x) { return x.name; });
  if (a == apps_.end()) return;
  std::erase_if(a->sections, [&](const Section& x) { return same(x.name, section); });
}

void MemorySettings::deleteAll(const std::string& app) {
  std::erase_if(apps_, [&](const App& x) { return same(x.name, app); });
}

}  // namespace vexo::sim

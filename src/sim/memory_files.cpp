/*
 * Answers folder listings and file reads from one sorted map of full paths. A folder has no entry
 * of its own: listing is a scan over the keys that begin with its path.
 */
#include "sim/memory_files.h"

namespace vexo::sim {

std::vector<std::string> MemoryFiles::listFiles(const std::string& folder,
                                                std::size_t maxFiles) const {
  std::string prefix = folder;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  prefix += '/';
  std::vector<std::string> names;
  // The map is in byte order, so the names come out in that order.
  for (auto it = files.lower_bound(prefix); it != files.end() && names.size() < maxFiles; ++it) {
    const std::string& path = it->first;
    // Keys sharing a prefix are neighbours in the map, so the first mismatch ends the scan.
    if (path.compare(0, prefix.size(), prefix) != 0) break;
    std::string name = path.substr(prefix.size());
    // For "/a", the key "/a/b/c.txt" leaves "b/c.txt" and is skipped.
    if (!name.empty() && name.find('/') == std::string::npos) names.push_back(name);
  }
  return names;
}

std::optional<std::string> MemoryFiles::readFile(const std::string& path,
                                                 std::size_t maxBytes) const {
  auto it = files.find(path);
  // An oversized file reads as missing, not cut short.
  if (it == files.end() || it->second.size() > maxBytes) return std::nullopt;
  return it->second;
}

}  // namespace vexo::sim

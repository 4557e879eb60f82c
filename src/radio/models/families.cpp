// The family list: every radio family the station knows, one line each.
#include <algorithm>

#include "radio/models/family.h"
#include "radio/radio_context.h"

namespace vexo::radio {

// The first call to Families builds one constant list from these functions, and the rest of the
// code reads it: to fill a model table, to order the model names, or to find a model's entry or
// window rules by exact name. The lookups return pointers into that list, which stay valid until
// the program exits because it is never changed or rebuilt.
Family IcomFamily();
Family PcrFamily();
Family YaesuFamily();
Family AorFamily();
Family KenwoodFamily();
Family TrakBoxFamily();
#ifdef VEXO_WITH_HAMLIB
Family HamlibFamily();
#endif

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      IcomFamily(),   PcrFamily(), YaesuFamily(), AorFamily(), KenwoodFamily(), TrakBoxFamily(),
#ifdef VEXO_WITH_HAMLIB
      HamlibFamily(),
#endif
  };
  return families;
}

ModelTable BuiltInModels() {
  ModelTable table;
  for (const Family& f : Families()) {
    for (const ModelRow& row : f.rows) table.add(row);
    for (const ModelBands& b : f.bands) {
      std::vector<BandHz> hz;
      // MHz becomes Hz here, so a range of {144, 148} is stored as 144000000 to 148000000.
      for (auto [low, high] : b.mhz) hz.push_back({low * 1e6, high * 1e6});
      table.setBands(b.model, std::move(hz));
    }
  }
  return table;
}

std::vector<std::string> ModelList() {
  std::vector<ListedModel> all;
  for (const Family& f : Families()) all.insert(all.end(), f.listed.begin(), f.listed.end());
  // Position decides the order across families: AR-5000 at 18 comes before Hamlib at 27 wherever
  // their families stand. Equal positions keep family order, and gaps in the numbers leave no
  // blank entries.
  std::stable_sort(all.begin(), all.end(), [](const ListedModel& a, const ListedModel& b) {
    return a.position < b.position;
  });
  std::vector<std::string> names{"None"};
  for (const ListedModel& m : all) names.push_back(m.name);
  return names;
}

void SetModelDelays(std::vector<ListedModel>& listed, std::vector<std::string> models,
                    int commandDelayMs, int replyTimeoutMs) {
  for (ListedModel& m : listed) {
    // An empty models list skips this test, so every entry is set; a name that matches no entry is
    // ignored.
    if (!models.empty() && std::find(models.begin(), models.end(), m.name) == models.end())
      continue;
    m.commandDelayMs = commandDelayMs;
    m.replyTimeoutMs = replyTimeoutMs;
  }
}

const ListedModel* ListedModelFor(const std::string& model) {
  for (const Family& f : Families())
    for (const ListedModel& m : f.listed)
      if (m.name == model) return &m;
  return nullptr;
}

// The first group naming the model wins, so a model placed in two groups gets only the earlier
// rules.
const WindowRules* WindowRulesFor(const std::string& model) {
  for (const Family& f : Families())
    for (const WindowRules& rules : f.windowRules)
      if (std::find(rules.models.begin(), rules.models.end(), model) != rules.models.end())
        return &rules;
  return nullptr;
}

std::vector<std::string> LibraryModelChoices() {
  // Asked once: the library's list does not change while the program runs.
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> out;
    for (const Family& f : Families())
      if (f.libraryModels)
        for (std::string& m : f.libraryModels()) out.push_back(std::move(m));
    return out;
  }();
  return choices;
}

drivers::DriverContext DriverContextOf(OpCall& call) {
  return drivers::DriverContext::of(call.st);
}

}  // namespace vexo::radio

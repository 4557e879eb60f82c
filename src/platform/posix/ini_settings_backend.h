// IniSettingsBackend: the station's settings kept in one INI text file.
//
// Used by the program (settings file from --config or DefaultSettingsPath()); the engine sees
// only platform::SettingsBackend. Owns the in-memory copy of the file: the file is read once
// at construction, every read is served from memory and every change rewrites the file.
//
// File form:
//   [Config]                 sections of the file's own application (the "home" one)
//   Rotor_Auto=1             key, "=", value up to the line end, verbatim (blanks kept)
//   [OtherApp/Section]       sections of any other application, should one ever be written
// A value's backslash, CR, LF and NUL are written "\\", "\r", "\n", "\0"; bytes 128..255 are
// written as they are. Key and section names use the same escapes plus "\=", "\[", "\]",
// "\;" and "\#" where those characters would be misread; blanks around a key or inside the
// brackets are not kept. Lines starting with ";" or "#" are comments; blank lines are ignored;
// a line may end in CR LF; a UTF-8 byte-order mark at the start (some editors write one) is
// skipped, and a save writes none. Names match without regard to ASCII letter case; creation order
// is kept. Changes made to the file by hand while the program runs are not seen (and are replaced
// by the next write).
//
// Safety: every change (or every batch of changes, see SettingsBackend::beginBatch) writes a
// temporary file in the same directory, syncs it, renames it over the original and syncs the
// directory, so a crash at any moment leaves either the old or the new file complete. The
// writer holds a lock on its temporary file; one found unlocked at start-up was left by a
// killed writer and is removed. The directory is created with mode 0700 when missing; the
// file itself gets mode 0600.
//
// A settings file that is a symlink stays one: the save goes to the file it points to (in
// that file's directory). A settings file without write permission is the user's choice: it
// is never replaced; the first change says once that settings are not saved and the session
// goes on with its changes in memory.
//
// A damaged file (NUL bytes; a line that is neither blank, a comment, a "[name]" header nor
// "key=value" with a non-empty key; a key before any section) is renamed aside to
// "<file>.damaged-YYYYMMDD-HHMMSS" and the program goes on with defaults; the next change
// starts a new file. A file that exists but cannot be read (permissions, a directory, an I/O
// error) or a damaged one that cannot be moved aside is left untouched: the program goes on
// with defaults and keeps changes in memory for this session only. Every such event, and every
// failed save, is printed on stderr and kept in problems() for the event log.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/settings_backend.h"

namespace vexo::posix {

class IniSettingsBackend : public platform::SettingsBackend {
 public:
  // homeApp: the application whose sections are written without an "App/" prefix.
  explicit IniSettingsBackend(std::string path, std::string homeApp = "Vexo_DDE_Client");

  // The settings an INI text holds, kept in memory only: the file form without a file (no
  // disk access, nothing saved, nothing printed), for checking the form itself at memory
  // speed. A damaged text gives empty settings and one entry in problems().
  static IniSettingsBackend FromText(const std::string& text,
                                     std::string homeApp = "Vexo_DDE_Client");
  // The text a save writes for the settings held now.
  std::string text() const { return serialise(); }

  std::optional<std::string> read(const std::string& app, const std::string& section,
                                  const std::string& key) const override;
  void write(const std::string& app, const std::string& section, const std::string& key,
             const std::string& value) override;
  Pairs list(const std::string& app, const std::string& section) const override;
  void deleteSection(const std::string& app, const std::string& section) override;
  void deleteAll(const std::string& app) override;
  void beginBatch() override;
  void endBatch() override;

  const std::string& path() const { return path_; }
  // False when the file could not be secured at load: changes stay in memory.
  bool persistent() const { return persistent_; }
  // What went wrong so far (damaged or unreadable file, failed saves), one sentence each.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct TextOnly {};
  IniSettingsBackend(TextOnly, const std::string& text, std::string homeApp);

  struct Section {
    std::string name;
    Pairs keys;
  };
  struct App {
    std::string name;
    std::vector<Section> sections;
    // Lower-cased section name -> its place in `sections`, so finding a section does not
    // grow with their number (a file of many thousand sections reads in linear time).
    std::unordered_map<std::string, std::size_t> index;
    void reindex();
  };

  void load();
  // Parses `text`; on damage returns false and describes it in `why`.
  bool parse(const std::string& text, std::string& why);
  std::string serialise() const;
  void save();
  // Writes `text` over the file (through a symlink); false with `why`, or with `readOnly`
  // set when the file has no write permission.
  bool saveFile(const std::string& text, std::string& why, bool& readOnly) const;
  void problem(const std::string& text);

  App* findApp(const std::string& app);
  const App* findApp(const std::string& app) const;
  Section* findSection(const std::string& app, const std::string& section);
  const Section* findSection(const std::string& app, const std::string& section) const;
  Section& sectionFor(const std::string& app, const std::string& section);

  std::string path_;
  std::string homeApp_;
  std::vector<App> apps_;
  bool persistent_ = true;
  bool lastSaveFailed_ = false;
  int batchDepth_ = 0;
  bool batchDirty_ = false;  // a change waits for the end of the batch
  std::vector<std::string> problems_;
};

// $XDG_CONFIG_HOME/vexodde/settings.ini, or $HOME/.config/vexodde/settings.ini when that is
// unset, empty or not absolute; the password database's home when HOME is unset too.
std::string DefaultSettingsPath();

}  // namespace vexo::posix

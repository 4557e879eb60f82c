/*
 * Loads INI text into a list of applications holding sections of key/value pairs, answers lookups
 * from that list and writes it back after changes. Construction cleans up old temporary files,
 * reads the file and lets parse() fill apps_ through sectionFor(), which also serves write(). The
 * changing methods alter apps_ first and then call save(), which checks persistent_ and the batch
 * depth before it passes the text of serialise() to saveFile(). The escape helpers used by
 * serialise() and parse() mirror each other, so a change to one side needs the same change on the
 * other.
 */
#include "platform/posix/ini_settings_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vexo::posix {

namespace {

// Folds ASCII letters by hand, so the result does not depend on the locale and bytes above 127
// pass unchanged. same() and the section index both rest on it; if they folded differently, a
// section could be found one way and missed the other.
char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

bool same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

std::string sysError(int err) {
  return std::strerror(err);
}

// Value escapes: the characters that would end or corrupt a line.
std::string escapeValue(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      // The backslash itself has to be doubled: C:\new is written C:\\new, whereas a plain C:\new
      // in the file would read back with a line feed in place of "\n".
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Name escapes: value escapes plus the characters that would change how a line is read.
std::string escapeName(const std::string& s, bool isKey) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A key a=b becomes a\=b, so the parser does not split it at the first '='. The characters
    // that open a header or a comment matter just at the start of a name, so x;y stays as it is.
    bool special = (isKey && c == '=') || (!isKey && c == ']') ||
                   (i == 0 && (c == '[' || c == ';' || c == '#'));
    if (special) {
      out += '\\';
      out += c;
    } else {
      out += escapeValue(std::string(1, c));
    }
  }
  return out;
}

// Undoes both kinds of escapes. An unknown sequence such as "\t" is kept as it stands, so a
// hand-written backslash survives.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to pair with and is kept literally.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char n = s[i + 1];
    switch (n) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case '0':
        out += '\0';
        break;
      case '=':
      case '[':
      case ']':
      case ';':
      case '#':
        out += n;
        break;
      default:
        out += '\\';
        out += n;
    }
    // Steps over the second character of the pair, so two backslashes followed by n give a
    // backslash and an n, not a backslash and a line feed.
    ++i;
  }
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string dirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p with mode 0700 for every directory it creates.
bool makeDirs(const std::string& dir, std::string& why) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    why = dir + " is not a directory";
    return false;
  }
  std::string parent = dirOf(dir);
  // Parents come first. The recursion ends at a directory that exists, or at "/" or ".", which
  // dirOf() returns unchanged. EEXIST is accepted below because another process may create the
  // directory between the stat and the mkdir.
  if (parent != dir && !makeDirs(parent, why)) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + dir + ": " + sysError(errno);
    return false;
  }
  return true;
}

bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // write() may take fewer bytes than asked, so the loop advances by what was accepted and
    // repeats. An interrupted call is retried with the same range.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the whole file. Returns 0 and fills `text`, or the errno of the failure.
int readFile(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A directory can be opened read-only and fails here instead, at the first read. The errno is
    // saved before close(), which could overwrite it.
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

std::string baseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save must replace: `path` itself, or the file its chain of symlinks ends at
// (which need not exist yet). Replacing the link would leave the real file behind unchanged.
std::string resolveLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // One byte more than the reported length shows truncation: for a length of 12 the buffer holds
    // 13, and a result of 13 means the link changed to something longer. Some file systems report
    // a length of 0, hence the 4096.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return p;
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's own folder, not the working directory: /a/s.ini
    // pointing to ../b.ini becomes /a/../b.ini. The hop limit above ends a loop of links.
    p = target[0] == '/' ? target : dirOf(p) + "/" + target;
  }
  return p;
}

constexpr const char* kTmpInfix = ".tmp-";
constexpr std::size_t kTmpSuffixLength = 6;  // the XXXXXX of mkostemp

bool isTemporaryOf(const std::string& name, const std::string& base) {
  std::string prefix = base + kTmpInfix;
  // The full shape is required, so a user's own file such as settings.ini.tmp-old is not taken for
  // a leftover: its suffix has 3 characters, not 6.
  if (name.size() != prefix.size() + kTmpSuffixLength || name.rfind(prefix, 0) != 0) return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
}

// Removes the temporary files of `file` that no writer holds: a writer locks its temporary
// file for as long as it exists, so an unlocked one was left by a writer that was killed.
void removeStaleTemporaries(const std::string& file) {
  std::string dir = dirOf(file), base = baseOf(file);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (!isTemporaryOf(e->d_name, base)) continue;
    std::string path = dir + "/" + e->d_name;
    // O_NOFOLLOW refuses a symlink that bears a temporary's name, and O_NONBLOCK keeps the open
    // from waiting on a FIFO. The regular-file test below then rules out whatever else could be
    // opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // LOCK_NB makes a held lock fail at once instead of stalling start-up until the other writer
    // finishes. The lock taken here goes away with the close.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Moves `path` aside to "<path>.damaged-<time>[-n]" without ever replacing another file.
bool moveAside(const std::string& path, std::string& target, std::string& why) {
  std::string base = path + ".damaged-" + timestamp();
  // The stamp counts whole seconds, so a second damaged file in the same second meets a taken name
  // and tries the suffixes -1 to -99.
  for (int n = 0; n < 100; ++n) {
    target = n == 0 ? base : base + "-" + std::to_string(n);
    // link + unlink: unlike rename, link never replaces an existing file.
    if (::link(path.c_str(), target.c_str()) == 0) {
      // At this point the file has two names. If the old one cannot be removed, the new one is
      // dropped again, so the failure leaves the file under its original name.
      if (::unlink(path.c_str()) == 0) return true;
      why = "cannot remove " + path + ": " + sysError(errno);
      ::unlink(target.c_str());
      return false;
    }
    if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
      // A file system without hard links: rename, after checking the name is free.
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0) continue;
      if (::rename(path.c_str(), target.c_str()) == 0) return true;
    }
    if (errno != EEXIST) {
      why = "cannot keep a copy as " + target + ": " + sysError(errno);
      return false;
    }
  }
  why = "too many damaged copies beside " + path;
  return false;
}

}  // namespace

IniSettingsBackend::IniSettingsBackend(std::string path, std::string homeApp)
    : path_(std::move(path)), homeApp_(std::move(homeApp)) {
  // load() uses path_ and may clear persistent_, so it runs in the body, after the members have
  // their values.
  load();
}

// With persistent_ false from the start, save() returns at once and the empty path_ is not used
// for writing. The problem is recorded directly because problem() would also print it.
IniSettingsBackend::IniSettingsBackend(TextOnly, const std::string& text, std::string homeApp)
    : homeApp_(std::move(homeApp)), persistent_(false) {
  std::string why;
  if (parse(text, why)) return;
  apps_.clear();
  problems_.push_back("Settings text is damaged (" + why + ")");
}

IniSettingsBackend IniSettingsBackend::FromText(const std::string& text, std::string homeApp) {
  return IniSettingsBackend(TextOnly{}, text, std::move(homeApp));
}

void IniSettingsBackend::problem(const std::string& text) {
  std::fprintf(stderr, "vexodde: %s\n", text.c_str());
  problems_.push_back(text);
}

void IniSettingsBackend::load() {
  removeStaleTemporaries(path_);
  // Saves put their temporaries beside the link's target, so when path_ is a symlink that folder
  // needs cleaning as well.
  if (std::string target = resolveLinks(path_); target != path_) removeStaleTemporaries(target);
  std::string text;
  int err = readFile(path_, text);
  // No settings yet (or a path that cannot exist yet): defaults; the first change creates it.
  if (err == ENOENT || err == ENOTDIR) return;
  if (err != 0) {
    persistent_ = false;
    problem("Settings file " + path_ + " cannot be read (" + sysError(err) +
            "); using defaults, changes are kept for this session only");
    return;
  }
  std::string why;
  if (parse(text, why)) return;
  apps_.clear();
  std::string copy, moveWhy;
  if (moveAside(path_, copy, moveWhy)) {
    problem("Settings file " + path_ + " is damaged (" + why + "); kept as " + copy +
            ", using defaults");
  } else {
    persistent_ = false;
    problem("Settings file " + path_ + " is damaged (" + why + ") and " + moveWhy +
            "; using defaults, changes are kept for this session only");
  }
}

bool IniSettingsBackend::parse(const std::string& text, std::string& why) {
  if (text.find('\0') != std::string::npos) {
    why = "it contains NUL bytes";
    return false;
  }
  // Points into a section vector that can move when it grows. Within this loop it grows just in
  // sectionFor(), whose result replaces the pointer at once, so a stale one is not used.
  Section* current = nullptr;
  std::size_t pos = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a byte-order mark
  for (int lineNo = 1; pos < text.size(); ++lineNo) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack a line feed; the end of the text then closes it, and pos moves past
    // the size and stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view t = trimBlanks(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      if (t.size() < 2 || t.back() != ']') {
        why = "line " + std::to_string(lineNo) + " is an unfinished section header";
        return false;
      }
      std::string_view inner = trimBlanks(t.substr(1, t.size() - 2));
      // The first slash divides, so [A/b/c] is section b/c of application A. The split is made on
      // the raw text and the two parts are unescaped afterwards.
      std::size_t slash = inner.find('/');
      std::string app =
          slash == std::string_view::npos ? homeApp_ : unescape(inner.substr(0, slash));
      std::string name =
          unescape(slash == std::string_view::npos ? inner : inner.substr(slash + 1));
      // Catches [] and [A/], which lack a section name, and [/x], which lacks an application.
      if (name.empty() || app.empty()) {
        why = "line " + std::to_string(lineNo) + " names no section";
        return false;
      }
      // A header that appears twice continues the section it opened before, so its keys are merged
      // into one list.
      current = &sectionFor(app, name);
      continue;
    }
    // Find the first '=' that is not escaped.
    std::size_t eq = std::string_view::npos;
    // Skipping the character after a backslash keeps pairs together: a\=b=c splits into key a=b
    // and value c, while in a\\=b the pair is the doubled backslash and the '=' after it divides.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\')
        ++i;
      else if (line[i] == '=') {
        eq = i;
        break;
      }
    }
    std::string key = eq == std::string_view::npos ? "" : unescape(trimBlanks(line.substr(0, eq)));
    // A line without '=' and one with nothing before it both arrive here with an empty key, so one
    // test covers the two.
    if (key.empty()) {
      why = "line " + std::to_string(lineNo) +
            " is neither a section, a key=value pair nor a comment";
      return false;
    }
    if (!current) {
      why = "line " + std::to_string(lineNo) + " holds a key before any section";
      return false;
    }
    // Taken from the untrimmed line, because blanks around a value belong to it: "k = v" gives the
    // value " v".
    std::string value = unescape(line.substr(eq + 1));
    auto k = std::find_if(current->keys.begin(), current->keys.end(),
                          [&](const auto& p) { return same(p.first, key); });
    if (k == current->keys.end())
      current->keys.emplace_back(std::move(key), std::move(value));
    else
      k->second = std::move(value);  // a repeated key: the later line wins
  }
  return true;
}

std::string IniSettingsBackend::serialise() const {
  std::string out = "; vexodde settings. Edit only while the program is not running.\n";
  auto writeApp = [&](const App& a, bool home) {
    for (const Section& s : a.sections) {
      // An empty name has no written form ("[]", "=v" read as damage): it stays in memory.
      if (trimBlanks(s.name).empty()) continue;
      out += "\n[";
      // A home section whose own name holds a slash needs the prefix too. Written as [a/b] it
      // would read back as section b of application a; with the prefix, the first slash ends the
      // application's name and a/b survives.
      if (!home || s.name.find('/') != std::string::npos) out += escapeName(a.name, false) + "/";
      out += escapeName(s.name, false) + "]\n";
      for (const auto& [k, v] : s.keys) {
        if (!trimBlanks(k).empty()) out += escapeName(k, true) + "=" + escapeValue(v) + "\n";
      }
    }
  };
  // The home application goes first wherever it stands in apps_; the others follow in their stored
  // order.
  for (const App& a : apps_) {
    if (same(a.name, homeApp_)) writeApp(a, true);
  }
  for (const App& a : apps_) {
    if (!same(a.name, homeApp_)) writeApp(a, false);
  }
  return out;
}

bool IniSettingsBackend::saveFile(const std::string& text, std::string& why, bool& readOnly) const {
  const std::string target = resolveLinks(path_);
  std::string dir = dirOf(target);
  struct stat old {};
  bool exists = ::stat(target.c_str(), &old) == 0;
  // Replacing a file by rename needs write permission on the folder, not on the file, so a
  // read-only file would be overwritten without this test. Mode 0444 has no bit in common with
  // 0222 and stops here; 0644 goes on.
  if (exists && S_ISREG(old.st_mode) && (old.st_mode & 0222) == 0) {
    readOnly = true;
    return false;
  }
  if (!makeDirs(dir, why)) return false;
  std::string tmpl = target + kTmpInfix + "XXXXXX";
  // mkostemp writes the chosen name into tmpl, which from here on names the real temporary file.
  // It lies in the target's folder because rename cannot cross file systems.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    why = "cannot create a temporary file in " + dir + ": " + sysError(errno);
    return false;
  }
  ::flock(fd, LOCK_EX);  // ours while it exists: start-up cleaning leaves it alone
  // A file the user gave other permissions keeps them.
  if (exists && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  bool ok = writeAll(fd, text);
  if (!ok) why = "cannot write " + tmpl + ": " + sysError(errno);
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // a file whose contents were not yet written.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    why = "cannot sync " + tmpl + ": " + sysError(errno);
  }
  // The descriptor is closed whether or not the earlier steps succeeded, and the ok test keeps the
  // first error in `why` from being replaced by a later one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = "cannot close " + tmpl + ": " + sysError(errno);
  }
  if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) {
    ok = false;
    why = "cannot replace " + target + ": " + sysError(errno);
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // The rename is durable only once the directory entry is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void IniSettingsBackend::save() {
  if (!persistent_) return;
  // Within a batch the change is already in memory; just the writing is put off until endBatch().
  if (batchDepth_ > 0) {
    batchDirty_ = true;
    return;
  }
  std::string why;
  bool readOnly = false;
  if (saveFile(serialise(), why, readOnly)) {
    lastSaveFailed_ = false;
    return;
  }
  // One report per run of failures, not one per key of a window's Save.
  if (!lastSaveFailed_) {
    if (readOnly)
      problem("Settings file " + path_ + " is read-only; settings are not saved");
    else
      problem("Settings could not be saved (" + why + ")");
  }
  lastSaveFailed_ = true;
}

void IniSettingsBackend::beginBatch() {
  ++batchDepth_;
}

void IniSettingsBackend::endBatch() {
  // Batches nest: with two open, the first end lowers the depth to 1 and writes nothing, and the
  // second reaches 0 and saves once for the changes made in both. A surplus call leaves the depth
  // at 0.
  if (batchDepth_ > 0) --batchDepth_;
  if (batchDepth_ == 0 && batchDirty_) {
    batchDirty_ = false;
    save();
  }
}

IniSettingsBackend::App* IniSettingsBackend::findApp(const std::string& app) {
  auto a =
      std::find_if(apps_.begin(), apps_.end(), [&](const App& x) { return same(x.name, app); });
  return a == apps_.end() ? nullptr : &*a;
}

const IniSettingsBackend::App* IniSettingsBackend::findApp(const std::string& app) const {
  // The cast is sound because the other overload changes nothing, and the result becomes const
  // again on return.
  return const_cast<IniSettingsBackend*>(this)->findApp(app);
}

IniSettingsBackend::Section* IniSettingsBackend::findSection(const std::string& app,
                                                             const std::string& section) {
  App* a = findApp(app);
  if (!a) return nullptr;
  auto s = a->index.find(folded(section));
  return s == a->index.end() ? nullptr : &a->sections[s->second];
}

const IniSettingsBackend::Section* IniSettingsBackend::findSection(
    const std::string& app, const std::string& section) const {
  return const_cast<IniSettingsBackend*>(this)->findSection(app, section);
}

// Finds the section or creates it, with its application if needed. The reference holds until
// sections or applications are next added or removed, since the vectors may then move their
// elements.
IniSettingsBackend::Section& IniSettingsBackend::sectionFor(const std::string& app,
                                                            const std::string& section) {
  if (Section* s = findSection(app, section)) return *s;
  App* a = findApp(app);
  if (!a) a = &apps_.emplace_back(App{app, {}, {}});
  // The size before the append is the place the new section will take, so the index entry has to
  // be made first.
  a->index.emplace(folded(section), a->sections.size());
  return a->sections.emplace_back(Section{section, {}});
}

void IniSettingsBackend::App::reindex() {
  index.clear();
  for (std::size_t i = 0; i < sections.size(); ++i) index.emplace(folded(sections[i].name), i);
}

std::optional<std::string> IniSettingsBackend::read(const std::string& app,
                                                    const std::string& section,
                                                    const std::string& key) const {
  const Section* s = findSection(app, section);
  if (!s) return std::nullopt;
  for (const auto& [k, v] : s->keys) {
    if (same(k, key)) return v;
  }
  return std::nullopt;
}

void IniSettingsBackend::write(const std::string& app, const std::string& section,
                               const std::string& key, const std::string& value) {
  Section& s = sectionFor(app, section);
  auto k =
      std::find_if(s.keys.begin(), s.keys.end(), [&](const auto& p) { return same(p.first, key); });
  if (k == s.keys.end()) {
    s.keys.emplace_back(key, value);
  } else {
    // An equal value normally costs no disk write. After a failed save the file may lag behind
    // memory, so writing the same value again goes through and retries.
    if (k->second == value && !lastSaveFailed_) return;  // nothing changes on disk
    k->second = value;
  }
  save();
}

platform::SettingsBackend::Pairs IniSettingsBackend::list(const std::string& app,
                                                          const std::string& section) const {
  const Section* s = findSection(app, section);
  return s ? s->keys : Pairs{};
}

void IniSettingsBackend::deleteSection(const std::string& app, const std::string& section) {
  App* a = findApp(app);
  if (!a) return;
  auto before = a->sections.size();
  std::erase_if(a->sections, [&](const Section& x) { return same(x.name, section); });
  if (a->sections.size() == before) return;
  // Erasing shifts the later sections: with three of them, removing place 1 moves the one at 2
  // down to 1. The index would then point at the wrong section or past the end, so it is rebuilt
  // before the next lookup.
  a->reindex();
  save();
}

void IniSettingsBackend::deleteAll(const std::string& app) {
  auto before = apps_.size();
  std::erase_if(apps_, [&](const App& x) { return same(x.name, app); });
  // Deleting an unknown application leaves the list as it was and causes no write.
  if (apps_.size() != before) save();
}

std::string DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    // With no home directory from either source, the path starts at the working directory:
    // ./.config/vexodde/settings.ini.
    base = (h.empty() ? std::string(".") : h) + "/.config";
  }
  return base + "/vexodde/settings.ini";
}

}  // namespace vexo::posix

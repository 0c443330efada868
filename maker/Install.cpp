// A saver set up for the user's xscreensaver: the file in a folder of the
// user's programs and an entry in the program list of ~/.xscreensaver. Only
// the lines of that list are touched; the rest of the file stays as it was.
// A saver with Flash movies gets an engine it can reach.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

#include "FlashEngineFolders.h"
#include "SaverMaker.h"
#include "UnitGlobe.h"

namespace {

namespace fs = std::filesystem;
using TLines = std::vector<std::string>;

TLines SplitLines(const std::string& text) {
  TLines lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));  // after the last newline: usually empty
  return lines;
}

std::string JoinLines(const TLines& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

bool Continues(const std::string& line) { return !line.empty() && line.back() == '\\'; }

// The resource's lines: its first line names it, each line ending in a
// backslash goes on to the next.
struct TBlock {
  size_t First = 0, Last = 0;
};

std::optional<TBlock> FindPrograms(const TLines& lines) {
  static const std::regex header(R"(^\s*\*?programs\s*:)");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_search(lines[i], header)) continue;
    size_t last = i;
    while (Continues(lines[last]) && last + 1 < lines.size()) ++last;
    return TBlock{i, last};
  }
  return std::nullopt;
}

// What a line of the list holds, without the resource's name, the line's
// continuation and the "\n" that ends an entry.
std::string LineEntry(const std::string& line, bool first) {
  std::string s = line;
  if (first) s = s.substr(s.find(':') + 1);
  if (Continues(s)) s.pop_back();
  s = TrimRight(s);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\\n") == 0) s.resize(s.size() - 2);
  return s;
}

// The program an entry runs: after the "-" of a disabled entry, a visual
// ("GL:") and a quoted name, the first word, single quotes undone.
std::string CommandOf(const std::string& entry) {
  size_t i = 0;
  const auto skipSpace = [&] {
    while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
  };
  skipSpace();
  if (i < entry.size() && entry[i] == '-') ++i;
  skipSpace();
  const size_t wordEnd = entry.find_first_of(" \t", i);
  const std::string word = entry.substr(i, wordEnd == std::string::npos ? wordEnd : wordEnd - i);
  if (!word.empty() && word.back() == ':' && word.front() != '"' && word.front() != '\'' &&
      word.front() != '/') {
    i += word.size();
    skipSpace();
  }
  if (i < entry.size() && entry[i] == '"') {
    const size_t close = entry.find('"', i + 1);
    i = close == std::string::npos ? entry.size() : close + 1;
    skipSpace();
  }
  std::string command;
  bool quoted = false;
  for (; i < entry.size(); ++i) {
    const char c = entry[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '\\' && i + 1 < entry.size()) {
      command += entry[++i];
    } else if (!quoted && (c == ' ' || c == '\t')) {
      break;
    } else {
      command += c;
    }
  }
  return command;
}

// The path as a word of the command line that xscreensaver hands to the shell.
std::string ShellWord(const std::string& path) {
  if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-"
                             "@%,:=") == std::string::npos)
    return path;
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The list's entries, in order, each with the line it stands on.
std::vector<std::pair<std::string, size_t>> Entries(const TLines& lines, const TBlock& block) {
  std::vector<std::pair<std::string, size_t>> entries;
  for (size_t i = block.First; i <= block.Last; ++i) {
    // A line may hold several entries, each ended by "\n".
    std::string text = lines[i];
    if (i == block.First) text = text.substr(text.find(':') + 1);
    if (Continues(text)) text.pop_back();
    size_t start = 0;
    for (;;) {
      const size_t end = text.find("\\n", start);
      const std::string entry = text.substr(start, end == std::string::npos ? end : end - start);
      if (entry.find_first_not_of(" \t\r") != std::string::npos) entries.emplace_back(entry, i);
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  return entries;
}

std::string ReadText(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = bool(in);
  return exists ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  throw ESaverPackError("cannot tell the home folder: HOME is not set");
}

// The list xscreensaver runs when the user has none of their own.
std::string SystemDefaults() {
  for (const char* path :
       {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"}) {
    bool exists = false;
    std::string text = ReadText(path, exists);
    if (exists) return text;
  }
  return {};
}

// ~/.xscreensaver replaced by text, the previous one kept as ~/.xscreensaver.bak.
void WritePreferences(const std::string& path, const std::string& text, bool existed) {
  std::string target = path;
  int mode = 0644;
  if (existed) {
    // A dot file kept elsewhere and linked in stays where it is.
    std::error_code error;
    target = fs::canonical(path, error).string();
    if (error) target = path;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = int(st.st_mode & 07777);
    fs::copy_file(target, target + ".bak", fs::copy_options::overwrite_existing, error);
    if (error)
      throw ESaverPackError(FileErrorMessage("write", target + ".bak", error.value()) +
                            "; nothing was changed");
  }
  TTempOutput output(target);
  {
    std::ofstream out(output.Path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw ESaverPackError(FileErrorMessage("write", target, errno));
  }
  output.Commit(mode);
}

std::string PreferencesPath() { return JoinPath(HomeFolder(), ".xscreensaver"); }

}  // namespace

std::string InstalledPath(const std::string& folder, const std::string& name) {
  return fs::absolute(
             JoinPath(folder.empty() ? JoinPath(HomeFolder(), ".local/bin") : folder, name))
      .lexically_normal()
      .string();
}

namespace {

// A name fit to stand in the list between double quotes.
std::string ListName(const std::string& title, const std::string& fallback) {
  std::string name;
  for (const char c : title)
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\') name += c;
  return name.find_first_not_of(' ') == std::string::npos ? fallback : name;
}

// The folder of this tool: a build tree or an installed prefix, whose
// engine a saver made here can be given.
std::string ToolFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

// The engine a saver of savedFolder was made to play with: the one it
// reaches itself, else the one beside this tool.
std::optional<TFlashEngineFiles> EngineToCopy(const std::string& savedFolder) {
  if (!savedFolder.empty())
    if (auto engine = FindFlashEngine(savedFolder)) return engine;
  const std::string tool = ToolFolder();
  return tool.empty() ? std::nullopt : FindFlashEngine(tool);
}

// Before the saver goes where the user's screen saver runs it: an engine
// it reaches from there, copied into the user's data folder when there is
// none. What to tell the user.
std::string ProvideFlashEngine(const std::string& saverPath, const std::string& target) {
  if (auto found = FindFlashEngine(ExtractFileDir(target)))
    return "its Flash movies play with the engine in " + found->FilesDir + "\n";
  std::error_code error;
  const std::string source = fs::canonical(saverPath, error).parent_path().string();
  const std::optional<TFlashEngineFiles> engine = EngineToCopy(error ? "" : source);
  if (!engine)
    throw ESaverPackError("\"" + saverPath +
                          "\" holds Flash movies and no Flash engine was found to install with "
                          "it; install the engine first (see the README, \"Flash\")");
  const std::string user = FlashUserFolder();
  const std::string failed = CopyFlashEngine(*engine, user);
  if (!failed.empty()) throw ESaverPackError("the Flash engine: " + failed);
  return "copied the Flash engine into " + user + "\n";
}

}  // namespace

std::string AddProgram(const std::string& text, const std::string& defaults,
                       const std::string& title, const std::string& path, int& number) {
  TLines lines = SplitLines(text);
  std::optional<TBlock> block = FindPrograms(lines);
  if (!block) {
    // A file without a list of its own runs the system's: ours joins that
    // list rather than replacing it.
    const TLines system = SplitLines(defaults);
    TLines list = {"programs:"};
    if (const std::optional<TBlock> found = FindPrograms(system)) {
      list.assign(system.begin() + long(found->First), system.begin() + long(found->Last) + 1);
      list.front() = "programs:" + list.front().substr(list.front().find(':') + 1);
    }
    std::string withList = text;
    if (!withList.empty() && withList.back() != '\n') withList += '\n';
    withList += JoinLines(list) + "\n";
    lines = SplitLines(withList);
    block = FindPrograms(lines);
  }

  const auto entries = Entries(lines, *block);
  for (size_t i = 0; i < entries.size(); ++i)
    if (CommandOf(entries[i].first) == path) {
      number = int(i) + 1;
      return JoinLines(lines);
    }

  std::string& last = lines[block->Last];
  if (LineEntry(last, block->Last == block->First).empty()) {
    last = TrimRight(last) + (Continues(TrimRight(last)) ? "" : " \\");
  } else {
    const std::string trimmed = TrimRight(last);
    last = trimmed + (trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "\\n") == 0
                          ? "\\"
                          : " \\n\\");
  }
  lines.insert(lines.begin() + long(block->Last) + 1, "\t\t\t\t\"" +
                                                          ListName(title, BareName(path)) + "\"  " +
                                                          ShellWord(path) + " --root\t\t\t    \\n");
  number = int(entries.size()) + 1;
  return JoinLines(lines);
}

std::string RemoveProgram(const std::string& text, const std::string& path, bool& removed) {
  removed = false;
  TLines lines = SplitLines(text);
  const std::optional<TBlock> block = FindPrograms(lines);
  if (!block) return text;
  size_t last = block->Last;
  for (size_t i = block->Last + 1; i-- > block->First;) {
    const bool ours = CommandOf(LineEntry(lines[i], i == block->First)) == path;
    if (!ours) continue;
    removed = true;
    if (i == block->First) {
      // The list's first line: only the entry goes.
      lines[i] = lines[i].substr(0, lines[i].find(':') + 1) + (Continues(lines[i]) ? " \\" : "");
      continue;
    }
    lines.erase(lines.begin() + long(i));
    if (i == last) {
      // The list now ends one line earlier, where nothing may go on.
      std::string& end = lines[i - 1];
      end = TrimRight(end);
      if (Continues(end)) end = TrimRight(end.substr(0, end.size() - 1));
    }
    --last;
  }
  return JoinLines(lines);
}

std::string InstallSaver(const std::string& saverPath, const std::string& folder) {
  TSingleFile saver;
  OpenSaver(saver, saverPath);
  const std::string name = BareName(saverPath);
  const std::string target = InstalledPath(folder, name);
  // The list's format has no way to write these.
  if (target.find_first_of("\n\\\"") != std::string::npos)
    throw ESaverPackError("\"" + target +
                          "\": xscreensaver cannot run a program whose path holds "
                          "a line break, a backslash or a double quote");

  std::error_code error;
  fs::create_directories(ExtractFileDir(target), error);
  if (error)
    throw ESaverPackError(FileErrorMessage("create", ExtractFileDir(target), error.value()));
  // Never over some other program that happens to carry the name.
  if (fs::exists(target, error) && SaverHeaderOffset(target) < 0)
    throw ESaverPackError("\"" + target +
                          "\" is there already and is not a saver; it was left alone");
  const std::string engine =
      saver.MediaItems.HasFlash() ? ProvideFlashEngine(saverPath, target) : std::string();
  if (!fs::equivalent(saverPath, target, error)) {
    TTempOutput copy(target);
    fs::copy_file(saverPath, copy.Path, fs::copy_options::overwrite_existing, error);
    if (error) throw ESaverPackError(FileErrorMessage("write", target, error.value()));
    copy.Commit(0755);
  }

  const std::string preferences = PreferencesPath();
  bool existed = false;
  const std::string text = ReadText(preferences, existed);
  int number = 0;
  const std::string changed = AddProgram(text, SystemDefaults(), saver.Title, target, number);
  if (changed != text || !existed) WritePreferences(preferences, changed, existed);
  return "installed " + target + "\n" + engine + "xscreensaver lists it as number " +
         std::to_string(number) + " in " + preferences +
         "; choose it in xscreensaver-settings, or try it now with\n"
         "  xscreensaver-command -select " +
         std::to_string(number) + "\n";
}

std::string UninstallSaver(const std::string& name, const std::string& folder) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw ESaverPackError("\"" + name + "\" is not the name of an installed saver");
  const std::string target = InstalledPath(folder, name);
  const std::string preferences = PreferencesPath();
  bool existed = false;
  const std::string text = ReadText(preferences, existed);
  bool removed = false;
  const std::string changed = RemoveProgram(text, target, removed);
  // Only a saver is taken away, never some other program of the same name.
  std::error_code error;
  const bool isFile = fs::is_regular_file(target, error);
  if (isFile && SaverHeaderOffset(target) < 0)
    throw ESaverPackError("\"" + target + "\" is not a saver; it was left where it is");
  if (!removed && !isFile)
    throw ESaverPackError(name + " is not installed in " + ExtractFileDir(target));
  if (removed) WritePreferences(preferences, changed, existed);
  if (isFile && !fs::remove(target, error) && error)
    throw ESaverPackError(FileErrorMessage("remove", target, error.value()));
  return "uninstalled " + target + "\n";
}

std::string FlashEngineWarning(const std::string& saverPath) {
  TSingleFile saver;
  OpenSaver(saver, saverPath);
  if (!saver.MediaItems.HasFlash()) return "";
  const std::string folder = ExtractFileDir(fs::absolute(saverPath).string());
  if (FindFlashEngine(folder)) return "";
  return "no Flash engine is reachable from " + folder + ", so the saver will not start there; " +
         (EngineToCopy("") ? "\"saverpack install\" gives it one"
                           : "install the engine (see the README, \"Flash\")");
}

std::vector<std::string> ListedPrograms() {
  bool existed = false;
  const TLines lines = SplitLines(ReadText(PreferencesPath(), existed));
  std::vector<std::string> programs;
  if (const std::optional<TBlock> block = FindPrograms(lines))
    for (const auto& [entry, line] : Entries(lines, *block)) programs.push_back(CommandOf(entry));
  return programs;
}

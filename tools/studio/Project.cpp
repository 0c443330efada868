/*
 * Holds the studio's open document and moves it between disk and the two list models. Reading is
 * split from adopting: the static Read functions touch no member and return a TOpened, and Take
 * alone replaces the document with it, so a read that throws leaves the open one as it was.
 * Changes to the lists go through the undo stack, while the settings sit beside it with a flag of
 * their own, and the project counts as modified when either has changed. File paths read from a
 * manifest are made absolute on loading and turned relative again only in the copy that Save
 * writes.
 */
#include "Project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "SaverMaker.h"

using json = nlohmann::json;

namespace {

std::vector<std::string> StdPaths(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

// The maker's notes kept for the window instead of going to stderr.
TWarningCallback KeepNotes(QStringList* notes) {
  // The callback keeps the bare pointer, so the list must outlive every call the maker makes
  // through it.
  return [notes](const std::string& note) { notes->append(QString::fromStdString(note)); };
}

// A list the manifest lacks comes back empty, which lets callers pass manifests holding only one
// list, or none.
std::vector<json> ItemsOf(const json& manifest, const char* list) {
  const auto it = manifest.find(list);
  if (it == manifest.end()) return {};
  return std::vector<json>(it->begin(), it->end());
}

// The shape the lists need; every value is checked again when the saver is built.
void CheckShape(const json& manifest, const QString& path) {
  const std::string where = path.toStdString() + ": ";
  if (!manifest.is_object()) throw ESaverPackError(where + "expected a JSON object");
  for (const auto& [key, value] : manifest.items()) {
    if (key == "settings") {
      if (!value.is_object()) throw ESaverPackError(where + "settings: expected an object");
    } else if (key == "MediaItems" || key == "MusicItems") {
      if (!value.is_array()) throw ESaverPackError(where + key + ": expected an array of items");
      // The index goes into the message, so a bad third medium is reported as "MediaItems[2]".
      for (size_t i = 0; i < value.size(); ++i)
        if (!value[i].is_object())
          throw ESaverPackError(where + key + "[" + std::to_string(i) + "]: expected an object");
    } else {
      throw ESaverPackError(where + key +
                            ": unknown key (expected settings, MediaItems or MusicItems)");
    }
  }
}

// Entries without a "File" string, such as web addresses, pass through unchanged. With the folder
// /home/a/show, /home/a/pics/x.jpg is saved as ../pics/x.jpg; on loading it first becomes
// /home/a/show/../pics/x.jpg, and cleanPath folds that back to the original. A path already
// relative is not made relative a second time.
void ChangePath(json& holder, const QDir& folder, bool toRelative) {
  if (!holder.is_object() || !holder.contains("File") || !holder["File"].is_string()) return;
  const QString path = QString::fromStdString(holder["File"].get<std::string>());
  const QString changed = toRelative
                              ? (QDir::isAbsolutePath(path) ? folder.relativeFilePath(path) : path)
                              : QDir::cleanPath(folder.absoluteFilePath(path));
  holder["File"] = changed.toStdString();
}

}  // namespace

// Works on its own copy of the manifest, so the caller's stays as it was. Each key is tested with
// contains first, because operator[] on a non-const object would add a missing key as null.
json WithPathsRelativeTo(json manifest, const QString& folder, bool toRelative) {
  const QDir dir(folder);
  for (const char* list : {"MediaItems", "MusicItems"})
    if (manifest.contains(list) && manifest[list].is_array())
      for (json& item : manifest[list]) ChangePath(item, dir, toRelative);
  if (manifest.contains("settings") && manifest["settings"].is_object())
    for (const char* reference : {"BackgroundPicture", "BannerImage", "ExtraFile"})
      if (manifest["settings"].contains(reference))
        ChangePath(manifest["settings"][reference], dir, toRelative);
  return manifest;
}

TProject::TProject(QObject* parent)
    : QObject(parent),
      MediaModel(new TItemListModel(liMedia, &Undo, this)),
      MusicModel(new TItemListModel(liMusic, &Undo, this)) {
  // The stack reports only its own clean state, so the signal is sent with IsModified(), which
  // also counts the settings.
  connect(&Undo, &QUndoStack::cleanChanged, this, [this] { emit ModifiedChanged(IsModified()); });
  New();
}

void TProject::Take(TOpened opened) {
  // The old steps refer to rows of the lists about to be replaced, so they have to go before the
  // models are reset.
  Undo.clear();
  json& manifest = opened.Manifest;
  SettingsJson = manifest.contains("settings") ? manifest["settings"] : json::object();
  MediaModel->Reset(ItemsOf(manifest, "MediaItems"));
  MusicModel->Reset(ItemsOf(manifest, "MusicItems"));
  ProjectPath = opened.ProjectPath;
  OpenedSaver = opened.Saver;
  SettingsModified = false;
  // Sent once every member holds the new document, so that a slot reading the name, settings or
  // lists sees them all agree.
  emit DocumentChanged();
  emit ModifiedChanged(IsModified());
}

void TProject::New() { Take({json{{"settings", MadeSaverDefaults()}}, {}, {}, {}}); }

TProject::TOpened TProject::ReadFiles(const QStringList& inputs) {
  TOpened opened;
  opened.Manifest = ManifestFromFiles(StdPaths(inputs), cmAuto, moName, KeepNotes(&opened.Notes));
  return opened;
}

TProject::TOpened TProject::ReadManifest(const QString& manifestPath) {
  QFile file(manifestPath);
  if (!file.open(QIODevice::ReadOnly))
    throw ESaverPackError(manifestPath.toStdString() + ": " + file.errorString().toStdString());
  json manifest;
  try {
    manifest = json::parse(file.readAll().toStdString());
  } catch (const json::exception& e) {
    // Parse errors are rethrown as ESaverPackError, the one type callers of the Read functions
    // have to expect.
    throw ESaverPackError(manifestPath.toStdString() + ": not valid JSON: " + e.what());
  }
  CheckShape(manifest, manifestPath);
  const QFileInfo info(manifestPath);
  return {WithPathsRelativeTo(std::move(manifest), info.absolutePath(), false),
          info.absoluteFilePath(),
          {},
          {}};
}

QString TProject::ExtractionFolder(const QString& saverPath) {
  const QString base =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/saver-studio";
  QString name = QFileInfo(saverPath).completeBaseName();
  // A leading dot would make a hidden folder, and an empty name would point at the base folder
  // itself: a file called ".show" has an empty base name and gets "saver".
  if (name.isEmpty() || name.startsWith('.')) name = "saver" + name;
  QString folder = base + "/" + name;
  // Numbering starts at 2: if "show" exists, "show-2" is tried, then "show-3". The folder is only
  // named here, not created, so two calls before an extraction can return the same one.
  for (int n = 2; QFileInfo::exists(folder); ++n)
    folder = base + "/" + name + "-" + QString::number(n);
  return folder;
}

TProject::TOpened TProject::ReadPackage(const QString& path, const QString& folder) {
  const QString target = folder.isEmpty() ? ExtractionFolder(path) : folder;
  // Has to be asked before extraction, which may create the folder; afterwards a folder of the
  // user's could not be told from a new one, and the cleanup would delete it.
  const bool made = !QFileInfo::exists(target);
  try {
    return {ManifestFromSaver(path.toStdString(), target.toStdString()),
            {},
            QFileInfo(path).absoluteFilePath(),
            {}};
  } catch (...) {
    // Nothing half copied out stays behind in a folder we made.
    if (made) QDir(target).removeRecursively();
    throw;
  }
}

TProject::TOpened TProject::Read(const QStringList& paths) {
  // Only a single path can be a manifest or a package. A lone file whose extension tells no kind
  // is taken for a package; folders, media and any selection of several paths go to ReadFiles.
  if (paths.size() == 1) {
    const QFileInfo info(paths[0]);
    if (info.isFile() && info.suffix().compare("json", Qt::CaseInsensitive) == 0)
      return ReadManifest(paths[0]);
    if (info.isFile() && !GuessKind(("." + info.suffix()).toStdString()))
      return ReadPackage(paths[0]);
  }
  return ReadFiles(paths);
}

void TProject::Save(const QString& manifestPath) {
  const QFileInfo info(manifestPath);
  const json manifest = WithPathsRelativeTo(Manifest(), info.absolutePath(), true);
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
  // leaves the earlier project file intact. The members below change only after that has
  // succeeded.
  QSaveFile file(manifestPath);
  const std::string text = manifest.dump(2) + "\n";
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 ||
      !file.commit())
    throw ESaverPackError(manifestPath.toStdString() + ": " + file.errorString().toStdString());
  ProjectPath = info.absoluteFilePath();
  // Cleared before setClean(), whose cleanChanged signal reads IsModified() and would otherwise
  // still report unsaved changes.
  SettingsModified = false;
  Undo.setClean();
  // setClean() signals nothing when the stack was already clean, as when only settings had
  // changed, so the signal is sent here too.
  emit ModifiedChanged(IsModified());
}

json TProject::FindInputs(const QStringList& inputs, TPassed* passed) {
  // A drop of a whole selection may bring a note or two along: they are
  // passed over, as a folder's are.
  QStringList taken;
  for (const QString& input : inputs) {
    const QFileInfo info(input);
    if (info.isFile() && !GuessKind(("." + info.suffix()).toStdString()))
      passed->Files.append(input);
    else
      taken.append(input);
  }
  // With nothing left to take, the result is an empty object, which AddInputs recognises and then
  // adds no undo step.
  return taken.isEmpty()
             ? json::object()
             : ManifestFromFiles(StdPaths(taken), cmAuto, moName, KeepNotes(&passed->Notes));
}

void TProject::AddFound(const json& found, TListId list, int row) {
  const TListId other = list == liMedia ? liMusic : liMedia;
  const auto key = [](TListId id) { return id == liMedia ? "MediaItems" : "MusicItems"; };
  // The macro binds both insertions into one step; row applies only to the list named, as it means
  // nothing in the other.
  Undo.beginMacro(tr("Add files"));
  List(list)->InsertItems(row, ItemsOf(found, key(list)));
  List(other)->InsertItems(-1, ItemsOf(found, key(other)));
  Undo.endMacro();
}

TProject::TPassed TProject::AddInputs(const QStringList& inputs, TListId list, int row) {
  TPassed passed;
  // Runs before the document is touched, so an error thrown here leaves both lists and the undo
  // stack alone.
  const json found = FindInputs(inputs, &passed);
  if (!found.empty()) AddFound(found, list, row);
  return passed;
}

void TProject::AddAddress(const QString& url, int row) {
  json item = {{"MediaFile", url.toStdString()}, {"Location", locUrl}};
  // What the web gives the show is pictures; an address that names no
  // extension gets its kind said outright.
  if (!GuessKind(DeriveMediaExt(url.toStdString()))) item["Kind"] = ikImage;
  MediaModel->InsertItems(row, {item});
}

json TProject::Manifest() const {
  return {{"settings", SettingsJson},
          {"MediaItems", MediaModel->Items()},
          {"MusicItems", MusicModel->Items()}};
}

void TProject::SetSettings(const json& settings) {
  // Setting equal values again does not mark the project modified. Settings are not on the undo
  // stack, so undoing does not bring earlier ones back; the flag stays up until Save or Take.
  if (settings == SettingsJson) return;
  SettingsJson = settings;
  SetSettingsModified(true);
}

void TProject::SetSettingsModified(bool modified) {
  // Compares the combined state before and after: if the stack already had unsaved steps, raising
  // the settings flag changes nothing for listeners and no signal goes out.
  const bool was = IsModified();
  SettingsModified = modified;
  if (was != IsModified()) emit ModifiedChanged(IsModified());
}

QString TProject::Name() const {
  if (!ProjectPath.isEmpty()) return QFileInfo(ProjectPath).completeBaseName();
  if (!OpenedSaver.isEmpty()) return QFileInfo(OpenedSaver).fileName();
  return tr("Untitled");
}

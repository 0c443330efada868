#pragma once
// The studio's document: the manifest saverpack reads, its two lists as
// models with undo, and where it lives. Paths are absolute while open and
// relative to the project file once saved, so saverpack create makes the
// same saver from the saved file.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <nlohmann/json.hpp>

#include "ItemListModel.h"

class TProject : public QObject {
  Q_OBJECT
 public:
  explicit TProject(QObject* parent = nullptr);

  TItemListModel* List(TListId list) { return list == liMedia ? MediaModel : MusicModel; }
  TItemListModel* Media() { return MediaModel; }
  TItemListModel* Music() { return MusicModel; }
  QUndoStack* UndoStack() { return &Undo; }

  // A document read, not yet taken: what the Read functions give, on any
  // thread, for Take on the project's. They raise ESaverPackError when their
  // input cannot be read.
  struct TOpened {
    nlohmann::json Manifest;
    QString ProjectPath, Saver;
    QStringList Notes;  // the maker's notes on files of folders it left out
  };
  // Files and folders, as saverpack create orders and captions them.
  static TOpened ReadFiles(const QStringList& inputs);
  static TOpened ReadManifest(const QString& manifestPath);
  // A saver or stand-alone package: its embedded files copied out into
  // folder (empty: a new folder under the user's data folder).
  static TOpened ReadPackage(const QString& path, const QString& folder = {});
  // Whatever paths are: a manifest (.json), a saver or package, or media.
  static TOpened Read(const QStringList& paths);
  void Take(TOpened opened);

  // The same at once, the document left as it was on an error.
  void New();
  void NewFromFiles(const QStringList& inputs) { Take(ReadFiles(inputs)); }
  void Load(const QString& manifestPath) { Take(ReadManifest(manifestPath)); }
  void OpenPackage(const QString& path, const QString& folder = {}) {
    Take(ReadPackage(path, folder));
  }
  void Open(const QStringList& paths) { Take(Read(paths)); }

  // Writes the manifest, paths relative to its folder; the project is then
  // that file, unmodified. Raises ESaverPackError.
  void Save(const QString& manifestPath);

  // What adding passed over: the files given whose extension tells no kind,
  // and the maker's notes on the files of folders it left out, one a line.
  struct TPassed {
    QStringList Files, Notes;
  };
  // Files and folders as saverpack takes them, each to the list of its
  // kind: into list at row (-1: at the end), the rest at the end of the
  // other list. One undo step. Raises ESaverPackError.
  TPassed AddInputs(const QStringList& inputs, TListId list = liMedia, int row = -1);
  // The same in two halves: the items found (any thread; a manifest's two
  // lists), then added.
  static nlohmann::json FindInputs(const QStringList& inputs, TPassed* passed);
  void AddFound(const nlohmann::json& found, TListId list = liMedia, int row = -1);
  // A picture shown from the web. One undo step.
  void AddAddress(const QString& url, int row = -1);

  // The manifest as it stands, every file path absolute.
  nlohmann::json Manifest() const;
  const nlohmann::json& Settings() const { return SettingsJson; }
  void SetSettings(const nlohmann::json& settings);

  QString FilePath() const { return ProjectPath; }
  // The saver the document was opened from, where Build first offers to write.
  QString SourceSaver() const { return OpenedSaver; }
  QString Name() const;
  bool IsModified() const { return SettingsModified || !Undo.isClean(); }

  // The folder a saver's files are copied out to: a new one under
  // $XDG_DATA_HOME/saver-studio named after the saver.
  static QString ExtractionFolder(const QString& saverPath);

 signals:
  void ModifiedChanged(bool modified);
  // A new document: its name, settings and lists all changed.
  void DocumentChanged();

 private:
  void SetSettingsModified(bool modified);

  QUndoStack Undo;
  TItemListModel* MediaModel;
  TItemListModel* MusicModel;
  nlohmann::json SettingsJson;
  QString ProjectPath, OpenedSaver;
  bool SettingsModified = false;
};

// The manifest with every "File" of its items and settings made relative to
// folder (toRelative) or resolved against it.
nlohmann::json WithPathsRelativeTo(nlohmann::json manifest, const QString& folder, bool toRelative);

#pragma once
// The studio's window: the media and music lists on the left, the saver's
// settings, effects and preview on the right, the menus over them.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <vector>

#include "Project.h"

class QAction;
class QLabel;
class QProgressDialog;
class QTabWidget;
class QTreeView;
class TBuildJob;
class TEffectsPicker;
class TPreviewPane;
class TSettingsEditor;
class TThumbnailer;

class TStudioWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit TStudioWindow(QWidget* parent = nullptr);
  // Waits for reads still running; their results are dropped.
  ~TStudioWindow() override;

  TProject* Project() { return &Document; }
  QTreeView* View(TListId list) { return list == liMedia ? MediaView : MusicView; }
  TSettingsEditor* SettingsPage() { return SettingsEditor; }
  TEffectsPicker* EffectsPage() { return Effects; }
  TPreviewPane* PreviewPage() { return Preview; }
  // The player builds and previews start from; the saver program beside the studio.
  void SetPlayerPath(const QString& path);

  // What the menus do once they have their answer; each tells the user
  // what went wrong. Opening and adding read the files on a worker and
  // take the result when it is back (Idle then follows).
  void OpenPaths(const QStringList& paths);
  void AddInputs(const QStringList& paths, TListId list = liMedia, int row = -1);
  bool IsBusy() const { return Busy > 0; }
  bool SaveTo(const QString& path);
  // Builds on a worker with a progress dialog that can cancel it;
  // BuildFinished follows.
  void BuildTo(const QString& path);

 signals:
  // No read runs on a worker any more; the last one's result is taken.
  void Idle();
  void BuildFinished(bool ok, const QString& message);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void MakeMenus();
  QWidget* MakeListPane(TListId list);
  void UpdateTitle();
  void ShowError(const QString& what, const std::exception& e);
  // Asks before unsaved changes would be lost; false: the user kept them.
  bool MaybeSave();
  TListId ActiveList() const;
  QList<int> SelectedRows(TListId list) const;
  void SelectRows(TListId list, int first, int count);
  void AddUrls(const QList<QUrl>& urls, TListId list, int row);
  // Tells what adding or opening files left out, when anything.
  void ShowPassedOver(const TProject::TPassed& passed);
  // work() on a worker thread, then done(result) here; an error is told.
  template <typename TResult, typename TWork, typename TDone>
  void OnWorker(const QString& doing, TWork work, TDone done);
  void UpdateStatus();
  // The new document's settings and effects into their pages.
  void LoadPages();
  // The pages' settings into the document.
  void TakeSettings();
  void RequestThumbnails(TListId list, int first, int last);
  void ThumbnailReady(const QString& key, const QImage& thumbnail, double seconds,
                      const QString& problem);
  void UpdateEffectPictures();
  QString BaseDir() const;
  void PlayPreview();
  void PlayFullScreen();
  void BuildDone(bool ok, const QString& message);
  void InstallBuilt();

  void NewProject();
  void OpenProject();
  bool Save();
  bool SaveAs();
  void AddFiles();
  void AddFolder();
  void AddAddress();
  void RemoveSelected();
  void MoveSelected(int step);
  void Build();
  void Install();

  TProject Document;
  QString PlayerPath;
  QString LastBuilt, Building;
  nlohmann::json BuiltManifest;  // what LastBuilt was built from
  bool InstallAfterBuild = false, BuildCancelled = false;
  TThumbnailer* Thumbs = nullptr;
  TSettingsEditor* SettingsEditor = nullptr;
  TEffectsPicker* Effects = nullptr;
  TPreviewPane* Preview = nullptr;
  TBuildJob* Job = nullptr;
  QProgressDialog* BuildProgress = nullptr;
  // Which pages the user changed since the document was loaded: only their
  // keys are taken back, so the rest keeps its form.
  bool SettingsTouched = false, EffectsTouched = false, LoadingPages = false;
  std::pair<qint64, qint64> EffectPictureKeys{-1, -1};  // the pictures the effects play
  QTreeView* MediaView = nullptr;
  QTreeView* MusicView = nullptr;
  QTabWidget* Tabs = nullptr;
  QLabel* Summary = nullptr;
  TListId LastList = liMedia;
  int Busy = 0;
  std::vector<QPointer<QThread>> Workers;
};

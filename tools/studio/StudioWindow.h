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
class QTabWidget;
class QTreeView;

class TStudioWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit TStudioWindow(QWidget* parent = nullptr);
  // Waits for reads still running; their results are dropped.
  ~TStudioWindow() override;

  TProject* Project() { return &Document; }
  QTreeView* View(TListId list) { return list == liMedia ? MediaView : MusicView; }
  // The player a build starts from; the saver program beside the studio.
  void SetPlayerPath(const QString& path) { PlayerPath = path; }

  // What the menus do once they have their answer; each tells the user
  // what went wrong. Opening and adding read the files on a worker and
  // take the result when it is back (Idle then follows).
  void OpenPaths(const QStringList& paths);
  void AddInputs(const QStringList& paths, TListId list = liMedia, int row = -1);
  bool IsBusy() const { return Busy > 0; }
  bool SaveTo(const QString& path);
  bool BuildTo(const QString& path);

 signals:
  // No read runs on a worker any more; the last one's result is taken.
  void Idle();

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
  // work() on a worker thread, then done(result) here; an error is told.
  template <typename TResult, typename TWork, typename TDone>
  void OnWorker(const QString& doing, TWork work, TDone done);
  void UpdateStatus();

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
  QString LastBuilt;
  QTreeView* MediaView = nullptr;
  QTreeView* MusicView = nullptr;
  QTabWidget* Tabs = nullptr;
  QLabel* Summary = nullptr;
  TListId LastList = liMedia;
  int Busy = 0;
  std::vector<QPointer<QThread>> Workers;
};

#pragma once
// The studio's window: the media and music lists on the left, the saver's
// settings, effects and preview on the right, the menus over them.

#include <QMainWindow>
#include <QStringList>

#include "Project.h"

class QAction;
class QLabel;
class QTabWidget;
class QTreeView;

class TStudioWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit TStudioWindow(QWidget* parent = nullptr);

  TProject* Project() { return &Document; }
  QTreeView* View(TListId list) { return list == liMedia ? MediaView : MusicView; }
  // The player a build starts from; the saver program beside the studio.
  void SetPlayerPath(const QString& path) { PlayerPath = path; }

  // What the menus do once they have their answer; each tells the user
  // what went wrong and returns false.
  bool OpenPaths(const QStringList& paths);
  bool AddInputs(const QStringList& paths, TListId list = liMedia, int row = -1);
  bool SaveTo(const QString& path);
  bool BuildTo(const QString& path);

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
};

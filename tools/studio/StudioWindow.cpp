/*
 * Runs the studio's main window: two item lists on one side, pages for settings, effects and
 * preview on the other, all working on one Document. Edits in the pages go through TakeSettings
 * into the document, while a change of the whole document comes back through LoadPages, with
 * LoadingPages keeping that reload from passing for an edit. Files are read on worker threads
 * through OnWorker, whose results are applied on the window's thread. A build runs in Job and ends
 * in BuildDone, which also continues an install that had to build first.
 */
#include "StudioWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <optional>

#include "BuildJob.h"
#include "EffectsPicker.h"
#include "PreviewPane.h"
#include "SaverMaker.h"
#include "SettingsEditor.h"
#include "Thumbnailer.h"

using json = nlohmann::json;

namespace {

// The kind, where a file could be either, chosen from a list.
class TKindDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != TItemListModel::colKind)
      return QStyledItemDelegate::createEditor(parent, option, index);
    // The view is given the document's model directly in MakeListPane. With a proxy model in
    // between, this cast and the row used as an index into Items() would be wrong.
    auto* model = static_cast<const TItemListModel*>(index.model());
    auto* box = new QComboBox(parent);
    for (const int kind : TItemListModel::KindChoices(model->Items()[size_t(index.row())]))
      box->addItem(TItemListModel::KindName(kind), kind);
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor))
      box->setCurrentIndex(box->findData(index.data(Qt::EditRole)));
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor))
      model->setData(index, box->currentData(), Qt::EditRole);
    else
      QStyledItemDelegate::setModelData(editor, model, index);
  }
};

// F2 on a row edits its caption, whichever cell is current: the caption is
// what a person means to write.
class TItemView : public QTreeView {
 public:
  using QTreeView::QTreeView;

 protected:
  // Acts only on the edit key, and only where the current cell cannot be edited itself. An
  // editable cell still opens its own editor, and double clicks go to the cell they hit.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (trigger == EditKeyPressed && index.isValid() && !(index.flags() & Qt::ItemIsEditable))
      return QTreeView::edit(index.siblingAtColumn(TItemListModel::colCaption), trigger, event);
    return QTreeView::edit(index, trigger, event);
  }
};

const QString MediaFilter = QStringLiteral(
    "Pictures, videos, Flash movies and music (*.jpg *.jpeg *.jpe *.png *.gif *.bmp *.webp *.heic "
    "*.heif *.hif *.avif *.avi *.wmv *.asf *.mpg *.mpeg *.mp4 *.mkv *.webm *.mov *.rm *.ram "
    "*.rmvb *.swf *.mp3 *.wma *.wav *.mid *.midi *.ogg *.oga *.flac *.m4a *.aac *.opus *.ra);;"
    "All files (*)");

}  // namespace

TStudioWindow::TStudioWindow(QWidget* parent)
    : QMainWindow(parent),
      PlayerPath(QCoreApplication::applicationDirPath() + "/saver"),
      Thumbs(new TThumbnailer(QSize(160, 120), this)),
      Job(new TBuildJob(this)) {
  auto* lists = new QSplitter(Qt::Vertical);
  lists->addWidget(MakeListPane(liMedia));
  lists->addWidget(MakeListPane(liMusic));
  lists->setStretchFactor(0, 3);
  lists->setStretchFactor(1, 1);

  SettingsEditor = new TSettingsEditor;
  Effects = new TEffectsPicker;
  Preview = new TPreviewPane;
  Preview->SetPlayerPath(PlayerPath);
  Tabs = new QTabWidget;
  Tabs->addTab(SettingsEditor, tr("Settings"));
  Tabs->addTab(Effects, tr("Effects"));
  Tabs->addTab(Preview, tr("Preview"));

  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(lists);
  split->addWidget(Tabs);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);
  Summary = new QLabel;
  statusBar()->addWidget(Summary);
  setAcceptDrops(true);
  MakeMenus();

  connect(&Document, &TProject::ModifiedChanged, this, &TStudioWindow::UpdateTitle);
  connect(&Document, &TProject::DocumentChanged, this, &TStudioWindow::UpdateTitle);
  connect(&Document, &TProject::DocumentChanged, this, &TStudioWindow::LoadPages);
  for (const TListId list : {liMedia, liMusic}) {
    TItemListModel* model = Document.List(list);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TStudioWindow::UpdateTitle);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TStudioWindow::UpdateTitle);
    connect(model, &QAbstractItemModel::modelReset, this, &TStudioWindow::UpdateTitle);
    connect(model, &TItemListModel::ThumbnailsWanted, this,
            [this, list](int first, int last) { RequestThumbnails(list, first, last); });
  }
  // The effects play between the first two pictures of the show.
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(Document.Media(), signal, this, &TStudioWindow::UpdateEffectPictures);
  connect(Thumbs, &TThumbnailer::Ready, this, &TStudioWindow::ThumbnailReady);
  connect(SettingsEditor, &TSettingsEditor::Changed, this, [this] {
    if (LoadingPages) return;
    // Set before TakeSettings, which reads the flag to decide whose values to use.
    SettingsTouched = true;
    TakeSettings();
  });
  connect(Effects, &TEffectsPicker::Changed, this, [this] {
    if (LoadingPages) return;
    EffectsTouched = true;
    TakeSettings();
  });
  connect(Preview, &TPreviewPane::Problem, this,
          [this](const QString& message) { statusBar()->showMessage(message, 15000); });
  // The preview plays while it is looked at.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] {
    if (Tabs->currentWidget() != Preview) Preview->Stop();
  });
  connect(Job, &TBuildJob::Progress, this, [this](int permille, const QString& file) {
    // Without a dialog there is nothing to update: BuildDone deletes it and sets the pointer to
    // null.
    if (!BuildProgress) return;
    BuildProgress->setValue(permille);
    BuildProgress->setLabelText(
        tr("Building %1\n%2").arg(QFileInfo(Building).fileName(), QFileInfo(file).fileName()));
  });
  connect(Job, &TBuildJob::Finished, this, &TStudioWindow::BuildDone);
  // Remembers which list had the focus last. Focus moving to a menu, button or page leaves
  // LastList as it was, so commands still reach the list the user was working in; now is null when
  // the focus leaves the application.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const TListId list : {liMedia, liMusic})
      if (now && (now == View(list) || View(list)->isAncestorOf(now))) LastList = list;
  });
  resize(1200, 760);
  LoadPages();
  UpdateTitle();
  MediaView->setFocus();
}

void TStudioWindow::SetPlayerPath(const QString& path) {
  PlayerPath = path;
  Preview->SetPlayerPath(path);
}

// The folder that relative paths are resolved against. A project saved as /shows/sea.json gives
// /shows; a document without a file uses the current directory.
QString TStudioWindow::BaseDir() const {
  return Document.FilePath().isEmpty() ? QDir::currentPath()
                                       : QFileInfo(Document.FilePath()).absolutePath();
}

void TStudioWindow::LoadPages() {
  LoadingPages = true;
  SettingsTouched = EffectsTouched = false;
  const json& settings = Document.Settings();
  try {
    // Load refuses before it alters anything, so after an error the page still holds the settings
    // it had earlier, and TakeSettings must not ask for them until the user touches the page.
    SettingsEditor->Load(settings, BaseDir());
  } catch (const std::exception& e) {
    // The lists stay usable; the build names the setting again.
    statusBar()->showMessage(tr("The settings cannot be shown: %1").arg(e.what()), 15000);
  }
  // What the manifest leaves out is the package's own default.
  TSingleFile defaults;
  int order = defaults.TransitionOrder;
  std::vector<int> styles(defaults.TransitionStyles,
                          defaults.TransitionStyles + defaults.TransitionStyleCount);
  try {
    // The order may be written as true or false as well as a number; true becomes 1. It is read
    // before the styles, so a faulty list of styles does not undo an order already read.
    if (settings.contains("TransitionOrder")) {
      const json& value = settings["TransitionOrder"];
      order = value.is_boolean() ? int(value.get<bool>()) : value.get<int>();
    }
    if (settings.contains("TransitionStyles"))
      styles = settings["TransitionStyles"].get<std::vector<int>>();
  } catch (const json::exception&) {
    // Left to the build to name; the page shows the defaults.
  }
  Effects->Load(order, styles);
  // What the last document asked for is not wanted any more.
  Thumbs->CancelAll();
  // Rows may already be in place when a document arrives, so their thumbnails are asked for here.
  // An empty list is skipped, as its last row would be -1.
  for (const TListId list : {liMedia, liMusic})
    if (Document.List(list)->rowCount() > 0)
      RequestThumbnails(list, 0, Document.List(list)->rowCount() - 1);
  UpdateEffectPictures();
  LoadingPages = false;
}

// Puts the settings together from the pages that were edited and hands the whole to the document.
// With only the effects touched, the base is the document's own settings and not the editor's,
// which may stem from an earlier load. With both touched, the editor gives the base and the two
// effect keys are written over it.
void TStudioWindow::TakeSettings() {
  json settings = SettingsTouched ? SettingsEditor->Settings() : Document.Settings();
  // The settings page gives back the effects as it loaded them.
  if (EffectsTouched) {
    settings["TransitionOrder"] = Effects->TransitionOrder();
    settings["TransitionStyles"] = Effects->TransitionStyles();
  }
  Document.SetSettings(settings);
}

void TStudioWindow::RequestThumbnails(TListId list, int first, int last) {
  const TItemListModel* model = Document.List(list);
  // The newest request is served first: the top rows, which are in view,
  // are asked last.
  for (int row = last; row >= first; --row) {
    const json& item = model->Items()[size_t(row)];
    const QString key = TItemListModel::KeyOf(item);
    // Nothing is requested for an item without a key, one located at locExeFolder, or one whose
    // thumbnail the model already has.
    const int location = item.value("Location", 0);
    if (key.isEmpty() || location == locExeFolder || model->HasThumbnail(key)) continue;
    Thumbs->Request(key, key, TItemListModel::KindOf(item));
  }
}

void TStudioWindow::ThumbnailReady(const QString& key, const QImage& thumbnail, double seconds,
                                   const QString& problem) {
  // One file can stand in both lists, and the answer carries only its key, not the list that
  // asked, so both models get it.
  Document.Media()->SetThumbnail(key, thumbnail, seconds, problem);
  Document.Music()->SetThumbnail(key, thumbnail, seconds, problem);
  UpdateEffectPictures();
}

// Collects the thumbnails of the first two items of the image kind, passing over the others. For a
// list of video, picture, picture the second and third are used; with fewer than two, the missing
// ones stay null images.
void TStudioWindow::UpdateEffectPictures() {
  QImage pictures[2];
  int found = 0;
  for (const json& item : Document.Media()->Items()) {
    if (TItemListModel::KindOf(item) != ikImage) continue;
    pictures[found] = Document.Media()->Thumbnail(TItemListModel::KeyOf(item));
    if (++found == 2) break;
  }
  // Every tile is drawn again for new pictures: only when they are new.
  const std::pair<qint64, qint64> keys(pictures[0].cacheKey(), pictures[1].cacheKey());
  if (keys == EffectPictureKeys) return;
  EffectPictureKeys = keys;
  Effects->SetPictures(pictures[0], pictures[1]);
}

QWidget* TStudioWindow::MakeListPane(TListId list) {
  auto* view = new TItemView;
  view->setObjectName(list == liMedia ? "MediaList" : "MusicList");
  view->setModel(Document.List(list));
  view->setItemDelegate(new TKindDelegate(view));
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setAlternatingRowColors(true);
  view->setIconSize(list == liMedia ? QSize(64, 48) : QSize(24, 24));
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::SelectedClicked);
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  view->setDragDropMode(QAbstractItemView::DragDrop);
  view->setDefaultDropAction(Qt::MoveAction);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionResizeMode(TItemListModel::colItem, QHeaderView::Interactive);
  view->header()->setSectionResizeMode(TItemListModel::colCaption, QHeaderView::Stretch);
  view->header()->resizeSection(TItemListModel::colItem, list == liMedia ? 220 : 170);
  view->header()->resizeSection(TItemListModel::colKind, 100);
  view->header()->resizeSection(TItemListModel::colLength, 50);
  if (list == liMedia) view->hideColumn(TItemListModel::colLength);
  (list == liMedia ? MediaView : MusicView) = view;

  TItemListModel* model = Document.List(list);
  connect(model, &TItemListModel::UrlsDropped, this,
          [this, list](const QList<QUrl>& urls, int row) { AddUrls(urls, list, row); });
  connect(model, &TItemListModel::RowsMovedTo, this,
          [this, list](int first, int count) { SelectRows(list, first, count); });

  auto* buttons = new QHBoxLayout;
  const auto button = [&](const QString& text, auto slot) {
    auto* b = new QPushButton(text);
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b);
  };
  button(tr("Add files..."), &TStudioWindow::AddFiles);
  button(tr("Add folder..."), &TStudioWindow::AddFolder);
  if (list == liMedia) button(tr("Add address..."), &TStudioWindow::AddAddress);
  buttons->addStretch();
  auto* remove = new QPushButton(tr("Remove"));
  // The Remove button lies outside the view, so pressing it does not by itself make this list the
  // active one. RemoveSelected works on the active list, hence the assignment first.
  connect(remove, &QPushButton::clicked, this, [this, list] {
    LastList = list;
    RemoveSelected();
  });
  buttons->addWidget(remove);

  auto* pane = new QWidget;
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(list == liMedia ? tr("<b>Pictures, videos and Flash movies</b>")
                                               : tr("<b>Music</b>")));
  layout->addWidget(view);
  layout->addLayout(buttons);
  return pane;
}

void TStudioWindow::MakeMenus() {
  const auto add = [this](QMenu* menu, const QString& text, auto slot,
                          const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(text, this, slot);
    action->setShortcut(keys);
    return action;
  };
  QMenu* file = menuBar()->addMenu(tr("&File"));
  add(file, tr("&New"), &TStudioWindow::NewProject, QKeySequence::New);
  add(file, tr("&Open..."), &TStudioWindow::OpenProject, QKeySequence::Open);
  add(file, tr("&Save"), &TStudioWindow::Save, QKeySequence::Save);
  add(file, tr("Save &As..."), &TStudioWindow::SaveAs, QKeySequence(tr("Ctrl+Shift+S")));
  file->addSeparator();
  add(file, tr("&Build..."), &TStudioWindow::Build, QKeySequence(tr("Ctrl+B")));
  add(file, tr("&Install"), &TStudioWindow::Install);
  file->addSeparator();
  add(file, tr("&Quit"), &QWidget::close, QKeySequence(tr("Ctrl+Q")));

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  // These actions come from the undo stack, which enables them and extends their text with the
  // name of the next command to undo or redo.
  QAction* undo = Document.UndoStack()->createUndoAction(this, tr("&Undo"));
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = Document.UndoStack()->createRedoAction(this, tr("&Redo"));
  redo->setShortcut(QKeySequence::Redo);
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  add(edit, tr("Add &files..."), &TStudioWindow::AddFiles);
  add(edit, tr("Add f&older..."), &TStudioWindow::AddFolder);
  add(edit, tr("Add a&ddress..."), &TStudioWindow::AddAddress);
  add(edit, tr("&Delete"), &TStudioWindow::RemoveSelected, QKeySequence::Delete);
  add(
      edit, tr("Move &up"), [this] { MoveSelected(-1); }, QKeySequence(tr("Ctrl+Up")));
  add(
      edit, tr("Move do&wn"), [this] { MoveSelected(1); }, QKeySequence(tr("Ctrl+Down")));

  QMenu* show = menuBar()->addMenu(tr("&Show"));
  add(show, tr("&Preview"), &TStudioWindow::PlayPreview, QKeySequence(tr("Ctrl+P")));
  add(show, tr("&Full screen"), &TStudioWindow::PlayFullScreen, QKeySequence(Qt::Key_F5));
  // The page shown with the keyboard in it: its first field, the effects' grid.
  add(show, tr("&Settings"), [this] {
    Tabs->setCurrentWidget(SettingsEditor);
    SettingsEditor->nextInFocusChain()->setFocus(Qt::ShortcutFocusReason);
  });
  add(show, tr("&Effects"), [this] {
    Tabs->setCurrentWidget(Effects);
    if (auto* grid = Effects->findChild<QAbstractItemView*>("EffectsGrid"))
      grid->setFocus(Qt::ShortcutFocusReason);
  });
}

void TStudioWindow::UpdateTitle() {
  setWindowTitle(tr("%1[*] - Saver Studio").arg(Document.Name()));
  setWindowModified(Document.IsModified());
  UpdateStatus();
}

void TStudioWindow::UpdateStatus() {
  const int media = Document.Media()->rowCount(), music = Document.Music()->rowCount();
  QString text = (media == 1 ? tr("1 media item") : tr("%1 media items").arg(media)) + ", " +
                 (music == 1 ? tr("1 piece of music") : tr("%1 pieces of music").arg(music));
  if (Busy > 0) text += tr("; reading files...");
  Summary->setText(text);
}

void TStudioWindow::ShowError(const QString& what, const std::exception& e) {
  QMessageBox::warning(this, what, QString::fromStdString(e.what()));
}

// Returns true when the caller may go on and drop the document: nothing was unsaved, the user
// chose Discard, or saving worked. Cancel, a failed save and a dismissed file dialog all give
// false, so New, Open and closing stop there.
bool TStudioWindow::MaybeSave() {
  if (!Document.IsModified()) return true;
  const auto answer = QMessageBox::question(
      this, tr("Unsaved changes"),
      tr("\"%1\" has changes that are not saved. Save them?").arg(Document.Name()),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Save) return Save();
  return answer == QMessageBox::Discard;
}

void TStudioWindow::closeEvent(QCloseEvent* event) {
  if (MaybeSave())
    event->accept();
  else
    event->ignore();
}

void TStudioWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TStudioWindow::dropEvent(QDropEvent* event) {
  AddUrls(event->mimeData()->urls(), liMedia, -1);
  event->acceptProposedAction();
}

// --- the document ------------------------------------------------------------------

TStudioWindow::~TStudioWindow() {
  // Waits for reads still under way. Their finished handlers cannot run during the wait, as no
  // events are processed here, and are dropped with the window. A thread already deleted by
  // deleteLater shows up as a null pointer.
  for (const QPointer<QThread>& worker : Workers)
    if (worker) worker->wait();
}

// Runs work on a thread of its own, then done on the window's thread with the result, or shows a
// warning titled doing if work threw. Since work runs beside the window, it must use only what it
// captured by value, not the document or a widget; done may use both.
template <typename TResult, typename TWork, typename TDone>
void TStudioWindow::OnWorker(const QString& doing, TWork work, TDone done) {
  struct TOutcome {
    std::optional<TResult> Result;
    QString Error;
  };
  // Shared by the thread's function and the finished handler, so it lives until both are gone. The
  // thread writes it before finished is sent and the handler reads it after, so no lock is needed.
  auto outcome = std::make_shared<TOutcome>();
  QThread* worker = QThread::create([outcome, work] {
    // An exception leaving the thread's function would end the program; its text is carried over
    // instead and shown by the handler.
    try {
      outcome->Result.emplace(work());
    } catch (const std::exception& e) {
      outcome->Error = QString::fromStdString(e.what());
    }
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  // Giving this as the context runs the handler on the window's thread and drops it if the window
  // is destroyed first.
  connect(worker, &QThread::finished, this, [this, outcome, done, doing] {
    --Busy;
    UpdateStatus();
    if (outcome->Result)
      done(*outcome->Result);
    else
      QMessageBox::warning(this, doing, outcome->Error);
    // Tested after done, which may have started another read. With two workers running, Busy goes
    // from 2 to 1 after the first and Idle waits for the second.
    if (Busy == 0) emit Idle();
  });
  std::erase_if(Workers, [](const QPointer<QThread>& w) { return w.isNull(); });
  Workers.emplace_back(worker);
  ++Busy;
  UpdateStatus();
  worker->start();
}

// Replaces the document without asking about unsaved changes; OpenProject settles that beforehand.
// The present document stays in use while the files are read, and is kept if reading fails.
void TStudioWindow::OpenPaths(const QStringList& paths) {
  OnWorker<TProject::TOpened>(
      tr("Cannot open"), [paths] { return TProject::Read(paths); },
      [this](TProject::TOpened& opened) {
        // Copied out before opened is moved into the document, after which its Notes can no longer
        // be relied on.
        const QStringList notes = opened.Notes;
        Document.Take(std::move(opened));
        ShowPassedOver({{}, notes});
      });
}

void TStudioWindow::NewProject() {
  if (MaybeSave()) Document.New();
}

void TStudioWindow::OpenProject() {
  if (!MaybeSave()) return;
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Open a project, a saver or a package"), QDir::homePath(),
      tr("Projects (*.json);;Savers and packages (*)"), nullptr);
  if (!path.isEmpty()) OpenPaths({path});
}

// Shows a failure to the user and also returns it, since MaybeSave must not let the window close
// on a document that was not written.
bool TStudioWindow::SaveTo(const QString& path) {
  try {
    Document.Save(path);
    return true;
  } catch (const std::exception& e) {
    ShowError(tr("Cannot save"), e);
    return false;
  }
}

bool TStudioWindow::Save() {
  return Document.FilePath().isEmpty() ? SaveAs() : SaveTo(Document.FilePath());
}

bool TStudioWindow::SaveAs() {
  const QString start = Document.FilePath().isEmpty()
                            ? QDir::homePath() + "/" + Document.Name() + ".json"
                            : Document.FilePath();
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Save the project"), start, tr("Projects (*.json)"));
  return !path.isEmpty() && SaveTo(path);
}

// --- the lists ----------------------------------------------------------------------

void TStudioWindow::AddInputs(const QStringList& paths, TListId list, int row) {
  struct TFound {
    json Items;
    TProject::TPassed Passed;
  };
  OnWorker<TFound>(
      tr("Cannot add"),
      [paths] {
        TFound found;
        found.Items = TProject::FindInputs(paths, &found.Passed);
        return found;
      },
      [this, list, row](TFound& found) {
        if (!found.Items.empty()) Document.AddFound(found.Items, list, row);
        ShowPassedOver(found.Passed);
      });
}

void TStudioWindow::ShowPassedOver(const TProject::TPassed& passed) {
  QStringList parts;
  if (!passed.Files.isEmpty())
    parts << tr("These files are no pictures, videos, Flash movies or music:\n") +
                 passed.Files.join('\n');
  // The maker's notes as they stand, one a line, as a build lists its warnings.
  if (!passed.Notes.isEmpty()) parts << passed.Notes.join('\n');
  if (!parts.isEmpty()) QMessageBox::information(this, tr("Passed over"), parts.join("\n\n"));
}

void TStudioWindow::AddUrls(const QList<QUrl>& urls, TListId list, int row) {
  QStringList files;
  // Web addresses are added at once, while local files go through a worker and arrive later; other
  // schemes are ignored. An address takes the drop's row only when dropped on the media list,
  // because a row of the music list means nothing in the other.
  for (const QUrl& url : urls) {
    if (url.isLocalFile())
      files.append(url.toLocalFile());
    else if (url.scheme() == "http" || url.scheme() == "https")
      Document.AddAddress(url.toString(), list == liMedia ? row : -1);
  }
  if (!files.isEmpty()) AddInputs(files, list, row);
}

void TStudioWindow::AddFiles() {
  const QStringList paths = QFileDialog::getOpenFileNames(
      this, tr("Add pictures, videos, Flash movies or music"), QDir::homePath(), MediaFilter);
  if (!paths.isEmpty()) AddInputs(paths, ActiveList());
}

void TStudioWindow::AddFolder() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, tr("Add a folder"), QDir::homePath());
  if (!folder.isEmpty()) AddInputs({folder}, ActiveList());
}

void TStudioWindow::AddAddress() {
  bool ok = false;
  const QString url =
      QInputDialog::getText(this, tr("Add a picture from the web"), tr("Address of the picture:"),
                            QLineEdit::Normal, QStringLiteral("https://"), &ok)
          .trimmed();
  if (!ok || url.isEmpty()) return;
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https") ||
      parsed.host().isEmpty()) {
    QMessageBox::warning(this, tr("Cannot add"),
                         tr("\"%1\" is no web address (http://... or https://...).").arg(url));
    return;
  }
  Document.AddAddress(url);
}

TListId TStudioWindow::ActiveList() const { return LastList; }

QList<int> TStudioWindow::SelectedRows(TListId list) const {
  const QItemSelectionModel* selection =
      (list == liMedia ? MediaView : MusicView)->selectionModel();
  QList<int> rows;
  for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
  // With nothing selected, the row with the focus frame is the one meant.
  if (rows.isEmpty() && selection->currentIndex().isValid())
    rows.append(selection->currentIndex().row());
  // The selection model promises no ascending order, while callers take first() and last() as the
  // lowest and highest row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TStudioWindow::SelectRows(TListId list, int first, int count) {
  QTreeView* view = View(list);
  QAbstractItemModel* model = view->model();
  // An impossible range is ignored, which RemoveSelected relies on: once the list is empty it
  // passes -1 as the first row. Selecting 2 rows from row 3 needs a list of at least 5.
  if (count <= 0 || first < 0 || first + count > model->rowCount()) return;
  const QItemSelection selection(model->index(first, 0),
                                 model->index(first + count - 1, model->columnCount() - 1));
  view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // Moves the focus frame without touching the selection just made, so the keyboard continues from
  // the first selected row.
  view->selectionModel()->setCurrentIndex(model->index(first, 0), QItemSelectionModel::NoUpdate);
  view->scrollTo(model->index(first, 0));
}

void TStudioWindow::RemoveSelected() {
  const TListId list = ActiveList();
  const QList<int> rows = SelectedRows(list);
  if (rows.isEmpty()) return;
  // Removing rows 2 and 4 of 6 leaves 4 rows, and min(2, 3) selects row 2, the former row 3.
  // Removing only the last row, 5, leaves 5 rows, and min(5, 4) selects the new last one.
  Document.List(list)->RemoveItems(rows);
  // The next item takes the place of the first removed, ready for the next Delete.
  SelectRows(list, std::min(rows.first(), Document.List(list)->rowCount() - 1), 1);
}

void TStudioWindow::MoveSelected(int step) {
  const TListId list = ActiveList();
  const QList<int> rows = SelectedRows(list);
  if (rows.isEmpty()) return;
  // The destination is the row to insert before, counted while the rows are still in place. Moving
  // rows 2 and 3 down gives 5, which puts them after row 4; moving them up gives 1. Row 0 going up
  // gives -1 and the last of 6 rows going down gives 7, and both are refused below.
  const int destination = step < 0 ? rows.first() - 1 : rows.last() + 2;
  if (destination < 0 || destination > Document.List(list)->rowCount()) return;
  SelectRows(list, Document.List(list)->MoveItems(rows, destination), int(rows.size()));
}

// --- the saver ----------------------------------------------------------------------

void TStudioWindow::PlayPreview() {
  Tabs->setCurrentWidget(Preview);
  Preview->Play(Document.Manifest(), BaseDir());
}

void TStudioWindow::PlayFullScreen() { Preview->PlayFullScreen(Document.Manifest(), BaseDir()); }

void TStudioWindow::BuildTo(const QString& path) {
  // One build at a time: a second request is dropped while Job runs.
  if (Job->Running()) return;
  Building = path;
  BuildCancelled = false;
  // Kept so Install can tell whether the document's manifest has changed since.
  BuiltManifest = Document.Manifest();
  BuildProgress = new QProgressDialog(tr("Building %1").arg(QFileInfo(path).fileName()),
                                      tr("Cancel"), 0, 1000, this);
  BuildProgress->setWindowTitle(tr("Building"));
  BuildProgress->setWindowModality(Qt::WindowModal);
  // The dialog would otherwise reset and hide itself on reaching 1000, before the job has reported
  // its end. BuildDone takes it away instead.
  BuildProgress->setAutoClose(false);
  BuildProgress->setAutoReset(false);
  BuildProgress->setMinimumDuration(300);
  // The flag lets BuildDone tell a build the user stopped from one that failed: the first is
  // reported in the status line, the second in a warning box.
  connect(BuildProgress, &QProgressDialog::canceled, this, [this] {
    BuildCancelled = true;
    Job->Cancel();
  });
  Job->Start(BuiltManifest, BaseDir(), path, PlayerPath);
}

void TStudioWindow::BuildDone(bool ok, const QString& message) {
  // Removed before a message box opens, so the modal progress dialog does not stand in its way;
  // the null pointer then stops the Progress handler from using it.
  delete BuildProgress;
  BuildProgress = nullptr;
  if (ok) {
    LastBuilt = Building;
    statusBar()->showMessage(message.section('\n', 0, 0), 15000);
    // The maker's warnings come on the lines after.
    if (message.contains('\n')) QMessageBox::information(this, tr("Built"), message);
    if (InstallAfterBuild) InstallBuilt();
  } else if (BuildCancelled) {
    statusBar()->showMessage(message, 15000);
  } else {
    QMessageBox::warning(this, tr("Cannot build"), message);
  }
  // Cleared whatever the outcome, or a later plain build would install as well.
  InstallAfterBuild = false;
  emit BuildFinished(ok, message);
}

void TStudioWindow::Build() {
  // The suggested path, in falling preference: the last successful build, the document's
  // SourceSaver, the project's folder with the document's name, then the home directory with that
  // name.
  const QString start = !LastBuilt.isEmpty()                ? LastBuilt
                        : !Document.SourceSaver().isEmpty() ? Document.SourceSaver()
                        : !Document.FilePath().isEmpty()
                            ? QFileInfo(Document.FilePath()).absolutePath() + "/" + Document.Name()
                            : QDir::homePath() + "/" + Document.Name();
  const QString path = QFileDialog::getSaveFileName(this, tr("Build the saver"), start);
  // A dismissed dialog starts no build, so BuildDone will not run to clear the flag.
  if (path.isEmpty())
    InstallAfterBuild = false;
  else
    BuildTo(path);
}

void TStudioWindow::Install() {
  // What is installed is the show as it stands: built first when it changed.
  if (LastBuilt.isEmpty() || BuiltManifest != Document.Manifest()) {
    // The build goes on after this method returns, so the wish to install is left in a flag for
    // BuildDone to act on.
    InstallAfterBuild = true;
    Build();
    return;
  }
  InstallBuilt();
}

void TStudioWindow::InstallBuilt() {
  try {
    QMessageBox::information(this, tr("Installed"), InstallBuiltSaver(LastBuilt));
  } catch (const std::exception& e) {
    ShowError(tr("Cannot install"), e);
  }
}

/*
 * Holds a list of JSON items as a flat, editable Qt table whose changes can be undone. The editing
 * methods check their arguments and push a command on the undo stack; the stack then runs its
 * redo, which calls back into the Raw methods, and only these touch the records and tell the
 * views. Reset and SetThumbnail bypass the stack. Keys runs parallel to the records and links each
 * row to its thumbnail, which arrives separately and is looked up by key, not by row. Drags carry
 * row numbers, so a drop within the same list becomes a move.
 */
#include "ItemListModel.h"

#include <QApplication>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>
#include <QStyle>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

#include "SaverMaker.h"

using json = nlohmann::json;

// --- undo steps ---------------------------------------------------------------------

class TInsertCommand : public QUndoCommand {
 public:
  // Changes nothing yet: QUndoStack::push runs redo at once, and that does the first insertion.
  TInsertCommand(TItemListModel* model, int row, std::vector<json> items, QUndoCommand* parent)
      : QUndoCommand(parent), Model(model), Row(row), Records(std::move(items)) {}
  void redo() override { Model->RawInsert(Row, Records); }
  // Relies on the stack undoing in reverse order, so the inserted records are back at Row as one
  // block.
  void undo() override { Model->RawRemove(Row, int(Records.size())); }

 private:
  TItemListModel* Model;
  int Row;
  std::vector<json> Records;
};

// rows ascending; each taken out from the last, so the others keep their numbers.
class TRemoveCommand : public QUndoCommand {
 public:
  TRemoveCommand(TItemListModel* model, QList<int> rows, QUndoCommand* parent)
      : QUndoCommand(parent), Model(model), Rows(std::move(rows)) {
    // The records are copied while the rows are still in the model, so the command must be built
    // before anything is removed, with rows that exist.
    for (const int row : Rows) Records.push_back(Model->Items()[size_t(row)]);
  }
  void redo() override {
    for (int i = int(Rows.size()) - 1; i >= 0; --i) Model->RawRemove(Rows[i], 1);
  }
  void undo() override {
    // Goes upward, the reverse of redo: for rows 1 and 3, row 1 returns first, and 3 is then the
    // right place again for the second.
    for (int i = 0; i < int(Rows.size()); ++i) Model->RawInsert(Rows[i], {Records[size_t(i)]});
  }

 private:
  TItemListModel* Model;
  QList<int> Rows;
  std::vector<json> Records;
};

// Sets one field of one item. A null value stands for an absent field, both in New and in Old.
class TFieldCommand : public QUndoCommand {
 public:
  TFieldCommand(TItemListModel* model, int row, const char* field, json value, const QString& text)
      : QUndoCommand(text), Model(model), Row(row), Field(field), New(std::move(value)) {
    const json& item = Model->Items()[size_t(row)];
    // If the field is absent, Old stays null and undo takes the field out again instead of leaving
    // an empty one.
    if (item.contains(field)) Old = item[field];
  }
  void redo() override { Model->RawSetField(Row, Field, New); }
  void undo() override { Model->RawSetField(Row, Field, Old); }

 private:
  TItemListModel* Model;
  int Row;
  // Only the pointer is kept, so the name must outlive the command; the callers here pass string
  // literals.
  const char* Field;
  json Old, New;
};

// --- what an item is ---------------------------------------------------------------------

namespace {

// A missing field and one that is not a string both give an empty string, so callers need no check
// of their own.
QString Text(const json& item, const char* field) {
  const auto it = item.find(field);
  return it != item.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                             : QString();
}

// The extension the manifest reader will go by.
std::string ExtensionOf(const json& item) {
  if (item.contains("MediaExt") && item["MediaExt"].is_string()) return item["MediaExt"];
  const QString mediaFile = Text(item, "MediaFile");
  // MediaFile goes in whole, while File is first cut down to its bare name.
  return DeriveMediaExt(mediaFile.isEmpty() ? BareName(Text(item, "File").toStdString())
                                            : mediaFile.toStdString());
}

// An item without Location counts as 0.
bool IsAddress(const json& item) { return item.value("Location", 0) == locUrl; }

// An address gets the network icon whatever its kind. The style's standard icon steps in where the
// desktop theme lacks the named one.
QIcon KindIcon(int kind, bool address) {
  const QStyle* style = QApplication::style();
  if (address) return QIcon::fromTheme("text-html", style->standardIcon(QStyle::SP_DriveNetIcon));
  switch (kind) {
    case ikImage:
      return QIcon::fromTheme("image-x-generic", style->standardIcon(QStyle::SP_FileIcon));
    case ikFlash:
      return QIcon::fromTheme("application-x-shockwave-flash",
                              style->standardIcon(QStyle::SP_FileDialogDetailedView));
    case ikWindowsMedia:
    case ikRealMedia:
      return QIcon::fromTheme("video-x-generic", style->standardIcon(QStyle::SP_MediaPlay));
  }
  return style->standardIcon(QStyle::SP_MessageBoxQuestion);
}

QString LengthText(double seconds) {
  // Rounds to the nearest second before splitting: 125.6 becomes 126 and shows as 2:06. Minutes
  // are not carried into hours, so 3600 shows as 60:00.
  const int whole = int(seconds + 0.5);
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// An integer Kind stored in the item wins over the guess from its extension; 0 means that neither
// tells.
int TItemListModel::KindOf(const json& item) {
  if (item.contains("Kind") && item["Kind"].is_number_integer()) return item["Kind"];
  return GuessKind(ExtensionOf(item)).value_or(0);
}

QList<int> TItemListModel::KindChoices(const json& item) {
  QList<int> choices;
  switch (GuessKind(ExtensionOf(item)).value_or(0)) {
    case ikImage:
      choices = {ikImage};
      break;
    case ikFlash:
      choices = {ikFlash};
      break;
    case ikWindowsMedia:
    case ikRealMedia:
      // The same film may be meant for either of the two players.
      choices = {ikWindowsMedia, ikRealMedia};
      break;
    default:
      choices = {ikImage, ikFlash, ikWindowsMedia, ikRealMedia};
  }
  const int kind = KindOf(item);
  // A stored kind that does not fit the extension stays on offer, so the current value is always
  // among the choices: a picture stored as ikFlash gives ikImage and ikFlash.
  if (kind != 0 && !choices.contains(kind)) choices.append(kind);
  return choices;
}

QString TItemListModel::KindName(int kind) {
  switch (kind) {
    case ikImage:
      return tr("Picture");
    case ikFlash:
      return tr("Flash movie");
    case ikWindowsMedia:
      return tr("Video or sound");
    case ikRealMedia:
      return tr("RealMedia");
  }
  return tr("Unknown");
}

// The key under which thumbnails are filed. Rows naming the same file have the same key and share
// one thumbnail.
QString TItemListModel::KeyOf(const json& item) {
  const QString file = Text(item, "File");
  return file.isEmpty() ? Text(item, "MediaFile") : file;
}

QString TItemListModel::NameOf(const json& item) {
  // An address is shown in full; other items show only the bare name.
  if (IsAddress(item)) return Text(item, "MediaFile");
  const QString mediaFile = Text(item, "MediaFile");
  return QString::fromStdString(
      BareName((mediaFile.isEmpty() ? Text(item, "File") : mediaFile).toStdString()));
}

// --- the list ---------------------------------------------------------------------------

TItemListModel::TItemListModel(TListId list, QUndoStack* undo, QObject* parent)
    : QAbstractTableModel(parent), ListId(list), Undo(undo) {}

void TItemListModel::InsertItems(int row, std::vector<json> items) {
  if (items.empty()) return;
  if (row < 0 || row > rowCount()) row = rowCount();
  // The text must be made before the items are moved into the command, which leaves the vector
  // unusable for it.
  const QString text = items.size() == 1 ? tr("Add %1").arg(NameOf(items.front()))
                                         : tr("Add %n items", nullptr, int(items.size()));
  auto* command = new TInsertCommand(this, row, std::move(items), nullptr);
  command->setText(text);
  Undo->push(command);
}

void TItemListModel::RemoveItems(QList<int> rows) {
  // TRemoveCommand needs its rows ascending, without duplicates and in range; the next three lines
  // see to that.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.removeIf([this](int row) { return row < 0 || row >= rowCount(); });
  if (rows.isEmpty()) return;
  auto* command = new TRemoveCommand(this, rows, nullptr);
  command->setText(tr("Remove %n items", nullptr, int(rows.size())));
  Undo->push(command);
}

// Moves the rows, as one block in ascending order, to before destination, and returns the block's
// first row. Destination counts rows as they are before the move. With rows 1 and 4 of A B C D E
// and destination 3, one row lies above it, so the block starts at 2: A C B E D.
int TItemListModel::MoveItems(QList<int> rows, int destination) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.removeIf([this](int row) { return row < 0 || row >= rowCount(); });
  destination = std::clamp(destination, 0, rowCount());
  if (rows.isEmpty()) return destination;
  // The block's place once the rows above the destination have left.
  const int first = destination - int(std::count_if(rows.begin(), rows.end(),
                                                    [&](int row) { return row < destination; }));
  bool inPlace = true;
  for (int i = 0; i < rows.size(); ++i) inPlace = inPlace && rows[i] == first + i;
  // Dropping a block on itself leaves no undo step: rows 2 and 3 with destination 2, 3 or 4 all
  // give first = 2.
  if (inPlace) return first;
  std::vector<json> moved;
  for (const int row : rows) moved.push_back(Records[size_t(row)]);
  // One parent command makes the move a single undo step. It owns its children, redoes them in the
  // order they were created and undoes them in reverse. Removal has to come first, because first
  // is counted without the moved rows.
  auto* command = new QUndoCommand(tr("Move %n items", nullptr, int(rows.size())));
  new TRemoveCommand(this, rows, command);
  new TInsertCommand(this, first, std::move(moved), command);
  Undo->push(command);
  return first;
}

void TItemListModel::SetCaption(int row, const QString& caption) {
  if (row < 0 || row >= rowCount() || caption == Text(Records[size_t(row)], "Caption")) return;
  // An empty caption is passed as null, which removes the field.
  Undo->push(new TFieldCommand(this, row, "Caption",
                               caption.isEmpty() ? json() : json(caption.toStdString()),
                               tr("Caption \"%1\"").arg(caption)));
}

void TItemListModel::SetKind(int row, int kind) {
  // Compares with the kind in effect, so picking the one already guessed from the extension adds
  // no undo step.
  if (row < 0 || row >= rowCount() || kind == KindOf(Records[size_t(row)])) return;
  // Left out where the extension tells it, as saverpack writes it.
  json item = Records[size_t(row)];
  // Erased from a copy only, so that KindOf answers with the extension's guess. If that equals the
  // wanted kind, null is stored and the field disappears.
  item.erase("Kind");
  const json value = KindOf(item) == kind ? json() : json(kind);
  Undo->push(new TFieldCommand(this, row, "Kind", value, tr("Kind %1").arg(KindName(kind))));
}

// Replaces the whole list without an undo step. The undo stack is not touched here, and commands
// still on it hold row numbers of the former list. Unlike RawInsert, this asks for no thumbnails.
void TItemListModel::Reset(std::vector<json> items) {
  beginResetModel();
  Records = std::move(items);
  Keys.clear();
  for (const json& item : Records) Keys.push_back(KeyOf(item));
  Thumbs.clear();
  endResetModel();
}

// Needs at least one item and a row from 0 to rowCount(), since Qt is told the last new row as row
// + size - 1. Records and Keys must both be changed before endInsertRows, when views may read
// them.
void TItemListModel::RawInsert(int row, const std::vector<json>& items) {
  beginInsertRows({}, row, row + int(items.size()) - 1);
  Records.insert(Records.begin() + row, items.begin(), items.end());
  std::vector<QString> keys;
  for (const json& item : items) keys.push_back(KeyOf(item));
  Keys.insert(Keys.begin() + row, keys.begin(), keys.end());
  endInsertRows();
  // Sent after the rows exist, so a receiver can read them. Undoing a removal comes through here
  // too.
  emit ThumbnailsWanted(row, row + int(items.size()) - 1);
}

// Thumbs keeps its entries, so rows brought back by undo find their thumbnail again.
std::vector<json> TItemListModel::RawRemove(int row, int count) {
  beginRemoveRows({}, row, row + count - 1);
  std::vector<json> removed(Records.begin() + row, Records.begin() + row + count);
  Records.erase(Records.begin() + row, Records.begin() + row + count);
  Keys.erase(Keys.begin() + row, Keys.begin() + row + count);
  endRemoveRows();
  return removed;
}

void TItemListModel::RawSetField(int row, const char* field, const json& value) {
  json& item = Records[size_t(row)];
  if (value.is_null())
    item.erase(field);
  else
    item[field] = value;
  // The key is worked out afresh in case the field is one that KeyOf reads.
  Keys[size_t(row)] = KeyOf(item);
  // The whole row is reported, since a new kind can change the icon in the item column as well.
  emit dataChanged(index(row, 0), index(row, colCount - 1));
}

void TItemListModel::SetThumbnail(const QString& key, const QImage& thumbnail, double seconds,
                                  const QString& problem) {
  // A null image is stored with a null icon, so data() falls back to the kind's icon while the
  // length and problem still show.
  Thumbs.insert(
      key, {thumbnail, thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)), seconds,
            problem});
  // No stop at the first match, because several rows may share the key.
  for (int row = 0; row < rowCount(); ++row)
    if (Keys[size_t(row)] == key) emit dataChanged(index(row, 0), index(row, colCount - 1));
}

// --- as a model -------------------------------------------------------------------------

int TItemListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children; only the invalid root index has rows.
  return parent.isValid() ? 0 : int(Records.size());
}

int TItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : colCount;
}

QVariant TItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const json& item = Records[size_t(index.row())];
  const QString& key = Keys[size_t(index.row())];
  const auto thumb = Thumbs.constFind(key);
  const bool hasThumb = thumb != Thumbs.constEnd();
  switch (index.column()) {
    case colItem:
      if (role == Qt::DisplayRole) return NameOf(item);
      if (role == Qt::DecorationRole)
        return hasThumb && !thumb->Picture.isNull()
                   ? QVariant(thumb->Picture)
                   : QVariant(KindIcon(KindOf(item), IsAddress(item)));
      if (role == Qt::ToolTipRole)
        return hasThumb && !thumb->Problem.isEmpty() ? key + "\n" + thumb->Problem : key;
      break;
    case colCaption:
      if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(item, "Caption");
      break;
    case colKind:
      if (role == Qt::DisplayRole) return KindName(KindOf(item));
      if (role == Qt::EditRole) return KindOf(item);
      break;
    case colLength:
      // A negative length counts as unknown and leaves the cell empty.
      if (role == Qt::DisplayRole && hasThumb && thumb->Seconds >= 0)
        return LengthText(thumb->Seconds);
      if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
      break;
  }
  return {};
}

bool TItemListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  if (index.column() == colCaption) {
    SetCaption(index.row(), value.toString());
    return true;
  }
  // Only kinds offered by KindChoices are accepted; another value returns false and changes
  // nothing.
  if (index.column() == colKind &&
      KindChoices(Records[size_t(index.row())]).contains(value.toInt())) {
    SetKind(index.row(), value.toInt());
    return true;
  }
  return false;
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty area of the view; letting it take drops allows dropping
  // at the end of the list.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags =
      Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  // The kind can be edited only where there is more than one to choose from, so a plain picture
  // has no editor there.
  if (index.column() == colCaption ||
      (index.column() == colKind && KindChoices(Records[size_t(index.row())]).size() > 1))
    flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant TItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case colItem:
      return ListId == liMedia ? tr("Picture, video or Flash movie") : tr("Music");
    case colCaption:
      return tr("Caption");
    case colKind:
      return tr("Kind");
    case colLength:
      return tr("Length");
  }
  return {};
}

Qt::DropActions TItemListModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

QStringList TItemListModel::mimeTypes() const {
  return {QString::fromLatin1(RowsMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* TItemListModel::mimeData(const QModelIndexList& indexes) const {
  QStringList rows;
  // A selected row comes with one index per selected column, but must be listed once.
  for (const QModelIndex& index : indexes)
    if (!rows.contains(QString::number(index.row()))) rows.append(QString::number(index.row()));
  auto* data = new QMimeData;
  // The list's id, a colon and the row numbers, such as 1,3 after the colon. The records
  // themselves do not travel, so the data means something only while the rows keep their numbers.
  data->setData(RowsMimeType, (QString::number(ListId) + ":" + rows.join(',')).toLatin1());
  return data;
}

bool TItemListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                  int /*column*/, const QModelIndex& parent) {
  if (action == Qt::IgnoreAction) return true;
  // Row is 0 or more for a drop between rows. On an item it is -1 and the item's own row serves,
  // which puts the drop before it; on the empty area the drop goes to the end.
  const int destination = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
  if (data->hasFormat(RowsMimeType)) {
    const QStringList parts = QString::fromLatin1(data->data(RowsMimeType)).split(':');
    // Rows dragged from a list with another id are refused, as their numbers mean nothing here.
    if (parts.size() != 2 || parts[0].toInt() != ListId) return false;
    QList<int> rows;
    for (const QString& number : parts[1].split(',', Qt::SkipEmptyParts))
      rows.append(number.toInt());
    const int first = MoveItems(rows, destination);
    emit RowsMovedTo(first, int(rows.size()));
    // The rows moved here; the view must not take anything out behind us.
    return false;
  }
  if (data->hasUrls()) {
    // Passes -1 when the drop pointed at no row; InsertItems takes a negative row as the end.
    emit UrlsDropped(data->urls(), row >= 0 || parent.isValid() ? destination : -1);
    return true;
  }
  return false;
}

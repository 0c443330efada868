#pragma once
// One of the project's two lists (media, music) as the window shows it: the
// manifest's items themselves, each change the user makes one step on the
// project's undo stack.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <vector>

class QUndoStack;

enum TListId { liMedia, liMusic };

class TItemListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { colItem, colCaption, colKind, colLength, colCount };
  // What a drag inside the window carries: the list and its rows.
  static constexpr const char* RowsMimeType = "application/x-saver-studio-rows";

  TItemListModel(TListId list, QUndoStack* undo, QObject* parent = nullptr);

  TListId List() const { return ListId; }
  const std::vector<nlohmann::json>& Items() const { return Records; }

  // Changes the user makes, each one undo step. row -1: at the end.
  void InsertItems(int row, std::vector<nlohmann::json> items);
  void RemoveItems(QList<int> rows);
  // rows (in any order) as one block before destination, a row of the list
  // as it stands (Count(): at the end). Returns the block's new first row.
  int MoveItems(QList<int> rows, int destination);
  void SetCaption(int row, const QString& caption);
  void SetKind(int row, int kind);
  // A new document's list: no undo step.
  void Reset(std::vector<nlohmann::json> items);

  // The picture a thumbnailer made for the item with this key, and the
  // length of the piece or film (seconds < 0: not known).
  void SetThumbnail(const QString& key, const QImage& thumbnail, double seconds,
                    const QString& problem);
  bool HasThumbnail(const QString& key) const { return Thumbs.contains(key); }
  QImage Thumbnail(const QString& key) const { return Thumbs.value(key).Image; }

  // What the item is, as the manifest says or its extension tells.
  static int KindOf(const nlohmann::json& item);
  // The kinds the item's file could be played as; one for most files.
  static QList<int> KindChoices(const nlohmann::json& item);
  static QString KindName(int kind);
  // The file's path or the address: what thumbnails are kept by.
  static QString KeyOf(const nlohmann::json& item);
  static QString NameOf(const nlohmann::json& item);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 signals:
  // Files or addresses dropped on the list, to go in before row (-1: at the end).
  void UrlsDropped(const QList<QUrl>& urls, int row);
  // Rows inserted, whose items may have no thumbnail yet (after Reset, all rows have none).
  void ThumbnailsWanted(int first, int last);
  // The block just moved by a drag: for the view to select it.
  void RowsMovedTo(int first, int count);

 private:
  friend class TInsertCommand;
  friend class TRemoveCommand;
  friend class TFieldCommand;
  void RawInsert(int row, const std::vector<nlohmann::json>& items);
  std::vector<nlohmann::json> RawRemove(int row, int count);
  void RawSetField(int row, const char* field, const nlohmann::json& value);  // null: left out

  struct TThumb {
    QImage Image;
    QIcon Picture;  // drawn at the view's icon size
    double Seconds = -1;
    QString Problem;
  };
  TListId ListId;
  QUndoStack* Undo;
  std::vector<nlohmann::json> Records;
  // Each record's KeyOf, kept beside it: painting and every thumbnail that
  // arrives look rows up by key, which read every row's JSON each time.
  std::vector<QString> Keys;
  QHash<QString, TThumb> Thumbs;
};

/*
 * Shows every transition effect as a tile in a grid, beside an ordered list of the effects chosen.
 * TEffectChoice holds the choice; the grid's ticks are read from it and the list is filled from
 * it. Ticks, buttons, drops and the Delete key change the choice first and then refresh both views
 * through ChoiceChanged, while a reordering inside the list goes the other way, through ListMoved.
 * Tiles are painted from cached stills, except that the hovered and the current selected tile play
 * their effect, driven by one timer. Changed is emitted for the user's edits, not for Load.
 */
#include "EffectsPicker.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "Effects.h"
#include "SettingsTable.h"

namespace {

constexpr int TileW = TEffectsPicker::TileSize.width();
constexpr int TileH = TEffectsPicker::TileSize.height();
// The tiles: style 0 (the picture at once) and the effects 1..127.
constexpr int TileCount = EffectCount + 1;
// The grid's model and the list's items both keep the style number under this role, so either can
// be asked in the same way.
constexpr int StyleRole = Qt::UserRole;
// Tiles dragged out of the grid: their style numbers, as text, one a line.
constexpr char TileMimeType[] = "application/x-saver-effect-styles";

// The table begins with effect 1, hence the step back by one; style 0 has no entry there.
QString EffectLabel(int style) {
  if (style == 0) return QStringLiteral("0  At once");
  return QStringLiteral("%1  %2").arg(style).arg(QString::fromUtf8(EffectTable()[style - 1].Name));
}

// The band writes straight into the image's pixels, so the image has to outlive it.
TFrameBand Band(QImage& image) {
  // QImage's RGB32 is the bitmap's own layout, and a row of it has no padding.
  return TFrameBand(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height());
}

// The picture scaled to cover a tile and cut to it around its middle.
TBitmap32 TileBitmap(const QImage& picture) {
  // The scaled picture is at least as large as the tile both ways, and the excess is cut evenly.
  // Were a tile 160x100, a 400x200 picture would become 200x100 and lose 20 columns on each side.
  const QImage covering = picture.scaled(TEffectsPicker::TileSize, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation);
  const QImage tile =
      covering.copy((covering.width() - TileW) / 2, (covering.height() - TileH) / 2, TileW, TileH)
          .convertToFormat(QImage::Format_RGB32);
  TBitmap32 bitmap(TileW, TileH);
  // The conversion to RGB32 above makes both sides four bytes a pixel, so whole rows can be
  // copied.
  for (int y = 0; y < TileH; ++y)
    std::memcpy(bitmap.Scanline(y), tile.constScanLine(y), size_t(TileW) * sizeof(uint32_t));
  return bitmap;
}

// Two pictures of our own until the project has pictures: dusk over hills,
// and a bright day at sea. Far apart in colour and shape, so every effect
// shows plainly.
QImage GeneratedPicture(int which) {
  QImage image(TEffectsPicker::TileSize, QImage::Format_RGB32);
  // Shapes are placed as fractions of these, so the pictures follow a change of the tile size.
  const double w = TileW, h = TileH;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QLinearGradient sky(0, 0, 0, h);
  if (which == 0) {
    sky.setColorAt(0, QColor(34, 44, 104));
    sky.setColorAt(0.55, QColor(214, 108, 96));
    sky.setColorAt(1, QColor(250, 196, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 226, 150));
    p.drawEllipse(QPointF(w * 0.66, h * 0.6), h * 0.16, h * 0.16);
    // The outline runs from the bottom left corner over the ridge to the bottom right; filling
    // closes it along the bottom edge.
    QPainterPath hills(QPointF(0, h));
    hills.lineTo(0, h * 0.7);
    hills.cubicTo(w * 0.22, h * 0.52, w * 0.42, h * 0.92, w * 0.68, h * 0.74);
    hills.cubicTo(w * 0.84, h * 0.64, w * 0.94, h * 0.68, w, h * 0.66);
    hills.lineTo(w, h);
    p.setBrush(QColor(48, 30, 62));
    p.drawPath(hills);
  } else {
    sky.setColorAt(0, QColor(86, 160, 230));
    sky.setColorAt(0.62, QColor(206, 232, 250));
    // Two stops almost at the same place give a sharp horizon instead of a blend from sky to
    // water.
    sky.setColorAt(0.62001, QColor(24, 120, 168));
    sky.setColorAt(1, QColor(10, 62, 112));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 250, 214));
    p.drawEllipse(QPointF(w * 0.2, h * 0.24), h * 0.12, h * 0.12);
    p.setBrush(QColor(70, 150, 80));
    p.drawEllipse(QPointF(w * 0.82, h * 0.64), w * 0.2, h * 0.08);
    QPainterPath sail(QPointF(w * 0.4, h * 0.24));
    sail.lineTo(w * 0.4, h * 0.68);
    sail.lineTo(w * 0.55, h * 0.68);
    sail.closeSubpath();
    p.setBrush(QColor(248, 248, 248));
    p.drawPath(sail);
    p.setBrush(QColor(150, 60, 40));
    p.drawRect(QRectF(w * 0.34, h * 0.7, w * 0.24, h * 0.05));
  }
  return image;
}

// Where the parts of a tile lie: the picture at the top, under it the tick
// and the number and name.
struct TTileLayout {
  static constexpr int Margin = 5;
  QRect Picture, Check, Label;

  TTileLayout(const QRect& tile, const QStyleOptionViewItem& option) {
    // An option may come without a widget; the application's style stands in then.
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int box = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    Picture = QRect(tile.left() + Margin, tile.top() + Margin, TileW, TileH);
    // QRect::bottom() is the last row inside the rectangle, so the next free row is one further;
    // right() below works alike.
    const int rowTop = Picture.bottom() + 1 + Margin / 2;
    const int rowHeight = RowHeight(option);
    Check = QRect(Picture.left(), rowTop + (rowHeight - box) / 2, box, box);
    // The width is what the tick and the gap leave over, so the label ends flush with the
    // picture's right edge.
    Label = QRect(Check.right() + 1 + Margin, rowTop, TileW - box - Margin, rowHeight);
  }
  // Static because sizeHint needs the height before a tile has a place. The taller of text and
  // tick decides, with two pixels to spare.
  static int RowHeight(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return std::max(option.fontMetrics.height(),
                    style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)) +
           2;
  }
};

// Paints a tile from the picker's current image and turns clicks and keys into changes of the
// check state. Painting and hit testing both use TTileLayout, so the tick reacts exactly where it
// is drawn.
class TTileDelegate : public QStyledItemDelegate {
 public:
  TTileDelegate(TEffectsPicker* picker, QObject* parent)
      : QStyledItemDelegate(parent), Picker(picker) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The two margins of the height cover the gap above the picture, the half margin between
    // picture and label row, and the rest below: 5, 2 and 3 pixels.
    return {TileW + 2 * TTileLayout::Margin,
            TileH + 2 * TTileLayout::Margin + TTileLayout::RowHeight(option)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The option arrives const and without the item's text and check state; initStyleOption fills
    // them into this copy.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const TTileLayout layout(opt.rect, opt);
    painter->save();
    // The style would highlight only where it places the text; a tile is
    // highlighted whole.
    const bool selected = opt.state & QStyle::State_Selected;
    if (selected)
      painter->fillRect(opt.rect, opt.palette.brush(QPalette::Normal, QPalette::Highlight));
    else if (opt.state & QStyle::State_MouseOver)
      painter->fillRect(opt.rect, opt.palette.brush(QPalette::Normal, QPalette::Midlight));
    painter->drawImage(layout.Picture.topLeft(), Picker->TileImage(index.data(StyleRole).toInt()));

    QStyleOptionViewItem check(opt);
    // The style draws the tick by the On and Off flags of the state. Focus is taken out here
    // because the frame for it goes round the whole tile further down.
    check.rect = layout.Check;
    check.state = (opt.state & ~QStyle::State_HasFocus) |
                  (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, opt.widget);

    painter->setPen(
        opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(layout.Label, Qt::AlignLeft | Qt::AlignVCenter,
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, layout.Label.width()));
    if (opt.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      // Just the common base part, such as the rectangle, state and palette, is copied; the focus
      // option keeps its own type.
      focus.QStyleOption::operator=(opt);
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
    }
    painter->restore();
  }

  // A click on the tick, a double click anywhere on the tile, or the space
  // bar ticks or unticks the effect.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    // False leaves the event to the view, so selecting and moving about still work. A double click
    // beside the tick toggles once: its releases are off the tick and are passed over, and the
    // double click event itself counts.
    switch (event->type()) {
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const bool onCheck =
            TTileLayout(option.rect, option).Check.contains(mouse->position().toPoint());
        // The release before a double click on the tick has already ticked it.
        if (event->type() == QEvent::MouseButtonDblClick && onCheck) return true;
        if (event->type() == QEvent::MouseButtonRelease && !onCheck) return false;
        break;
      }
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
        break;
      }
      default:
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The model stores nothing itself; its setData passes the wish to the picker, which changes
    // the choice and has the ticks repainted.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }

 private:
  TEffectsPicker* Picker;
};

// The chosen effects. A drop inside the list moves its rows (rowsMoved), or,
// where the view cannot move them, inserts copies and removes the originals
// once the drag is over: the choice is read back then, either way. Tiles
// dropped from the grid are handed on with the row they fell before.
// Delete removes the entries selected, before any shortcut of the window's
// takes the key.
class TChosenList : public QListWidget {
 public:
  TChosenList(std::function<void()> onDragEnded, std::function<void()> onDelete,
              std::function<void(int, const std::vector<int>&)> onTilesDropped)
      : OnDragEnded(std::move(onDragEnded)),
        OnDelete(std::move(onDelete)),
        OnTilesDropped(std::move(onTilesDropped)) {}

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Its own rows moved, or tiles of the grid: no rows of other views.
    if (event->source() != this && !event->mimeData()->hasFormat(TileMimeType))
      return event->ignore();
    QListWidget::dragEnterEvent(event);
  }
  QStringList mimeTypes() const override {
    // The list's own format first: its rows are dragged in it.
    return QListWidget::mimeTypes() << TileMimeType;
  }
  bool dropMimeData(int index, const QMimeData* data, Qt::DropAction action) override {
    // Rows of the list itself are left to the base class; what follows deals with tiles alone.
    if (!data->hasFormat(TileMimeType)) return QListWidget::dropMimeData(index, data, action);
    std::vector<int> styles;
    for (const QByteArray& line : data->data(TileMimeType).split('\n')) {
      // Lines that are not numbers or lie outside 0 to TileCount - 1 are dropped, since the style
      // later serves as an index.
      bool ok = false;
      const int style = line.toInt(&ok);
      if (ok && style >= 0 && style < TileCount) styles.push_back(style);
    }
    OnTilesDropped(index, styles);
    // True when at least one valid style was handed on, even if the choice already held it.
    return !styles.empty();
  }
  void startDrag(Qt::DropActions actions) override {
    // The call returns when the drag is over, so the rows are in their final order when
    // OnDragEnded reads them.
    QListWidget::startDrag(actions);
    OnDragEnded();
  }
  bool event(QEvent* event) override {
    // Qt asks with this event before it triggers a shortcut; accepting it makes the key arrive as
    // an ordinary key press, which keyPressEvent handles.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
      event->accept();
      return true;
    }
    return QListWidget::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Delete) return QListWidget::keyPressEvent(event);
    OnDelete();
  }

 private:
  std::function<void()> OnDragEnded, OnDelete;
  std::function<void(int, const std::vector<int>&)> OnTilesDropped;
};

}  // namespace

// The grid's rows: one a style, ticked while the choice holds it.
class TEffectTiles : public QAbstractListModel {
 public:
  // Choice is kept by reference and read afresh for each query, so the model has no copy that
  // could fall behind.
  TEffectTiles(const TEffectChoice& choice, std::function<void(int, bool)> tick, QObject* parent)
      : QAbstractListModel(parent), Choice(choice), Tick(std::move(tick)) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // The list is flat: a valid parent is a tile, and tiles have no children.
    return parent.isValid() ? 0 : TileCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Row and style number are the same thing throughout the grid, which the picker relies on
    // whenever it calls index(style).
    const int style = index.row();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return EffectLabel(style);
      case Qt::CheckStateRole:
        return Choice.Contains(style) ? Qt::Checked : Qt::Unchecked;
      case StyleRole:
        return style;
      default:
        return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
  }
  // A tile dragged out stays where it is: the list takes a copy.
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  QStringList mimeTypes() const override { return {TileMimeType}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    QModelIndexList tiles = indexes;
    // Selected indexes come in no useful order. Sorting makes the tiles land in the list by rising
    // number: 3 and 1 travel as "1\n3".
    std::sort(tiles.begin(), tiles.end());
    QByteArrayList styles;
    for (const QModelIndex& tile : tiles) styles << QByteArray::number(tile.row());
    auto* data = new QMimeData;
    data->setData(TileMimeType, styles.join('\n'));
    return data;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    // No dataChanged is sent from here; if the choice really changes, ChoiceChanged calls
    // ChecksChanged.
    Tick(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  // Announces all rows, because one change of the choice can alter several ticks.
  void ChecksChanged() { emit dataChanged(index(0), index(TileCount - 1), {Qt::CheckStateRole}); }

 private:
  const TEffectChoice& Choice;
  std::function<void(int, bool)> Tick;
};

// Maps any stored number to a tile. Only the low byte counts, 0 stays 0 and the rest wraps round
// the effects: with 127 of them, 127 stays 127, 128 becomes 1, 254 becomes 127, and 256 becomes 0.
int TEffectChoice::PlayedStyle(int stored) {
  const int low = stored & 0xFF;
  return low == 0 ? 0 : (low - 1) % EffectCount + 1;
}

// Order and duplicates are kept, so a style may occur more than once after loading.
void TEffectChoice::Load(const std::vector<int>& styles) {
  List.clear();
  for (const int style : styles) List.push_back(PlayedStyle(style));
}

bool TEffectChoice::Contains(int style) const {
  return std::find(List.begin(), List.end(), style) != List.end();
}

// Returns whether the list changed, which callers use to avoid needless refreshes. A style already
// present is not added again, and a row outside the list, such as -1, means the end.
bool TEffectChoice::SetChosen(int style, bool chosen, int row) {
  if (chosen) {
    if (Contains(style)) return false;
    List.insert(row >= 0 && row < int(List.size()) ? List.begin() + row : List.end(), style);
    return true;
  }
  // Takes out every occurrence, or the tile would stay ticked after it was unticked.
  return std::erase(List, style) > 0;
}

// Unlike SetChosen this removes a single entry, leaving other entries of the same style.
void TEffectChoice::RemoveAt(int row) {
  if (row >= 0 && row < int(List.size())) List.erase(List.begin() + row);
}

// Builds the widgets and their connections first and fills them last. The clock has to run before
// anything animates, and SetPictures comes before Load because the list's icons are rendered from
// the two pictures.
TEffectsPicker::TEffectsPicker(QWidget* parent)
    : QWidget(parent),
      Stills(TileCount),
      Tiles(new TEffectTiles(
          Choice, [this](int style, bool chosen) { Tick(style, chosen); }, this)),
      Grid(new QListView),
      ChosenList(new TChosenList(
          [this] { ListMoved(); }, [this] { RemoveSelected(); },
          [this](int row, const std::vector<int>& styles) { DropTiles(row, styles); })),
      OrderButtons(new QButtonGroup(this)),
      AnimationTimer(new QTimer(this)) {
  Grid->setObjectName(QStringLiteral("EffectsGrid"));
  Grid->setViewMode(QListView::IconMode);
  Grid->setMovement(QListView::Static);
  // Tiles are dragged out into the list; a static grid takes no drops.
  Grid->setDragDropMode(QAbstractItemView::DragOnly);
  Grid->setResizeMode(QListView::Adjust);
  Grid->setUniformItemSizes(true);
  Grid->setSpacing(2);
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setModel(Tiles);
  Grid->setItemDelegate(new TTileDelegate(this, Grid));
  // Without tracking, mouse moves would arrive only while a button is held, and hovering would go
  // unnoticed.
  Grid->setMouseTracking(true);
  Grid->viewport()->setMouseTracking(true);
  Grid->viewport()->installEventFilter(this);
  // The current tile and the selection change by separate signals, and a tile plays only if it is
  // both, so each signal has to lead to a new check.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TEffectsPicker::UpdateAnimations);
  connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TEffectsPicker::UpdateAnimations);

  ChosenList->setObjectName(QStringLiteral("ChosenList"));
  ChosenList->setDragDropMode(QAbstractItemView::DragDrop);
  // Moving is the default for the list's own rows; tiles from the grid offer a copy only.
  ChosenList->setDefaultDropAction(Qt::MoveAction);
  ChosenList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ChosenList->setIconSize(TileSize / 3);
  connect(ChosenList->model(), &QAbstractItemModel::rowsMoved, this, &TEffectsPicker::ListMoved);
  // An entry picked in the list plays in the grid.
  connect(ChosenList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing and refilling the list changes its current row too, which must not drag the grid
    // along. A row of -1 has no item to ask.
    if (FillingList || row < 0) return;
    const QModelIndex tile = Tiles->index(ChosenList->item(row)->data(StyleRole).toInt());
    Grid->setCurrentIndex(tile);
    Grid->scrollTo(tile);
  });

  auto* orderRow = new QHBoxLayout;
  orderRow->addWidget(new QLabel(tr("Order:")));
  // The order's names are the package's own.
  const TSettingEntry* order = FindSetting("TransitionOrder");
  for (size_t i = 0; i < order->Values.size(); ++i) {
    // The button's id is the index of its name in the table, and the same number is what Order
    // holds and Load looks up.
    auto* button = new QRadioButton(tr(order->Values[i]));
    button->setObjectName(QStringLiteral("Order%1").arg(i));
    OrderButtons->addButton(button, int(i));
    orderRow->addWidget(button);
  }
  orderRow->addStretch();
  // idClicked comes from clicks and not from setChecked, so loading a project does not report a
  // change. A click on the button already chosen is ignored.
  connect(OrderButtons, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == Order) return;
    Order = id;
    emit Changed();
  });

  auto* add = new QPushButton(tr("Add"));
  add->setObjectName(QStringLiteral("AddButton"));
  add->setToolTip(tr("Add the effects selected in the grid"));
  connect(add, &QPushButton::clicked, this, &TEffectsPicker::AddSelected);
  auto* remove = new QPushButton(tr("Remove"));
  remove->setObjectName(QStringLiteral("RemoveButton"));
  remove->setToolTip(tr("Remove the entries selected in the list (Delete)"));
  connect(remove, &QPushButton::clicked, this, &TEffectsPicker::RemoveSelected);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);

  auto* side = new QVBoxLayout;
  side->addLayout(orderRow);
  auto* listLabel = new QLabel(
      tr("Effects used (drag tiles in, drag to reorder; none: pictures appear at once):"));
  listLabel->setWordWrap(true);
  side->addWidget(listLabel);
  side->addWidget(ChosenList, 1);
  side->addLayout(buttons);

  auto* sidePanel = new QWidget;
  sidePanel->setLayout(side);
  sidePanel->setMaximumWidth(280);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Grid, 1);
  layout->addWidget(sidePanel);

  AnimationTimer->setTimerType(Qt::PreciseTimer);
  connect(AnimationTimer, &QTimer::timeout, this, &TEffectsPicker::AdvanceFrame);
  Clock.start();
  SetPictures({}, {});
  Load(0, {});
}

TEffectsPicker::~TEffectsPicker() = default;

void TEffectsPicker::SetPictures(const QImage& from, const QImage& to) {
  FromTile = TileBitmap(from.isNull() ? GeneratedPicture(0) : from);
  ToTile = TileBitmap(to.isNull() ? GeneratedPicture(1) : to);
  // An empty image marks a still as out of date; Still renders it again when it is next asked for.
  for (QImage& still : Stills) still = QImage();
  // A progress of -1 matches no real one, so AdvanceFrame redraws the running frames from the new
  // pictures even during a pause.
  for (TAnimation& animation : Animations) animation.Shown = -1;
  if (!Animations.empty()) AdvanceFrame();
  Grid->viewport()->update();
  for (int row = 0; row < ChosenList->count(); ++row) {
    QListWidgetItem* item = ChosenList->item(row);
    item->setIcon(QPixmap::fromImage(Still(item->data(StyleRole).toInt())));
  }
}

void TEffectsPicker::Load(int transitionOrder, const std::vector<int>& styles) {
  Order = transitionOrder;
  if (QAbstractButton* button = OrderButtons->button(Order)) {
    button->setChecked(true);
  } else {
    // An order the picker has no name for: neither is shown as chosen.
    OrderButtons->setExclusive(false);
    for (QAbstractButton* b : OrderButtons->buttons()) b->setChecked(false);
    OrderButtons->setExclusive(true);
  }
  // The choice is loaded before the views are refreshed, since both read it.
  Choice.Load(styles);
  FillList();
  Tiles->ChecksChanged();
}

QImage TEffectsPicker::TileImage(int style) {
  // An animation that has not drawn its first frame yet has Shown below 0 and an unfilled image;
  // the still is used until then.
  for (const TAnimation& animation : Animations)
    if (animation.Style == style && animation.Shown >= 0) return animation.Frame;
  return Still(style);
}

// Renders the effect at its midpoint on first use and keeps the result. The style must be a valid
// tile number, because at() raises for anything else.
const QImage& TEffectsPicker::Still(int style) {
  QImage& still = Stills.at(size_t(style));
  if (still.isNull()) still = TileFrame(style, 0.5);
  return still;
}

QImage TEffectsPicker::TileFrame(int style, double progress) const {
  QImage frame(TileSize, QImage::Format_RGB32);
  RenderTransition(FromTile, ToTile, uint8_t(style), progress, Band(frame));
  return frame;
}

// Builds the same kind of option that the view hands the delegate, so the rectangle agrees with
// the painted tick.
QRect TEffectsPicker::TickRect(int style) const {
  QStyleOptionViewItem option;
  option.initFrom(Grid->viewport());
  option.widget = Grid;
  return TTileLayout(Grid->visualRect(Tiles->index(style)), option).Check;
}

bool TEffectsPicker::Animating() const { return AnimationTimer->isActive(); }

// Draws the frame due now for each animation and sets the timer to the earliest moment at which
// one of them needs the next.
void TEffectsPicker::AdvanceFrame() {
  const qint64 now = Clock.elapsed();
  const qint64 half = TransitionMs + PauseMs;
  qint64 nextDue = half;
  for (TAnimation& animation : Animations) {
    // There and back again: the second half plays the effect from the second
    // picture to the first, so the loop never cuts.
    const qint64 phase = (now - animation.Started) % (2 * half);
    const bool back = phase >= half;
    const qint64 into = back ? phase - half : phase;
    const double progress = std::min(1.0, double(into) / TransitionMs);
    nextDue = std::min(nextDue, into < TransitionMs ? qint64(16) : half - into);
    // The way back is counted from 2 to 3, so its first frame differs from the last one forward.
    // During a pause the value stays the same and the next line skips the rendering.
    const double shown = back ? 2 + progress : progress;
    if (shown == animation.Shown) continue;
    animation.Shown = shown;
    RenderTransition(back ? ToTile : FromTile, back ? FromTile : ToTile, uint8_t(animation.Style),
                     progress, Band(animation.Frame));
    Grid->update(Tiles->index(animation.Style));
  }
  // Between transitions the timer sleeps through the pause.
  AnimationTimer->setInterval(int(std::max<qint64>(1, nextDue)));
}

// Brings Animations in line with what should play: the hovered tile and the current one if it is
// selected, at most two, and none while the page is hidden or the window minimised.
void TEffectsPicker::UpdateAnimations() {
  std::vector<int> wanted;
  if (isVisible() && !window()->isMinimized()) {
    if (Hovered >= 0) wanted.push_back(Hovered);
    const QModelIndex current = Grid->currentIndex();
    if (current.isValid() && current.row() != Hovered &&
        Grid->selectionModel()->isSelected(current))
      wanted.push_back(current.row());
  }
  // Animations still wanted are left in place with their start time, so they run on instead of
  // jumping back to the beginning.
  std::erase_if(Animations, [&](const TAnimation& animation) {
    if (std::find(wanted.begin(), wanted.end(), animation.Style) != wanted.end()) return false;
    Grid->update(Tiles->index(animation.Style));  // back to its still
    return true;
  });
  for (const int style : wanted)
    if (std::none_of(Animations.begin(), Animations.end(),
                     [&](const TAnimation& a) { return a.Style == style; }))
      Animations.push_back({style, Clock.elapsed(), -1, QImage(TileSize, QImage::Format_RGB32)});
  if (Animations.empty()) return AnimationTimer->stop();
  // The first frames are drawn, and the interval set, before the timer starts.
  AdvanceFrame();
  if (!AnimationTimer->isActive()) AnimationTimer->start();
}

void TEffectsPicker::SetHovered(int style) {
  if (style == Hovered) return;
  Hovered = style;
  UpdateAnimations();
}

bool TEffectsPicker::eventFilter(QObject* watched, QEvent* event) {
  // Hiding and showing reach the widget by its own events; a change of the window's state is seen
  // only through this filter.
  if (watched == window() && event->type() == QEvent::WindowStateChange) UpdateAnimations();
  if (watched == Grid->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const QModelIndex tile =
          Grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      // Between tiles there is no valid index, and -1 stands for no tile hovered.
      SetHovered(tile.isValid() ? tile.row() : -1);
    } else if (event->type() == QEvent::Leave) {
      SetHovered(-1);
    }
  }
  // The filter watches without consuming, so the grid still gets its mouse events.
  return QWidget::eventFilter(watched, event);
}

void TEffectsPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A minimised window stays visible to its widgets; only the window hears
  // that it was minimised. (Installing the filter again moves it, no more.)
  window()->installEventFilter(this);
  UpdateAnimations();
}

void TEffectsPicker::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A page out of sight plays nothing; isVisible() is already false here.
  UpdateAnimations();
}

void TEffectsPicker::Tick(int style, bool chosen) {
  // Unticking drops the style wherever it stands in the list; ticking puts it at the end.
  if (Choice.SetChosen(style, chosen)) ChoiceChanged();
}

void TEffectsPicker::AddSelected() {
  QModelIndexList tiles = Grid->selectionModel()->selectedIndexes();
  std::sort(tiles.begin(), tiles.end());
  bool changed = false;
  // The compound assignment calls SetChosen for each tile, where a short-circuit || would stop
  // after the first success.
  for (const QModelIndex& tile : tiles) changed |= Choice.SetChosen(tile.row(), true);
  if (changed) ChoiceChanged();
}

void TEffectsPicker::DropTiles(int row, const std::vector<int>& styles) {
  bool changed = false;
  for (const int style : styles)
    if (Choice.SetChosen(style, true, row)) {
      changed = true;
      // The row moves on only after an insertion, which keeps the dropped tiles together and in
      // order. Dropping 2, 5 and 7 at row 1 of 5, 9 gives 5, 2, 7, 9: the 5 is already there and
      // is passed over. A negative row stays as it is, so each tile goes to the end.
      if (row >= 0) ++row;
    }
  if (changed) ChoiceChanged();
}

void TEffectsPicker::RemoveSelected() {
  std::vector<int> rows;
  for (const QListWidgetItem* item : ChosenList->selectedItems())
    rows.push_back(ChosenList->row(item));
  if (rows.empty()) return;
  // Sorting through reverse iterators puts the highest row first, so a removal does not shift the
  // rows still to come. With rows 1 and 3, removing 1 first would turn the old row 3 into row 2.
  std::sort(rows.rbegin(), rows.rend());
  for (const int row : rows) Choice.RemoveAt(row);
  ChoiceChanged();
}

// Takes the order over from the list after the user moved rows.
void TEffectsPicker::ListMoved() {
  if (FillingList) return;
  std::vector<int> styles;
  for (int row = 0; row < ChosenList->count(); ++row)
    styles.push_back(ChosenList->item(row)->data(StyleRole).toInt());
  // One drag can lead here twice, by rowsMoved and by the end of the drag; the second call finds
  // nothing new and emits nothing.
  if (styles == Choice.Styles()) return;
  // The list already shows this order and the same styles remain chosen, so neither the list nor
  // the ticks need a refresh.
  Choice.Load(styles);
  emit Changed();
}

// The common end of edits made outside the list's own dragging. The views are refreshed before the
// signal, so a slot sees them in step with the choice.
void TEffectsPicker::ChoiceChanged() {
  FillList();
  Tiles->ChecksChanged();
  emit Changed();
}

void TEffectsPicker::FillList() {
  // While this is set, the signals that the rebuilding causes are ignored by ListMoved and by the
  // handler that plays the current entry; otherwise a half-filled list could be read back as the
  // choice.
  FillingList = true;
  ChosenList->clear();
  for (const int style : Choice.Styles()) {
    auto* item =
        new QListWidgetItem(QPixmap::fromImage(Still(style)), EffectLabel(style), ChosenList);
    item->setData(StyleRole, style);
  }
  FillingList = false;
}

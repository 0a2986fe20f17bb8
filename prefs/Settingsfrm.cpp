/*
 * Shows the settings dialog as widgets made from the control table, while the values and the Apply
 * state live in model_. The constructor runs BuildPages, which creates and connects the widgets,
 * and then FormCreate, which has the model read the settings and copies its values into them. From
 * then on a widget's signal passes through ControlChanged or AssociationEdited into the model, and
 * bApplyClick has the model store the result. The maps controls_ and groups_, keyed by the table's
 * names, link both directions. ShowSettingsDialog supplies the actions, runs the dialog modally
 * and gives the restart notice once it is gone.
 */
#include "prefs/Settingsfrm.h"
#include "components/WindowPlacement.h"

#include "shell/KestdmBrowser.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"
#include "store/Picturelist.h"
#include "store/SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velm::prefs {

namespace {

// From these numbers kPageWidth below comes to 465 - 12 - 137 - 6 - 8 = 302 pixels. Captions are
// broken to that width once, when their widgets are made, which works because the constructor
// fixes the dialog's size.
constexpr int kWidth = 465;
constexpr int kHeight = 396;
constexpr int kTreeWidth = 137;
constexpr int kMargin = 6;
// The width a page's rows have: the dialog less its margins, the tree, the
// gap and the page's own margins.
constexpr int kPageWidth = kWidth - 2 * kMargin - kTreeWidth - kMargin - 8;

// The caption broken into lines that fit the width (at blanks; a word longer
// than the width stays whole), so no caption is cut at the dialog's size.
QString WrapToWidth(const QString& text, const QFontMetrics& fm, int width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '))) {
    const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // The test for an empty line keeps an overlong first word from pushing a blank line ahead of
    // itself. With room for "aa bb" but not "aa bb cc", the third word closes the line "aa bb" and
    // starts the next one.
    if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
      lines << line;
      line = word;
    } else {
      line = candidate;
    }
  }
  // The loop stores a line only when the next word overflows it, so the last one is still pending
  // here.
  lines << line;
  return lines.join(QLatin1Char('\n'));
}

// A number field that takes any typed text and, when it is left, shows the
// number the text stands for brought into the range (text that is not a
// number gives the minimum).
class NumberField : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // Unfit text is reported as Intermediate and not as Invalid, because a spin box refuses
  // keystrokes that make its text Invalid. Such text may therefore stand while the user types, and
  // Qt calls fixup for it when editing ends.
  QValidator::State validate(QString& text, int&) const override {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= minimum() && n <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
  }
  // The replacement lies within the range, so it passes validate and is then read by
  // valueFromText. In a field from 1 to 10, "25" turns into "10" and "abc" into "1".
  void fixup(QString& text) const override { text = QString::number(NumberFromText(text, minimum(), maximum())); }
  int valueFromText(const QString& text) const override { return NumberFromText(text, minimum(), maximum()); }
};

// Colours by name: the standard ones, the desktop's own, and any other
// solid colour through the colour dialog. Values keep red in the lowest byte.
class ColourList : public QComboBox {
 public:
  // Each colour entry carries its QColor as item data, which findData and Select rely on.
  // "Custom..." is added last and without data; the missing data is how the handler below
  // recognises it, and SetColourValue counts on its being the last item.
  explicit ColourList(QWidget* parent) : QComboBox(parent) {
    static const std::pair<const char*, QRgb> standard[] = {
        {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000},  {"Olive", 0x808000},
        {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},   {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},    {"Lime", 0x00FF00},   {"Yellow", 0xFFFF00},
        {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
    };
    for (const auto& [name, rgb] : standard) Add(QString::fromLatin1(name), QColor(rgb));
    const QPalette p = QApplication::palette();
    Add(QStringLiteral("Window"), p.color(QPalette::Window));
    Add(QStringLiteral("Window text"), p.color(QPalette::WindowText));
    Add(QStringLiteral("Button face"), p.color(QPalette::Button));
    Add(QStringLiteral("Highlight"), p.color(QPalette::Highlight));
    Add(QStringLiteral("Highlight text"), p.color(QPalette::HighlightedText));
    addItem(QStringLiteral("Custom..."));
    // Picking "Custom..." first changes the index, and Select leaves current_ alone because the
    // item has no colour, so the colour dialog opens on the previous colour. If it is cancelled,
    // setting current_ again moves the list from "Custom..." back to the entry of that colour.
    connect(this, &QComboBox::activated, this, [this](int index) {
      if (itemData(index).isValid()) return;
      const QColor chosen = QColorDialog::getColor(current_, this, QStringLiteral("Flash Color"));
      SetColourValue(chosen.isValid() ? ToColourValue(chosen) : ToColourValue(current_));
    });
  }
  int ColourValue() const { return ToColourValue(current_); }
  // Shows a stored value, adding an entry for it when no item has that colour. The value is taken
  // apart from its lowest byte up: 0x0000FF gives red 255, green 0, blue 0.
  void SetColourValue(int value) {
    current_ = QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    int index = findData(current_);
    if (index < 0) {
      // At most one "Custom" entry exists, just before "Custom...". With the 21 named colours at 0
      // to 20, the first unknown colour goes in at 21 and pushes "Custom..." to 22. The next one
      // removes item 21 and takes its place, so count() - 2 is 21 both times.
      const int custom = count() - 1;
      if (itemText(custom - 1) == QLatin1String("Custom")) removeItem(custom - 1);
      insertItem(count() - 1, Swatch(current_), QStringLiteral("Custom"), current_);
      index = count() - 2;
    }
    setCurrentIndex(index);
  }
  // Takes over the colour of the entry at index. An entry without data, or index -1, leaves
  // current_ as it was.
  void Select(int index) {
    if (itemData(index).isValid()) current_ = itemData(index).value<QColor>();
  }

 private:
  // Red goes into bits 0 to 7, green into 8 to 15 and blue into 16 to 23, the reverse of QRgb.
  // Navy, 0x000080 in the table above, becomes 0x800000.
  static int ToColourValue(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
  static QIcon Swatch(const QColor& c) {
    QPixmap pixmap(16, 12);
    pixmap.fill(c);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the width and height given, so 15
    // by 11 frames the whole 16 by 12 pixmap.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
  }
  void Add(const QString& name, const QColor& c) { addItem(Swatch(c), name, c); }
  QColor current_;
};

// Leaves a radio group with nothing chosen. An exclusive group does not let its checked button be
// unchecked, so exclusivity is lifted for the loop and then restored.
void UncheckAll(QButtonGroup* group) {
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

QLabel* Label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

// A label and a field on one line; with a label after the field, the first
// label stands on a line of its own (the three do not fit on one).
QWidget* LabelledRow(const QString& label, QWidget* field, const char* after, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* v = new QVBoxLayout(row);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* h = new QHBoxLayout;
  h->setContentsMargins(0, 0, 0, 0);
  auto* l = new QLabel(label, row);
  l->setBuddy(field);
  // MakeControl created the field as a child of the dialog; from here on it belongs to the row and
  // moves and is hidden with its page.
  field->setParent(row);
  if (after) {
    v->addWidget(l);
    h->addWidget(field);
    // The trailing label takes the spare width here, which keeps the field at its own size and the
    // label right behind it. Without such a label the field itself stretches.
    h->addWidget(new QLabel(QString::fromUtf8(after), row), 1);
  } else {
    h->addWidget(l);
    h->addWidget(field, 1);
  }
  v->addLayout(h);
  return row;
}

QVBoxLayout* PageLayout(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(6, 2, 2, 2);
  v->setSpacing(3);
  return v;
}

}  // namespace

// BuildPages has to come first, since FormCreate looks up the finished widgets and sets values in
// them. The settings and the registry are handed on by reference and must outlive the dialog.
TfrmSettings::TfrmSettings(TKestrovaSettings& settings, AssociationRegistry& registry, SettingsActions actions,
                           QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      model_(settings, registry),
      actions_(std::move(actions)) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(kWidth, kHeight);
  BuildPages();
  FormCreate();
}

// Closing the model here covers each way of leaving the dialog, so the page shown is remembered
// even if Apply was not pressed.
TfrmSettings::~TfrmSettings() { model_.Close(); }

// Creates the tree, the empty pages and then all controls before placing any, because the row
// helper fetches finished widgets by name. The controls start as children of the dialog and pass
// to their page when a layout takes them in.
void TfrmSettings::BuildPages() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  auto* top = new QHBoxLayout;
  top->setSpacing(kMargin);
  outer->addLayout(top, 1);

  tree = new QTreeWidget(this);
  tree->setObjectName(QStringLiteral("tree"));
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(false);
  tree->setFixedWidth(kTreeWidth);
  // The pictures of the skin in use, or the built-in ones.
  const PictureList& pictures = settings_.SkinImageList ? *settings_.SkinImageList : CommandPictures().ilNavigate16;
  for (const SettingsTreeEntry& e : SettingsTreeEntries()) {
    auto* item = new QTreeWidgetItem(tree, {QString::fromLatin1(e.caption)});
    // Rows and page numbers need not agree, so each entry carries its page as text; treeChange
    // reads it back through SettingsPageOfEntryData.
    item->setData(0, Qt::UserRole, QString::number(e.page));  // the entry's text data
    item->setIcon(0, pictures.Icon(e.picture));
  }
  top->addWidget(tree);

  notebook = new QStackedWidget(this);
  notebook->setObjectName(QStringLiteral("notebook"));
  top->addWidget(notebook, 1);
  std::array<QWidget*, kSettingsPageCount> pages{};
  std::array<QVBoxLayout*, kSettingsPageCount> layouts{};
  for (int i = 0; i < kSettingsPageCount; ++i) {
    pages[i] = new QWidget(notebook);
    layouts[i] = PageLayout(pages[i]);
    notebook->addWidget(pages[i]);
  }
  for (const SettingsControl& c : SettingsControls()) controls_.insert(QLatin1String(c.name), MakeControl(c));
  // The row a control stands in: the control itself, or its label and it.
  const auto row = [&](const char* name, int page) -> QWidget* {
    // The name must be one from SettingsControls(), since c is used straight away.
    const SettingsControl* c = FindSettingsControl(QLatin1String(name));
    QWidget* w = controls_.value(QLatin1String(name));
    // These kinds have no caption of their own and need a label beside them. Check boxes and
    // titled groups show theirs themselves; the text field and the loose radio buttons get a
    // separate Label where their page is laid out.
    if (c->kind == ControlKind::Number || c->kind == ControlKind::List || c->kind == ControlKind::Colour)
      return LabelledRow(QString::fromUtf8(c->caption), w, c->after, pages[page]);
    return w;
  };
  const auto add = [&](int page, std::initializer_list<const char*> names) {
    for (const char* name : names) layouts[page]->addWidget(row(name, page));
  };
  const auto button = [&](const char* name, const QString& caption, QAction* action, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setEnabled(action != nullptr);
    // The action serves as the connection's context object, so the connection ends if the action
    // is destroyed before the button. A null action gives a disabled button with nothing
    // connected.
    if (action) connect(b, &QPushButton::clicked, action, [action] { action->trigger(); });
    return b;
  };

  // General
  add(0, {"chbStartupTips", "chbHideMinimized", "chbLayoutAutosave", "chbMenuAlwaysFullNot", "chbScriptError",
          "chbCookiesPrompt"});
  {
    auto* line = new QHBoxLayout;
    line->addWidget(row("cbMenuAnimation", 0), 1);
    Button1 = button("Button1", QStringLiteral("Reset toolbars"), actions_.aSettingsTollbarReset, pages[0]);
    line->addWidget(Button1);
    layouts[0]->addLayout(line);
  }
  add(0, {"rgFlash", "cbFlashBgColor"});
  // Spiders
  add(1, {"chbSpidersDialog", "chbMsgSearchComplete", "chbSearchImages", "speSearchDepth", "rgEmailPosition",
          "rgScanOnlyText", "speParallelThreads"});
  layouts[1]->addWidget(Label(QString::fromUtf8(FindSettingsControl("eSpiderMemoDelim")->caption), pages[1]));
  layouts[1]->addWidget(controls_.value("eSpiderMemoDelim"));
  // Links, Sessions
  add(2, {"chbLinksAutolaunchAllPrompt", "chbExternalNewpage", "chbLoginWizardExpert", "speMaxLinksLaunch"});
  add(3, {"chbSessionReminder", "speSessionReminderPeriod"});
  // Tabs
  add(4, {"chbTabUseCurrent", "chbTabsReopen", "chbCloseAllReminder", "chbMenuFavNewtab", "chbDefImages",
          "chbTabActivateExternal", "speTabChars", "rgTabPosition", "rgTabType", "rbAdvTabPos"});
  // Browser Events
  layouts[5]->addWidget(Label(QString::fromUtf8(FindSettingsControl("rbBEPrompt")->caption), pages[5]));
  add(5, {"rbBEPrompt", "rgEventVisitedDel"});
  // Favorites, Popups
  add(6, {"rgFavSingleClick"});
  add(7, {"chbPopupsBlock", "chbPopupsBlockMessage", "cbPopups", "cbPopupsMode"});
  // Default Browser
  add(8, {"chbCheckDefBrowser"});
  layouts[8]->addWidget(Label(QStringLiteral("Windows should use Velmorant to handle these protocols:"), pages[8]));
  // The stretch of 1 gives this list the height left over, while the file type list below has a
  // fixed height.
  layouts[8]->addWidget(MakeAssociationList(true), 1);
  layouts[8]->addWidget(Label(QStringLiteral("Windows should use Velmorant to open these file types:"), pages[8]));
  layouts[8]->addWidget(MakeAssociationList(false));
  // Content Filtering
  add(9, {"chbAdFiltering"});
  // Security
  {
    auto* bold = new QLabel(QStringLiteral("Default settings for new browser tabs:"), pages[10]);
    QFont f = bold->font();
    f.setBold(true);
    bold->setFont(f);
    layouts[10]->addWidget(bold);
    auto* checks = new QGridLayout;
    checks->setVerticalSpacing(1);
    const char* names[] = {"chbDefDlactivexctls", "chbDefRunactivexctls", "chbDefSilent", "chbDefJava",
                           "chbDefScripts",       "chbDefNocache",        "chbDefScriptError"};
    // The bound must match the number of names above, as must the 3 of the loop over lists further
    // down.
    for (int i = 0; i < 7; ++i) checks->addWidget(controls_.value(QLatin1String(names[i])), i, 0);
    layouts[10]->addLayout(checks);
    auto* clear = new QGridLayout;
    const char* lists[] = {"cbOnexitClearCookies", "cbOnexitClearHistory", "cbOnexitClearCache"};
    for (int i = 0; i < 3; ++i) {
      const SettingsControl* c = FindSettingsControl(QLatin1String(lists[i]));
      clear->addWidget(new QLabel(QString::fromLatin1(c->caption), pages[10]), i, 0);
      clear->addWidget(controls_.value(QLatin1String(lists[i])), i, 1);
    }
    Button3 = button("Button3", QStringLiteral("Clear cookies"), actions_.aToolsCookiesDelete, pages[10]);
    Button4 = button("Button4", QStringLiteral("Clear history"), actions_.aToolsHistoryDelete, pages[10]);
    Button5 = button("Button5", QStringLiteral("Clear cache"), actions_.aToolsCacheDelete, pages[10]);
    Button6 = button("Button6", QStringLiteral("Clear all"), actions_.aToolsCacheClearAll, pages[10]);
    clear->addWidget(Button3, 0, 2);
    clear->addWidget(Button4, 1, 2);
    clear->addWidget(Button5, 2, 2);
    // "Clear all" stands in a fourth row, which has no label or list, under the three buttons that
    // each share a row with their list.
    clear->addWidget(Button6, 3, 2);
    clear->setColumnStretch(1, 1);
    layouts[10]->addLayout(clear);
  }
  for (int i = 0; i < kSettingsPageCount; ++i)
    if (i != 8) layouts[i]->addStretch(1);  // the lists fill the "Default Browser" page

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button2 = new QPushButton(QStringLiteral("&Help"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setToolTip(QStringLiteral("Open online help page"));
  bApply = new QPushButton(QStringLiteral("&Apply"), this);
  bApply->setObjectName(QStringLiteral("bApply"));
  bApply->setAutoDefault(false);
  bClose = new QPushButton(QStringLiteral("&Close"), this);
  bClose->setObjectName(QStringLiteral("bClose"));
  bClose->setAutoDefault(false);
  Button2->setAutoDefault(false);
  buttons->addWidget(Button2);
  buttons->addWidget(bApply);
  buttons->addWidget(bClose);
  outer->addLayout(buttons);

  connect(Button2, &QPushButton::clicked, this, &TfrmSettings::Button2Click);
  connect(bApply, &QPushButton::clicked, this, &TfrmSettings::bApplyClick);
  // The Close button ends the dialog through reject, as the Escape key does. Values changed since
  // the last Apply stay in the model and are dropped with it.
  connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(tree, &QTreeWidget::currentItemChanged, this, &TfrmSettings::treeChange);
}

// Makes the widget for one table row and connects its change signal to ControlChanged under the
// control's name. ShowControlValue casts by the same kinds, so a kind given another widget class
// here must be changed there too. Starting values are not set here; FormCreate does that later.
QWidget* TfrmSettings::MakeControl(const SettingsControl& c) {
  const QString name = QLatin1String(c.name);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Check: {
      auto* box = new QCheckBox(this);
      const int indicator =
          style()->pixelMetric(QStyle::PM_IndicatorWidth) + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
      // A check box does not wrap its text, so line breaks are put into the caption. If the
      // indicator and its spacing take 20 pixels, the text gets 302 - 20 - 8 = 274.
      box->setText(WrapToWidth(QString::fromUtf8(c.caption), box->fontMetrics(), kPageWidth - indicator - 8));
      connect(box, &QCheckBox::toggled, this, [this, name](bool on) { ControlChanged(name, int(on)); });
      w = box;
      break;
    }
    case ControlKind::RadioGroup:
    case ControlKind::RadioButtons: {
      // Loose radio buttons stand in a frame without a title.
      const bool loose = c.kind == ControlKind::RadioButtons;
      // A loose set gets no title here, so BuildPages puts its caption in a label above the box.
      auto* box = new QGroupBox(loose ? QString() : QString::fromUtf8(c.caption), this);
      if (loose) box->setFlat(true);
      auto* grid = new QGridLayout(box);
      grid->setContentsMargins(6, loose ? 0 : 2, 6, 2);
      grid->setVerticalSpacing(1);
      auto* group = new QButtonGroup(box);
      const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                            style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
      // A group's frame and margins take 24 pixels; the columns of a wider
      // group share out what their captions leave.
      const int cell = (kPageWidth - (c.columns == 1 ? 24 : 16)) / c.columns - indicator;
      for (int i = 0; i < c.items.size(); ++i) {
        auto* radio = new QRadioButton(box);
        // Before the indicator is taken off, a single column has 302 - 24 = 278 pixels, and two
        // columns have (302 - 16) / 2 = 143 each.
        radio->setText(WrapToWidth(c.items[i], radio->fontMetrics(), cell));
        radio->setObjectName(loose ? name + QString::number(i) : name + QStringLiteral("_") + QString::number(i));
        // The item index serves as the button's id, so the id reported by a click is already the
        // control's value, and ShowControlValue can find the button by that value.
        group->addButton(radio, i);
        // Items fill the grid row by row: with 3 columns, item 4 lands in row 1, column 1.
        grid->addWidget(radio, i / c.columns, i % c.columns);
      }
      // idClicked comes from clicks and not from setChecked, so showing a value in the group does
      // not report a change.
      connect(group, &QButtonGroup::idClicked, this, [this, name](int id) { ControlChanged(name, id); });
      groups_.insert(name, group);
      w = box;
      break;
    }
    case ControlKind::List: {
      auto* list = new QComboBox(this);
      // The items go in before the connection is made. The first item added to an empty list
      // becomes current, and that signal would otherwise reach ControlChanged before bApply has
      // been created.
      list->addItems(c.items);
      connect(list, &QComboBox::currentIndexChanged, this, [this, name](int i) { ControlChanged(name, i); });
      w = list;
      break;
    }
    case ControlKind::Number: {
      auto* field = new NumberField(this);
      // Set before connecting for the same reason: a minimum above 0 moves the initial value and
      // would signal a change.
      field->setRange(c.lo, c.hi);
      field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
      connect(field, &QSpinBox::valueChanged, this, [this, name](int v) { ControlChanged(name, v); });
      w = field;
      break;
    }
    case ControlKind::Text: {
      auto* edit = new QLineEdit(this);
      connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& t) { ControlChanged(name, t); });
      w = edit;
      break;
    }
    case ControlKind::Colour: {
      auto* list = new ColourList(this);
      // Select has to run first, because ColourValue reads current_ and would otherwise report the
      // colour chosen before.
      connect(list, &QComboBox::currentIndexChanged, this, [this, list, name](int i) {
        list->Select(i);
        ControlChanged(name, list->ColourValue());
      });
      w = list;
      break;
    }
  }
  w->setObjectName(name);
  // The test is for a null pointer, so even an empty text would disable the control.
  if (c.missing) {
    w->setEnabled(false);
    w->setToolTip(QString::fromUtf8(c.missing));
  }
  return w;
}

// Builds one of the two check lists with its rows in table order, which lets a row number serve as
// the index of the model's cell. The rows are complete before itemChanged is connected, so
// creating them does not count as an edit.
QWidget* TfrmSettings::MakeAssociationList(bool protocols) {
  auto* list = new QTreeWidget(this);
  list->setObjectName(protocols ? QStringLiteral("listProtocols") : QStringLiteral("listFileTypes"));
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setColumnCount(3);  // check, name, id
  list->setUniformRowHeights(false);
  // A name longer than its column takes a second line rather than being cut.
  int idWidth = 0;
  for (const AssociationRow& r : ProtocolRows()) idWidth = std::max(idWidth, list->fontMetrics().horizontalAdvance(r.id));
  if (!protocols)
    for (const AssociationRow& r : FileTypeRows()) idWidth = std::max(idWidth, list->fontMetrics().horizontalAdvance(r.id));
  // The name column is given what the frame, the widest id and two fixed allowances leave. With a
  // frame of 1 and an id of 60 pixels that is 302 - 2 - 30 - 60 - 24 = 186.
  const int nameWidth = kPageWidth - 2 * list->frameWidth() - 30 - idWidth - 24;
  const auto add = [&](const AssociationRow& r) {
    QString name = WrapToWidth(QString::fromLatin1(r.name), list->fontMetrics(), nameWidth);
    if (*r.example) name += QLatin1Char('\n') + QString::fromLatin1(r.example);  // the preview line
    auto* item = new QTreeWidgetItem(list, {QString(), name, QString::fromLatin1(r.id)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // An item shows a check box once a check state has been set, so even an unchecked row needs
    // this call.
    item->setCheckState(0, Qt::Unchecked);
  };
  if (protocols)
    for (const AssociationRow& r : ProtocolRows()) add(r);
  else
    for (const AssociationRow& r : FileTypeRows()) add(r);
  list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  // The name column in the middle takes the spare width; a stretching last section would compete
  // with it for the space.
  list->header()->setStretchLastSection(false);
  // The height is worked out from row 0 and so expects rows of equal height. Seven rows of 18
  // pixels with a frame of 1 give 126 + 2 + 2 = 130.
  if (!protocols)  // the file types take the height of their rows; the protocols the rest
    list->setFixedHeight(list->sizeHintForRow(0) * list->topLevelItemCount() + 2 * list->frameWidth() + 2);
  // itemChanged is sent for changes in every column, and the check state is in column 0.
  connect(list, &QTreeWidget::itemChanged, this,
          [this, protocols](QTreeWidgetItem* item, int column) {
            if (column == 0) AssociationEdited(item, protocols);
          });
  (protocols ? listProtocols : listFileTypes) = list;
  return list;
}

// Brings the finished widgets to the state of the settings. The model is filled first because the
// steps after it read from it. Setting the widgets sends change signals, and ControlChanged does
// not look at filling_, so these calls may switch Apply on; that is why it is switched off at the
// very end.
void TfrmSettings::FormCreate() {
  filling_ = true;
  model_.Fill();
  notebook->setCurrentIndex(model_.Page());
  // Selecting the entry runs treeChange, which sets the same page again. If no entry shows the
  // page, the row is -1, the item is null and treeChange returns early, so the notebook relies on
  // the line above.
  tree->setCurrentItem(tree->topLevelItem(model_.TreeRow()));
  for (const SettingsControl& c : SettingsControls()) ShowControlValue(c);
  FillAssociationLists();
  filling_ = false;
  model_.DisableApply();
  bApply->setEnabled(false);
}

void TfrmSettings::ShowControlValue(const SettingsControl& c) {
  const QString name = QLatin1String(c.name);
  const QVariant v = model_.Value(name);
  QWidget* w = controls_.value(name);
  switch (c.kind) {
    case ControlKind::Check: static_cast<QCheckBox*>(w)->setChecked(v.toInt() != 0); break;
    case ControlKind::RadioGroup:
    case ControlKind::RadioButtons: {
      QButtonGroup* group = groups_.value(name);
      // A value without a button, such as -1 for none, finds no button and clears the group
      // instead.
      if (QAbstractButton* b = group->button(v.toInt())) b->setChecked(true);
      else UncheckAll(group);
      break;
    }
    case ControlKind::List: static_cast<QComboBox*>(w)->setCurrentIndex(v.toInt()); break;
    case ControlKind::Number: static_cast<QSpinBox*>(w)->setValue(v.toInt()); break;
    case ControlKind::Text: static_cast<QLineEdit*>(w)->setText(v.toString()); break;
    case ControlKind::Colour: static_cast<ColourList*>(w)->SetColourValue(v.toInt()); break;
  }
}

void TfrmSettings::FillAssociationLists() {
  const auto fill = [](QTreeWidget* list, const auto& cell) {
    // Blocking the list's signals keeps these check states from being taken for edits by the user.
    // A cell that is "False" and one that is empty look the same here, both unchecked.
    const QSignalBlocker block(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      list->topLevelItem(i)->setCheckState(0, cell(i) == kCellTrue ? Qt::Checked : Qt::Unchecked);
  };
  fill(listProtocols, [this](int i) { return model_.ProtocolCell(i); });
  fill(listFileTypes, [this](int i) { return model_.FileTypeCell(i); });
}

// Receives the changes of all table controls: a number from most kinds and a string from text
// fields. The button follows the model's Apply state instead of keeping one of its own.
void TfrmSettings::ControlChanged(const QString& name, const QVariant& value) {
  model_.SetValue(name, value);
  bApply->setEnabled(model_.ApplyEnabled());
}

void TfrmSettings::AssociationEdited(QTreeWidgetItem* item, bool protocols) {
  if (filling_) return;
  QTreeWidget* list = protocols ? listProtocols : listFileTypes;
  // The position in the list equals the row in ProtocolRows() or FileTypeRows(), because
  // MakeAssociationList adds the items in that order.
  const int row = list->indexOfTopLevelItem(item);
  const bool checked = item->checkState(0) == Qt::Checked;
  if (protocols) model_.SetProtocolChecked(row, checked);
  else model_.SetFileTypeChecked(row, checked);
  bApply->setEnabled(model_.ApplyEnabled());
}

// Has the model store the values and register the associations. The button goes off even when some
// registrations failed, and the next change of a control can bring it back.
void TfrmSettings::bApplyClick() {
  const QStringList failed = model_.Apply();
  bApply->setEnabled(false);
  // The registration logs its own steps; the user learns of a failure here.
  if (!failed.isEmpty()) settings_.UseDialogs().ShowMessage(this, RegistrationFailureMessage(failed));
}

void TfrmSettings::treeChange() {
  QTreeWidgetItem* item = tree->currentItem();
  if (!item) return;
  // The text "3" gives page 3, and text that is not a number gives page 0. A page outside the
  // notebook returns before SetPage, so the model does not take on a page that cannot be shown.
  const int page = SettingsPageOfEntryData(item->data(0, Qt::UserRole).toString());
  if (page < 0 || page >= notebook->count()) return;
  notebook->setCurrentIndex(page);
  model_.SetPage(page);
}

void TfrmSettings::Button2Click() {
  if (actions_.help) actions_.help(kHelpContext);
}

// Runs the dialog over the owner and returns when it is closed. Without dmKestrova there are no
// settings to edit, and nothing happens.
void ShowSettingsDialog(QWidget* owner) {
  if (!dmKestrova) return;
  TdmKestrova& dm = *dmKestrova;
  SettingsActions actions;
  actions.aSettingsTollbarReset = dm.aSettingsTollbarReset;
  if (dmKestrovaBrowser) {
    actions.aToolsCookiesDelete = dmKestrovaBrowser->aToolsCookiesDelete;
    actions.aToolsHistoryDelete = dmKestrovaBrowser->aToolsHistoryDelete;
    actions.aToolsCacheDelete = dmKestrovaBrowser->aToolsCacheDelete;
    actions.aToolsCacheClearAll = dmKestrovaBrowser->aToolsCacheClearAll;
  }
  actions.help = [](int context) {
    // frmMain is tested when help is asked for, not when the function is stored.
    if (frmMain) frmMain->ApplicationEvents1Help(0, context);
  };
  // Declared outside the block because the form is gone by the time the notice is shown. Leaving
  // the block destroys the form, which stores its page, and only then does the message appear.
  bool restart = false;
  {
    TfrmSettings form(dm, ShellAssociationRegistry(), std::move(actions), owner);
    velm::CentreOver(&form, owner);
    form.exec();
    restart = form.NeedsRestart();
  }
  if (restart) dm.UseDialogs().ShowMessage(owner, QString::fromLatin1(kRestartNotice));
}

}  // namespace velm::prefs

/*
 * The menu's main window has a navigation path, a language and expert choice, and a panel that
 * shows the entries of the loaded menu's current level as buttons, a list or both. Create runs
 * after the form is laid out; it installs the window's progress view as the data loader's progress
 * and shows the top level. Each level change pushes or pops FViewStack, sets the loaded menu's
 * FParId from its top and rebuilds the view through ShowMenu (layout, then contents, then
 * languages). A button carries its entry's index in the shown list as the "Tag" property, a list
 * row maps through FLstId, and both lead to MenuStart, which branches on the entry's kind. After
 * the first paint a timer shows the suggestion window once, and a close asked for during a
 * transfer waits for its end.
 */
#include "menu/window/TFrmFolio.h"

#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QShortcut>
#include <QStyle>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScribo.h"
#include "core/strings/Paths.h"
#include "core/system/cFileVersion.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/model/cMenuItem.h"
#include "menu/model/cMenuList.h"
#include "menu/translate/cMenuTranslater.h"
#include "menu/ui/TFrmExpertPassword.h"
#include "menu/ui/TFrmSetupNews.h"
#include "menu/visible/TFrmSetupVorschlaege.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/qt/guard.h"
#include "platform/qt/message_box.h"
#include "platform/ui_hooks.h"

using namespace platform::qt;

namespace {

// The logo at the top left: a roof over a wall with a door, in the design
// size 100 x 89.
constexpr const char* kLogoSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='89' viewBox='0 0 100 89'>"
    "<polygon points='50,4 96,42 4,42' fill='#b22222'/>"
    "<rect x='16' y='42' width='68' height='43' fill='#1f4e79'/>"
    "<rect x='42' y='58' width='16' height='27' fill='#ffffff'/>"
    "</svg>";

// Button slots are 248 wide and 41 high; the right column starts at 257, one pixel past the left
// column's end (8 + 248 = 256).
constexpr int kButtonWidth = 248;
constexpr int kButtonHeight = 41;
constexpr int kLeftColumn = 8;
constexpr int kRightColumn = 257;
// The panel starts 110 below the top and leaves 52 at the bottom for the Beenden, Zurück and
// Installieren buttons and the progress.
constexpr int kPanelTop = 110;
constexpr int kBottomBar = 52;
constexpr int kGroupBoxMargin = 4;  // right of the check box, inside its group box
// The design buttons in slot order (their numbers): the two columns read row
// by row.
constexpr int kSlotOrder[8] = {1, 2, 4, 3, 5, 7, 6, 8};

// The window's progress view, which also tells the window when a transfer
// starts and ends.
class FolioProgressView : public cDataLoaderViewProgress {
 public:
  FolioProgressView(TFrmFolio* window, IDataLoaderProgressLabel* label, IDataLoaderProgressBar* bar)
      : cDataLoaderViewProgress(label, bar), FWindow(window) {}

 protected:
  void onStart(const String& name, int64_t size) override {
    // The window learns of a start before the base view shows it, so CloseQuery already refuses to
    // close during it.
    FWindow->TransferStarted();
    cDataLoaderViewProgress::onStart(name, size);
  }
  void onDone() override {
    // The window learns of the end only after the base view has finished its own handling, since
    // TransferDone may lead to a close.
    cDataLoaderViewProgress::onDone();
    FWindow->TransferDone();
  }

 private:
  TFrmFolio* FWindow;
};

cScriboLogger* MenuLogger() {
  cScribo* root = cScribo::GetScribo();
  return root != nullptr ? root->GetLogger(u"qel.install.menu") : nullptr;
}

void LogDebug(const String& text) {
  if (cScriboLogger* logger = MenuLogger()) logger->debug(text);
}

void PlainBox(const String& text) { platform::MessageBox(text, u"", platform::kMbOk); }

QString Q(const String& text) { return QString::fromStdU16String(text); }

// A button of the window, drawn with the style's button frame: in the Qt
// styles a flat button (no frame until the mouse is over it) cannot be told
// from a label with an image.
TSpeedButton* MakeButton(TComponent* owner, QWidget* parent, const std::u16string& name) {
  auto* button = new TSpeedButton(owner, parent, name);
  button->setAutoRaise(false);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(32, 32));
  return button;
}

QWidget* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->hide();
  return panel;
}

}  // namespace

TFrmFolio::TFrmFolio(TComponent* AOwner) : TQELPUrForm(AOwner) {
  SetName(u"TFrmFolio");
  SetCaption(kCaption);
  SetPosition(poScreenCenter);
  // The client starts at the design size 529 x 402, which is also its minimum.
  SetBounds(0, 0, 529, 402);
  setMinimumSize(545 - 16, 441 - 39);  // the smallest window less the frame
  QFont font(QStringLiteral("Segoe UI"), 9);
  setFont(font);

  SVGIconImage1 = new QLabel(this);
  SVGIconImage1->setObjectName(QStringLiteral("SVGIconImage1"));
  SVGIconImage1->setGeometry(8, 8, 100, 89);
  FLogo = new cSVGIconImageCollection(this);
  // ShowLogo draws at the label's size, so it runs after the label's geometry is set.
  ShowLogo();
  TreeViewNaviagte = new QTreeWidget(this);
  TreeViewNaviagte->setObjectName(QStringLiteral("TreeViewNaviagte"));
  TreeViewNaviagte->setHeaderHidden(true);
  TreeViewNaviagte->setGeometry(116, 8, 200, 70);
  Label1 = new TLabel(this, this, u"Label1");
  Label1->setText(QString::fromUtf8("Wählen Sie die gewünschten Daten und Programme zum installieren !"));
  QFont bold = font;
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setWordWrap(true);
  Label1->setGeometry(116, 82, 405, 24);
  GroupBox1 = new TGroupBox(this, this, u"GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Datensprache"));
  GroupBox1->setGeometry(324, 4, 197, 74);
  RadGerman = new TRadioButton(this, GroupBox1, u"RadGerman");
  RadGerman->setText(QStringLiteral("Deutsch"));
  RadGerman->setGeometry(8, 16, 90, 18);
  RadFrench = new TRadioButton(this, GroupBox1, u"RadFrench");
  RadFrench->setText(QString::fromUtf8("Französisch"));
  RadFrench->setGeometry(8, 34, 90, 18);
  RadItal = new TRadioButton(this, GroupBox1, u"RadItal");
  RadItal->setText(QStringLiteral("Italienisch"));
  RadItal->setGeometry(8, 52, 90, 18);
  ChkExpertModus = new TQELCheckBox(this, GroupBox1);
  ChkExpertModus->SetName(u"ChkExpertModus");
  ChkExpertModus->setText(QStringLiteral("Expertenmodus"));
  ChkExpertModus->setGeometry(100, 16, 95, 18);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  PanListBox = MakePanel(Panel1, "PanListBox");
  ListBox1 = new QListWidget(PanListBox);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  PanButListBox = MakePanel(Panel1, "PanButListBox");
  LstProgramm = new QListWidget(PanButListBox);
  LstProgramm->setObjectName(QStringLiteral("LstProgramm"));
  PanButtons = MakePanel(Panel1, "PanButtons");
  // Twelve fixed buttons, indexed by number - 1: 1 to 8 fill the button panel two per row in
  // kSlotOrder, so slot 2 holds button 4 in the left column and slot 3 holds button 3 in the
  // right.
  RaisingButtons.resize(12);
  for (int slot = 0; slot < 8; ++slot) {
    const int number = kSlotOrder[slot];
    TSpeedButton* b = MakeButton(this, PanButtons, u"RaisingButton" + Utf8ToUnicode(std::to_string(number)));
    b->setGeometry(slot % 2 == 0 ? kLeftColumn : kRightColumn, (slot / 2) * kButtonHeight, kButtonWidth,
                   kButtonHeight);
    RaisingButtons[number - 1] = b;
  }
  // Buttons 9 to 12 stack in the left column of the panel that also holds LstProgramm, one 41-high
  // row each.
  for (int number = 9; number <= 12; ++number) {
    TSpeedButton* b = MakeButton(this, PanButListBox, u"RaisingButton" + Utf8ToUnicode(std::to_string(number)));
    b->setGeometry(kLeftColumn, (number - 9) * kButtonHeight, kButtonWidth, kButtonHeight);
    RaisingButtons[number - 1] = b;
  }
  // Every button starts hidden; the event filter shows the news when the mouse enters it, and a
  // click reaches ButtonClick with the button itself.
  for (TSpeedButton* b : RaisingButtons) {
    b->hide();
    b->installEventFilter(this);
    GuardedConnect(b, &QAbstractButton::clicked, this, [this, b](bool) { ButtonClick(b); });
  }

  ButEnde = MakeButton(this, this, u"ButEnde");
  ButEnde->setText(QStringLiteral("Beenden"));
  ButBack = MakeButton(this, this, u"ButBack");
  ButBack->setText(QString::fromUtf8("Zurück"));
  ButBack->hide();
  ButInstall = MakeButton(this, this, u"ButInstall");
  ButInstall->setText(QStringLiteral("Installieren"));
  ButInstall->hide();
  LabDnLdInfo = new TLabel(this, this, u"LabDnLdInfo");
  LabDnLdInfo->hide();
  ImpHandler = new TQELImportHandler(this, this);
  ImpHandler->SetName(u"ImpHandler");
  ImpHandler->SetShowModFactor(1);
  ImpHandler->hide();
  GuardedConnect(ButEnde, &QAbstractButton::clicked, this, [this](bool) { Close(); });
  GuardedConnect(ButBack, &QAbstractButton::clicked, this, [this](bool) { BackClick(); });
  GuardedConnect(ButInstall, &QAbstractButton::clicked, this, [this](bool) { InstallClick(); });
  // A double click on a row acts like the Installieren button on the current row.
  for (QListWidget* list : {ListBox1, LstProgramm})
    GuardedConnect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { InstallClick(); });
  // A language change only rebuilds the view; ShowMenu and FillContents read the radio buttons
  // each time.
  for (TRadioButton* radio : {RadGerman, RadFrench, RadItal})
    GuardedConnect(radio, &QAbstractButton::clicked, this, [this](bool) { ShowMenu(); });
  GuardedConnect(ChkExpertModus, &QAbstractButton::clicked, this, [this](bool) { ExpertClick(); });
  auto* actBack = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  GuardedConnect(actBack, &QShortcut::activated, this, [this] { EscapePressed(); });

  // The suggestion timer fires 250 ms after a start, and TimerFired stops it at once.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(250);
  GuardedConnect(Timer1, &QTimer::timeout, this, [this] { TimerFired(); });
  LayoutColumns();
}

void TFrmFolio::AfterConstruction() {
  TQELPUrForm::AfterConstruction();
  // The window's own creation runs once the form is laid out and scaled.
  try {
    Create();
  } catch (const std::exception& e) {
    // Said once: the suggestions, which would load the same menu again,
    // are not offered.
    FMenuLoadFailed = true;
    platform::MessageBox(HandleOf(this),
                         u"Das Menü konnte nicht geladen werden.\n" + cDataLoaderOptions::getInstance().sourceText() +
                             u"\n\nEinzelheiten: " + Utf8ToUnicode(e.what()),
                         kErrorCaption, platform::kMbOk | platform::kMbIconInformation);
  }
  // This runs whether or not Create succeeded, since the check box and its caption exist from the
  // constructor.
  FitExpertCheckBox();
}

void TFrmFolio::FitExpertCheckBox() {
  // The caption's width depends on the font the system has and on the
  // language: the box takes what its caption needs, the group box grows to
  // the left for it and the navigation tree gives up that room.
  const int need = ChkExpertModus->sizeHint().width();
  ChkExpertModus->resize(need, ChkExpertModus->height());
  // Example: the box at x 100 needing 110 in a 197 wide group box gives grow = 100 + 110 + 4 - 197
  // = 17, so the group box moves from 324 to 307 and becomes 214 wide, and the tree shrinks from
  // 200 to 183.
  const int grow = ChkExpertModus->x() + need + kGroupBoxMargin - GroupBox1->width();
  // A caption that fits changes nothing; the group box never shrinks.
  if (grow <= 0) return;
  GroupBox1->setGeometry(GroupBox1->x() - grow, GroupBox1->y(), GroupBox1->width() + grow, GroupBox1->height());
  TreeViewNaviagte->resize(TreeViewNaviagte->width() - grow, TreeViewNaviagte->height());
}

TFrmFolio::~TFrmFolio() {
  delete FMenuBtnImageHandler;
  // FView exists only when Create got that far. The loader's earlier progress comes back before
  // the view is freed, so the progress the loader holds is never the freed view; the data loader
  // is released after that.
  if (FView) {
    cDataLoaderProgress::setProgress(FOrgProgress);
    FView.reset();
    cDataLoader::releaseDataLoader();
  }
  delete FTarJahre;
}

void TFrmFolio::TransferStarted() { FTransferRunning = true; }

void TFrmFolio::TransferDone() {
  FTransferRunning = false;
  if (FCloseAfterTransfer) {
    FCloseAfterTransfer = false;
    // The close runs from the event loop after this notification returns; CloseQuery then finds no
    // transfer running.
    QTimer::singleShot(0, this, [this] { Close(); });
  }
}

void TFrmFolio::DoClose(TCloseAction& Action) {
  TQELPUrForm::DoClose(Action);
  // Closing the main form ends the program (the news window, a window of
  // its own, would keep Qt's loop running).
  if ((Action == caHide || Action == caFree) && TForm::MainForm() == this) QCoreApplication::exit(0);
}

bool TFrmFolio::CloseQuery() {
  // A close asked for during a transfer is refused and remembered; TransferDone closes the window
  // when the transfer ends.
  if (FTransferRunning) {
    FCloseAfterTransfer = true;
    return false;
  }
  return TQELPUrForm::CloseQuery();
}

void TFrmFolio::Create() {
  FQELTrans = TQELTranslate::GetInstance(this, cMenuTranslater::kIniName);
  FMenuBtnImageHandler = new cMenuBtnImageHandler(this);
  // FDynaButtons holds buttons 1 to 8 in slot order, so its index is the slot; CreateTwoButtons
  // appends further pairs.
  for (int number : kSlotOrder) FDynaButtons.push_back(RaisingButtons[number - 1]);
  FBarAdapter = std::make_unique<TQELImportHandlerLoaderBar>(ImpHandler);
  FLabelAdapter = std::make_unique<TQLabelLoaderLabel>(LabDnLdInfo);
  FView = std::make_unique<FolioProgressView>(this, FLabelAdapter.get(), FBarAdapter.get());
  // setProgress answers the progress it replaces, and the destructor puts that one back.
  FOrgProgress = cDataLoaderProgress::setProgress(FView.get());
  cFileVersion version;
  version.Read(Utf8ToUnicode(platform::ProgramFilePath()));
  SetCaption(String(kCaption) + u" [" + version.getAsStringExt(2) + u"]");
  FFirstShow = true;
  FTarJahre = new cTarifJahre();
  cDataLoaderOptions::getInstance().initStartParams();
  // The root level has FParId -1, and the window caption is its title in the navigation tree.
  FViewStack.push_back({-1, String(kCaption) + u" [" + version.getAsStringExt(2) + u"]"});
  // Language 2 checks Französisch, 3 Italienisch, and any other value Deutsch.
  const int32_t language = DialogLanguage();
  (language == 2 ? RadFrench : language == 3 ? RadItal : RadGerman)->setChecked(true);
  ShowMenu();
  // The timer is started here and again on the first paint; TimerFired acts only once.
  Timer1->start();
}

int32_t TFrmFolio::DialogLanguage() const { return cMenuTranslater::getInstance()->Sprache(); }

cMenuList* TFrmFolio::ShownList() const {
  cMenuMenuAndChecks* menu = cMenuMenuAndChecks::getInstance();
  return menu != nullptr ? menu->FMenuList : nullptr;
}

void TFrmFolio::ShowMenu() {
  // Without a loaded menu nothing is rebuilt and the window keeps its earlier view.
  if (ShownList() == nullptr) return;
  FillTree();
  bool hasList = false;
  bool hasButtons = false;
  cMenuList* shown = ShownList();
  const int32_t level = cMenuMenuAndChecks::getInstance()->FParId;
  // The entries of the current level that pass the checked languages decide the layout: entries
  // flagged FListBox need the list, all others need buttons.
  for (int32_t i = 0; i < shown->Count(); ++i) {
    const cMenuItem* e = shown->GetItem(i);
    if (!e->shouldShowMenu(level, RadGerman->isChecked(), RadFrench->isChecked(), RadItal->isChecked())) continue;
    (e->FListBox ? hasList : hasButtons) = true;
  }
  // The layout comes first, because FillContents fills the FListBox and FButtons that ChooseLayout
  // chooses.
  ChooseLayout(hasList, hasButtons);
  FillContents();
  EnableLanguages();
}

void TFrmFolio::FillTree() {
  TreeViewNaviagte->clear();
  QTreeWidgetItem* parent = nullptr;
  // Each level of FViewStack becomes a child of the one before, so the tree reads as the path from
  // the root down.
  for (const cViewDate& view : FViewStack) {
    auto* node = parent == nullptr ? new QTreeWidgetItem(TreeViewNaviagte) : new QTreeWidgetItem(parent);
    node->setText(0, Q(view.FTitle));
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    node->setExpanded(true);
    parent = node;
  }
  // The level shown is a document, the ones above it open folders.
  if (parent != nullptr) {
    parent->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    TreeViewNaviagte->setCurrentItem(parent);
  }
  TreeViewNaviagte->expandAll();
}

void TFrmFolio::ChooseLayout(bool hasList, bool hasButtons) {
  ButInstall->setVisible(hasList);
  FButtons.clear();
  FListBox = nullptr;
  // With list entries only (or none), the full-width list is used; with both, buttons 9 to 12 sit
  // beside LstProgramm, at most 4 of them; with buttons only, the button panel is used and grows
  // by pairs up to 20.
  if (!hasButtons) {
    PanListBox->setVisible(hasList);
    PanButListBox->hide();
    PanButtons->hide();
    FListBox = ListBox1;
  } else if (hasList) {
    PanButListBox->show();
    PanListBox->hide();
    PanButtons->hide();
    for (int number = 9; number <= 12; ++number) FButtons.push_back(RaisingButtons[number - 1]);
    FListBox = LstProgramm;
    FMaxButtons = 4;
  } else {
    PanButtons->show();
    PanListBox->hide();
    PanButListBox->hide();
    FButtons = FDynaButtons;
    FMaxButtons = 20;
  }
}

void TFrmFolio::FillContents() {
  if (FListBox != nullptr) FListBox->clear();
  FBtnImgNames.assign(FButtons.size(), String());
  FLstId.clear();
  cMenuList* shown = ShownList();
  const int32_t level = cMenuMenuAndChecks::getInstance()->FParId;
  const int32_t language = DialogLanguage();
  size_t slot = 0;
  int overflow = 0;
  for (int32_t i = 0; i < shown->Count(); ++i) {
    const cMenuItem* e = shown->GetItem(i);
    if (!e->shouldShowMenu(level, RadGerman->isChecked(), RadFrench->isChecked(), RadItal->isChecked())) continue;
    if (e->FListBox) {
      if (FListBox == nullptr) continue;
      FListBox->addItem(Q(e->MenuText(language)));
      // FLstId maps each row to its entry's index in the shown list for InstallClick.
      FLstId.push_back(i);
      // Each added row sets the current row to the first, so a filled list always has its first
      // row selected.
      FListBox->setCurrentRow(0);
      continue;
    }
    // A new pair is made only below FMaxButtons: with 8 panel buttons, a ninth button entry adds
    // two more. In the mixed layout FButtons already holds its 4, so no pair is ever made there.
    if (slot >= FButtons.size() && slot < static_cast<size_t>(FMaxButtons)) CreateTwoButtons();
    // Entries beyond the limit are counted but not shown.
    if (slot >= FButtons.size()) {
      ++overflow;
      continue;
    }
    TSpeedButton* b = FButtons[slot];
    b->setText(Q(e->MenuText(language)));
    b->show();
    // The Tag is the entry's index in the shown list, read back by ButtonClick and the event
    // filter.
    b->setProperty("Tag", i);
    // FButtons may have grown by a pair, so the names follow its size.
    FBtnImgNames.resize(FButtons.size());
    FBtnImgNames[slot] = e->FBitmap;
    if (!e->FBitmap.empty())
      FMenuBtnImageHandler->defineButtonImage(this, b, ExtractFileName(e->FBitmap));
    else
      b->setIcon(QIcon());  // a reused slot keeps no image of an earlier entry
    ++slot;
  }
  // The count is every button entry of the level: for example 23 when 20 are shown and 3 are left
  // out.
  if (overflow > 0)
    PlainBox(u"Zuviele Buttons (" + Utf8ToUnicode(std::to_string(slot + overflow)) + u") definiert!");
  // Slots filled at an earlier level but unused now are hidden.
  for (size_t s = slot; s < FButtons.size(); ++s) FButtons[s]->hide();
}

void TFrmFolio::EnableLanguages() {
  cMenuList* shown = ShownList();
  const int32_t level = cMenuMenuAndChecks::getInstance()->FParId;
  // A language stays selectable only when the shown list has an entry in that language at the
  // current level.
  RadGerman->setEnabled(shown->HasLang(level, 1));
  RadFrench->setEnabled(shown->HasLang(level, 2));
  RadItal->setEnabled(shown->HasLang(level, 3));
}

TSpeedButton* TFrmFolio::CopyButton(TSpeedButton* Model, const std::u16string& Name) {
  TSpeedButton* b = MakeButton(this, Model->parentWidget(), Name);
  // The copy sits one row below its model, with the same column and size.
  b->setGeometry(Model->x(), Model->y() + Model->height(), Model->width(), Model->height());
  b->hide();
  b->installEventFilter(this);
  GuardedConnect(b, &QAbstractButton::clicked, this, [this, b](bool) { ButtonClick(b); });
  // The copy joins both lists, so it stays among the panel's buttons for later levels as well.
  FDynaButtons.push_back(b);
  FButtons.push_back(b);
  return b;
}

void TFrmFolio::CreateTwoButtons() {
  const std::u16string base = u"RaisingButton" + Utf8ToUnicode(std::to_string(FDynaButtons.size() + 1));
  // With n buttons, the first copy is made of index n - 2 (the last row's left button). After
  // that, index size - 2 is n - 1, the last row's right button, so the new pair forms a row below,
  // named n + 1 and n + 2.
  CopyButton(FDynaButtons[FDynaButtons.size() - 2], base);
  TSpeedButton* second = CopyButton(FDynaButtons[FDynaButtons.size() - 2],
                                    u"RaisingButton" + Utf8ToUnicode(std::to_string(FDynaButtons.size() + 1)));
  // The window grows by one row and may not shrink below that height again.
  SetHeight(Height() + second->height());
  setMinimumHeight(Height());
}

void TFrmFolio::LayoutColumns() {
  const int w = width();
  const int h = height();
  Panel1->setGeometry(8, kPanelTop, w - 16, h - kPanelTop - kBottomBar);
  for (QWidget* panel : {PanListBox, PanButListBox, PanButtons}) panel->setGeometry(0, 0, Panel1->width(), Panel1->height());
  ListBox1->setGeometry(0, 0, PanListBox->width(), PanListBox->height());
  // Two columns share the panel width less 17: a 529 wide window gives a 513 wide panel and (513 -
  // 17) / 2 = 248 per column.
  const int column = (PanButtons->width() - 17) / 2;
  // This runs only while the button panel is visible: right-column buttons (odd slots) follow the
  // left column's width, and left ones keep their x.
  for (size_t i = 0; i < FButtons.size() && PanButtons->isVisible(); ++i) {
    TSpeedButton* b = FButtons[i];
    b->setGeometry(i % 2 == 1 ? kLeftColumn + column + 1 : b->x(), b->y(), column, b->height());
  }
  for (int number = 9; number <= 12; ++number) {
    TSpeedButton* b = RaisingButtons[number - 1];
    b->setGeometry(b->x(), b->y(), column, b->height());
  }
  // LstProgramm takes the right column beside buttons 9 to 12.
  LstProgramm->setGeometry(kLeftColumn + column + 1, 0, column, PanButListBox->height());
  // Beenden and Zurück share one place; ChangeLevel shows exactly one of them.
  ButEnde->setGeometry(8, h - 44, 120, 36);
  ButBack->setGeometry(8, h - 44, 120, 36);
  ButInstall->setGeometry(w - 128, h - 44, 120, 36);
  LabDnLdInfo->setGeometry(136, h - 46, w - 272, 16);
  ImpHandler->setGeometry(136, h - 28, w - 272, 16);
}

void TFrmFolio::ShowLogo() {
  // The image is added only once; if adding it fails, the label stays empty.
  if (FLogo->Count() == 0 && FLogo->Add(u"logo", QByteArray(kLogoSvg)) < 0) return;
  // Drawn in device pixels, so that the vector image is sharp at any scale.
  const qreal ratio = devicePixelRatioF();
  const QSize size = SVGIconImage1->size();
  // Example: the 100 x 89 label at ratio 1.5 is drawn as 150 x 134 pixels (89 x 1.5 = 133.5 rounds
  // up).
  QPixmap logo = QPixmap::fromImage(FLogo->Draw(0, QSize(qRound(size.width() * ratio), qRound(size.height() * ratio))));
  logo.setDevicePixelRatio(ratio);
  SVGIconImage1->setPixmap(logo);
}

void TFrmFolio::DpiChanged(int OldPPI, int NewPPI) {
  TQELPUrForm::DpiChanged(OldPPI, NewPPI);
  ShowLogo();
  // Every slot that shows an image gets it again for the new scale.
  for (size_t slot = 0; slot < FButtons.size() && slot < FBtnImgNames.size(); ++slot)
    if (!FBtnImgNames[slot].empty())
      FMenuBtnImageHandler->afterMonitorDpiChanged(this, FButtons[slot], ExtractFileName(FBtnImgNames[slot]), OldPPI,
                                                   NewPPI);
}

void TFrmFolio::resizeEvent(QResizeEvent* Event) {
  TQELPUrForm::resizeEvent(Event);
  LayoutColumns();
}

void TFrmFolio::paintEvent(QPaintEvent* Event) {
  TQELPUrForm::paintEvent(Event);
  // The first paint restarts the timer, so the suggestion window comes 250 ms after the window is
  // on screen.
  if (FFirstShow) {
    FFirstShow = false;
    Timer1->start();
  }
}

void TFrmFolio::TimerFired() {
  Timer1->stop();
  if (FSuggestionsShown || FMenuLoadFailed) return;  // once, however often the timer was started
  FSuggestionsShown = true;
  // showDialog shows the suggestion window only when it holds rows.
  TFrmSetupVorschlaege::showDialog(this);
}

void TFrmFolio::ChangeLevel() {
  ButEnde->setVisible(FViewStack.size() == 1);
  ButBack->setVisible(FViewStack.size() > 1);
  // The loaded menu's FParId is the level that ShowMenu filters by.
  cMenuMenuAndChecks::getInstance()->FParId = FViewStack.back().FParId;
  ShowMenu();
}

bool TFrmFolio::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Enter) {
    // The news of the entry under the mouse; errors are ignored.
    try {
      cMenuList* shown = ShownList();
      const QVariant tag = Watched->property("Tag");
      // The Tag must name an entry of the shown list; a widget without one, or with an index
      // outside the list, shows no news.
      if (shown != nullptr && tag.isValid() && tag.toInt() >= 0 && tag.toInt() < shown->Count())
        cSetupNews::showNews(this, shown->GetItem(tag.toInt())->NewsOfSprache(DialogLanguage()));
    } catch (...) {
    }
  }
  // The event always goes on to the base filter, so entering a button is never swallowed.
  return TQELPUrForm::eventFilter(Watched, Event);
}

void TFrmFolio::ButtonClick(QAbstractButton* Button) {
  LogDebug(u"BitBtn1");
  try {
    cMenuList* shown = ShownList();
    const int32_t index = Button->property("Tag").toInt();
    // A Tag outside the shown list raises, and the box below shows that text.
    if (shown == nullptr || index < 0 || index >= shown->Count()) throw std::runtime_error("Sender is not Buttons");
    MenuStart(shown->GetItem(index));
    // The news level goes down only after MenuStart returns without raising.
    cSetupNews::levelDown(this);
  } catch (const std::exception& e) {
    platform::MessageBox(HandleOf(this), Utf8ToUnicode(e.what()), u"Sender is not Buttons or error on DlgExecute",
                         platform::kMbOk | platform::kMbIconInformation);
  }
}

void TFrmFolio::InstallClick() {
  try {
    cMenuList* shown = ShownList();
    const int row = FListBox != nullptr ? FListBox->currentRow() : -1;
    if (shown == nullptr || row < 0 || row >= static_cast<int>(FLstId.size())) throw std::runtime_error("no row");
    // The current row maps through FLstId to the entry's index in the shown list.
    MenuStart(shown->GetItem(FLstId[row]));
  } catch (const std::exception&) {
    PlainBox(u"Fehler beim ListBox-Item separieren");
  }
}

void TFrmFolio::BackClick() {
  cSetupNews::levelUp(this);
  // The root level is never popped, so Zurück at the root only redraws it.
  if (FViewStack.size() > 1) FViewStack.pop_back();
  ChangeLevel();
}

void TFrmFolio::EscapePressed() {
  if (ButBack->isVisible())
    BackClick();
  else
    Close();
}

void TFrmFolio::ExpertClick() {
  // Turning the mode on asks for the password; a refused password unchecks the box and beeps, so
  // the menu stays out of expert mode.
  if (ChkExpertModus->isChecked() && !TFrmExpertPassword::showDialog(this)) {
    ChkExpertModus->setChecked(false);
    QApplication::beep();
  }
  // This switches the shown list (the full list in expert mode), so the whole view is rebuilt.
  cMenuMenuAndChecks::getInstance()->setExpertModus(ChkExpertModus->isChecked());
  ShowMenu();
}

void TFrmFolio::MenuStart(cMenuItem* Entry) {
  LogDebug(u"Start->MenuStart " + Entry->MenuText(1));
  // A jump chain that comes back to an entry being started stops here.
  if (FStarting.count(Entry) != 0) {
    PlainBox(u"Ungültiger Jump");
    return;
  }
  // The entry stays in FStarting while its start runs, including any jumps it leads to.
  FStarting.insert(Entry);
  // The entry is removed again when MenuStart leaves, even when a step raises, so a later start of
  // the same entry is allowed.
  struct Done {
    std::set<const cMenuItem*>& set;
    const cMenuItem* entry;
    ~Done() { set.erase(entry); }
  } done{FStarting, Entry};

  // The tariff year test gates every kind of entry; when it fails, nothing happens.
  if (FTarJahre->doTarifJahrTest(this, Entry->FKvTarJahr)) {
    cMenuList* shown = ShownList();
    const int32_t language = DialogLanguage();
    switch (shown->TypeOfProg(Entry)) {
      case miNone:
        PlainBox(u"Blinder Knoten !");
        break;
      case miParent:
        // The entry becomes a new level; its FId is the parent id shown from now on.
        FViewStack.push_back({Entry->FId, Entry->MenuText(language)});
        ChangeLevel();
        break;
      case miProgram:
        // The checks and the start use this window as the owner of their boxes.
        cMenuMenuAndChecks::getInstance()->executeProgram(HandleOf(this), Entry);
        break;
      case miHelp: {
        int32_t helpId = 0;
        int32_t command = 0;
        String helpFile;
        if (!Entry->HlpStartPara(language, u"MENUDATA\\", helpId, command, helpFile)) {
          PlainBox(u"Falscher Hilfename !");
          break;
        }
        // The help file is looked for in the MENUDATA folder of the program folder.
        const String file = ConcatPath(ConcatPath(cDataLoaderOptions::getInstance().FProgDir, u"MENUDATA"), helpFile);
        platform::ProcessId viewer = 0;
        // The viewer's process handle is released at once; the window does not wait for the
        // viewer.
        if (platform::ShellOpen(UnicodeToUtf8(file), "", "", &viewer)) platform::ReleaseProcess(viewer);
        break;
      }
      case miJump: {
        cMenuItem* target = shown->findJumpItem(Entry);
        if (target == nullptr)
          PlainBox(u"Ungültiger Jump");
        else
          MenuStart(target);
        break;
      }
      default:
        PlainBox(u"Unbekannter HelpKontenart !");
    }
  }
  LogDebug(u"Done->MenuStart " + Entry->MenuText(1));
}

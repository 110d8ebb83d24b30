/*
 * Implements the news window and the process-wide news state behind cSetupNews. The state is one
 * function-local static: a history indexed by level, where entry level+1 holds the file name shown
 * one level deeper, the level, the show flag and a reference to the window. The window registers
 * itself when it is built and unregisters on close and again on destruction; that registration is
 * what windowFlag reports. showNews reuses the registered window or creates one.
 */
#include "menu/ui/TFrmSetupNews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/base/StringList.h"
#include "core/config/QELInFGl.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "menu/translate/cMenuTranslater.h"
#include "platform/qt/guard.h"

using namespace platform::qt;

namespace {

struct NewsState {
  std::vector<String> history{cSetupNews::kFirstNews};
  int32_t level = 0;
  bool show = true;
  TComponentRef<TFrmSetupNews> window;
};

NewsState& State() {
  static NewsState state;
  return state;
}

constexpr int kNewsLeft = 5;
constexpr int kNewsTop = 5;

}  // namespace

TFrmSetupNews::TFrmSetupNews(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"TFrmSetupNews");
  SetCaption(u"Setup-News");
  SetBorderStyle(bsSizeable);
  SetBounds(0, 0, 419, 262);
  MemNews = new TMemo(this, this, u"MemNews");
  MemNews->setReadOnly(true);
  ButClose = new TButton(this, this, u"ButClose");
  ButClose->setText(QStringLiteral("Schliessen"));
  ChkDontShowNews = new TCheckBox(this, this, u"ChkDontShowNews");
  ChkDontShowNews->setText(QStringLiteral("News nicht anzeigen"));
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(ButClose);
  bottom->addWidget(ChkDontShowNews);
  bottom->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MemNews, 1);
  layout->addLayout(bottom);
  // Close leads to DoClose, which frees the window; a checked box turns the show flag off.
  GuardedConnect(ButClose, &QPushButton::clicked, this, [this](bool) { Close(); });
  GuardedConnect(ChkDontShowNews, &QCheckBox::toggled, this,
                 [](bool checked) { cSetupNews::setShowFlag(!checked); });
  cSetupNews::windowCreated(this);
  FQELTrans = TQELTranslate::GetInstance(this, cMenuTranslater::kIniName);
}

TFrmSetupNews::~TFrmSetupNews() { cSetupNews::windowGone(this); }

// A failed load returns before the memo is touched, so the previous news stay visible. Lines are
// joined with "\n", with none after the last.
bool TFrmSetupNews::LoadNews(const String& FileName) {
  TStringList lines;
  try {
    lines.LoadFromFile(FileName);
  } catch (const std::exception&) {
    return false;
  }
  String text;
  for (int32_t i = 0; i < lines.Count(); ++i) text += (i > 0 ? u"\n" : u"") + lines.Strings(i);
  MemNews->setPlainText(QString::fromStdU16String(text));
  return true;
}

// After the first windowGone the reference no longer matches this window, so the second call from
// the destructor changes nothing.
void TFrmSetupNews::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  cSetupNews::windowGone(this);
  Action = caFree;
}

void cSetupNews::initialize() {
  NewsState& state = State();
  state.history = {kFirstNews};
  state.level = 0;
  state.show = true;
}

TFrmSetupNews* cSetupNews::createWindow(TForm* MainWindow) { return CreateForm<TFrmSetupNews>(MainWindow); }

void cSetupNews::windowCreated(TFrmSetupNews* Window) { State().window = Window; }

// The reference is cleared only when it still holds this window, so a late destruction of an older
// window cannot clear a newer one.
void cSetupNews::windowGone(TFrmSetupNews* Window) {
  if (State().window.Get() == Window) State().window = TComponentRef<TFrmSetupNews>();
}

void cSetupNews::setShowFlag(bool Show) { State().show = Show; }

int32_t cSetupNews::level() { return State().level; }
const std::vector<String>& cSetupNews::history() { return State().history; }
bool cSetupNews::showFlag() { return State().show; }
bool cSetupNews::windowFlag() { return State().window.Get() != nullptr; }
TFrmSetupNews* cSetupNews::window() { return State().window.Get(); }

// Only levelDown catches exceptions from showNews; levelUp lets them pass.
void cSetupNews::levelDown(TForm* MainWindow) {
  ++State().level;
  try {
    showNews(MainWindow, String());
  } catch (const std::exception&) {
    // News are a help only.
  }
}

// The level stops at 0; levelUp at level 0 shows the news of level 0 again, which the history
// check below usually suppresses.
void cSetupNews::levelUp(TForm* MainWindow) {
  if (State().level > 0) --State().level;
  showNews(MainWindow, String());
}

// Trace at the start: history {"QELNEWS.TXT"}, level 0, empty name. The name becomes "QELNEWS.TXT"
// and the file "NEWS" joined with it. There is no entry at level 1, so when the file exists the
// history grows to 2, entry 1 becomes "QELNEWS.TXT", and the window loads the file. A repeated
// call at level 0 finds entry 1 equal and returns.
void cSetupNews::showNews(TForm* MainWindow, const String& Name) {
  NewsState& state = State();
  if (!state.show && !windowFlag()) return;
  const size_t level = static_cast<size_t>(state.level);
  String name = TrimBlanksRight(Name);
  if (name.empty() && level < state.history.size()) name = TrimBlanksRight(state.history[level]);
  if (name.empty()) return;
  const String file = ConcatPath(kNewsFolder, name);
  const String fileName = ExtractFileName(file);
  const String shown = level + 1 < state.history.size() ? state.history[level + 1] : String();
  if (!ConfigFileExists(file) || fileName == shown) return;
  // The history only grows here; entries deeper than level+1 stay as they were.
  if (state.history.size() < level + 2) state.history.resize(level + 2);
  state.history[level + 1] = fileName;

  TFrmSetupNews* window = state.window.Get();
  const bool created = window == nullptr;
  if (created) window = createWindow(MainWindow);
  window->LoadNews(file);
  // A window that is already visible keeps its place and size; a new or hidden one is moved to 5,5
  // at its current size.
  if (created || !window->isVisible()) {
    window->SetBounds(kNewsLeft, kNewsTop, window->Width(), window->Height());
    window->show();
  }
}

#include "forms/TQELFormatSetting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cmath>
#include <memory>
#include <optional>

#include "core/base/FormatFloat.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/system/DateHelpers.h"

namespace {

// Drops the records when the application reports a change of the system's
// settings; the event goes on to its other receivers.
class SettingsWatcher : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == QCoreApplication::instance() && Event->type() == QEvent::LocaleChange)
      TQELFormatSetting::SettingsChanged();
    return false;
  }
};

struct FormatSettingState {
  std::optional<TFormatSettings> records[2];
  QPointer<SettingsWatcher> watcher;

  FormatSettingState() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      watcher = new SettingsWatcher;
      watcher->moveToThread(app->thread());
      app->installEventFilter(watcher);
    }
  }
  ~FormatSettingState() {
    // The watcher has no parent: the application, gone first at the
    // program's end, does not take it along, so it goes here in any case
    // (the guard knows when someone deleted it before).
    delete watcher.data();
  }
};

std::unique_ptr<FormatSettingState>& State() {
  static std::unique_ptr<FormatSettingState> state;
  return state;
}

FormatSettingState& Instance() {
  auto& state = State();
  if (state == nullptr) state = std::make_unique<FormatSettingState>();
  return *state;
}

// The text read as a number with the separator (a period in a text whose
// separator is another character makes it no number).
bool TryFloatWithSeparator(StringView text, char16_t separator, double& value) {
  String t(text);
  if (separator != u'.') {
    if (t.find(u'.') != String::npos) return false;
    for (char16_t& c : t) {
      if (c == separator) c = u'.';
    }
  }
  return TryStrToFloat(t, value) && std::isfinite(value);
}

}  // namespace

const TFormatSettings& TQELFormatSetting::getFormatSettings(TQELFormatSettings Kind) {
  auto& record = Instance().records[Kind == afsDezSepAsDot ? 1 : 0];
  if (!record) {
    record = FormatSettings();
    if (Kind == afsDezSepAsDot) record->DecimalSeparator = u'.';
  }
  return *record;
}

char16_t TQELFormatSetting::getDezimalSeparator(TQELFormatSettings Kind) {
  return getFormatSettings(Kind).DecimalSeparator;
}

double TQELFormatSetting::strToFloatExt(StringView Text, TQELFormatSettings Kind) {
  const String text = TrimBlanksRight(Text);
  if (text.empty()) return 0;
  double value = 0;
  if (TryFloatWithSeparator(text, u'.', value)) return value;
  if (TryFloatWithSeparator(text, getDezimalSeparator(Kind), value)) return value;
  return 0;
}

String TQELFormatSetting::formatFloat(TQELFormatSettings Kind, StringView Format, double Value) {
  return FormatFloat(Format, Value, getFormatSettings(Kind));
}

TDateTime TQELFormatSetting::StrToDateExt(StringView Text, TQELFormatSettings) {
  TDateTime value = 0;
  if (!Text.empty() && TryStrToDate(Text, value)) return value;
  return std::floor(Now());
}

String TQELFormatSetting::replaceDotWithDezSep(StringView Text, TQELFormatSettings Kind) {
  const char16_t separator = getDezimalSeparator(Kind);
  String text(Text);
  for (char16_t& c : text) {
    if (separator == u'.') {
      if (c == u',') c = u'.';
    } else if (c == u'.') {
      c = separator;
    }
  }
  return text;
}

String TQELFormatSetting::replaceDezSepWithDot(StringView Text, TQELFormatSettings Kind) {
  const char16_t separator = getDezimalSeparator(Kind);
  String text(Text);
  if (separator == u'.') return text;
  for (char16_t& c : text) {
    if (c == separator) c = u'.';
  }
  return text;
}

void TQELFormatSetting::SettingsChanged() {
  auto& state = State();
  if (state == nullptr) return;
  for (auto& record : state->records) record.reset();
}

void TQELFormatSetting::releaseInstance() { State().reset(); }

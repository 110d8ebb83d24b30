/*
 * Collects the captions of a window's controls that carry an accelerator, then turns them into a
 * report of clashes and free letters. checkForShortChars walks the widget tree, and each caption
 * passes through useLabelWithShortChar into FLabels and FAllLabels. CheckDubletten then reads
 * FLabels, takes the clashing captions out of FAllLabels, fills FDublicates and FAlternatives, and
 * overwrites FLabels with the report lines.
 */
#include "forms/cTransShortCharChecker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

#include "core/text/case_map.h"

namespace {

constexpr size_t kWindowTextLimit = 255;  // a window text read into 256 characters

bool Contains(const String& text, char16_t c) { return text.find(c) != String::npos; }

void AddOnce(std::vector<String>& list, const String& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

void EraseAll(std::vector<String>& list, const String& text) {
  list.erase(std::remove(list.begin(), list.end(), text), list.end());
}

String Quoted(const String& text) { return u"\"" + text + u"\""; }

// The characters sorted by code, without the blank and the "&" that every
// list of used characters starts with.
String SortedWithoutMarks(String chars) {
  chars.erase(std::remove_if(chars.begin(), chars.end(), [](char16_t c) { return c == u' ' || c == u'&'; }),
              chars.end());
  std::sort(chars.begin(), chars.end());
  return chars;
}

// The text a control shows as its window text.
String WindowTextOf(const QWidget* w) {
  QString text;
  // Only buttons, group boxes, line edits, combo boxes and top-level windows give a text; any
  // other widget gives an empty one, which has no accelerator and so is not taken.
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    text = b->text();
  } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    text = g->title();
  } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    text = e->text();
  } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
    text = c->currentText();
  } else if (w->isWindow()) {
    text = w->windowTitle();
  }
  return text.left(static_cast<int>(kWindowTextLimit)).toStdU16String();
}

}  // namespace

std::optional<char16_t> cTransShortCharChecker::ShortCharOf(const String& Caption) {
  const size_t amp = Caption.find(u'&');
  // With "&&" the second "&" counts as the accelerator, so "A&&B" gives '&'.
  if (amp == String::npos || amp + 1 >= Caption.size()) return std::nullopt;
  return UpCaseChar(Caption[amp + 1]);
}

bool cTransShortCharChecker::useLabelWithShortChar(const String& Caption) {
  if (!ShortCharOf(Caption)) return false;
  // A caption taken twice stays twice, so CheckDubletten later pairs it with itself.
  FLabels.push_back(Caption);
  FAllLabels.push_back(Caption);
  return true;
}

void cTransShortCharChecker::checkForShortChars(QWidget* Window) {
  if (Window == nullptr || !Window->isVisible()) return;
  CollectChildren(Window);
}

void cTransShortCharChecker::CollectChildren(QWidget* Parent) {
  for (QObject* object : Parent->children()) {
    QWidget* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow()) continue;
    if (auto* label = qobject_cast<QLabel*>(child)) {
      // A label is no window of its own: its caption counts as it is.
      useLabelWithShortChar(label->text().toStdU16String());
      continue;
    }
    // A hidden control is skipped with its whole subtree, unlike a label, which counts even when
    // hidden.
    if (!child->isVisible()) continue;
    useLabelWithShortChar(WindowTextOf(child));
    CollectChildren(child);
  }
}

void cTransShortCharChecker::CheckDubletten() {
  std::vector<String> report;
  // Starting with "&" and the blank keeps both out of every proposal, since proposed begins as a
  // copy of used.
  String used = u"& ";
  for (const String& caption : FLabels) {
    const char16_t c = *ShortCharOf(caption);
    if (!Contains(used, c)) used += c;
  }
  String proposed = used;

  // Each clashing pair is met twice, as (a,b) and (b,a), which gives two lines. For example, with
  // "&Datei" and "&Drucken", used is "& D": the first line proposes 'a' because '&' and 'D' are
  // taken, and it adds 'A'; the second line proposes 'r'.
  for (size_t a = 0; a < FLabels.size(); ++a) {
    const String& first = FLabels[a];
    const char16_t key = *ShortCharOf(first);
    for (size_t b = 0; b < FLabels.size(); ++b) {
      if (b == a || *ShortCharOf(FLabels[b]) != key) continue;
      const String& second = FLabels[b];
      EraseAll(FAllLabels, first);
      EraseAll(FAllLabels, second);
      String line = Quoted(first) + u" <-> " + Quoted(second);
      for (char16_t c : first) {
        const char16_t upper = UpCaseChar(c);
        if (!Contains(proposed, upper)) {
          line += u" Vorschlag: ";
          // The line shows the character as written, while proposed keeps it upper-cased so that
          // later captions skip it.
          line += c;
          proposed += upper;
          break;
        }
      }
      AddOnce(report, line);
      AddOnce(FDublicates, first);
      AddOnce(FDublicates, second);
    }
  }

  report.push_back(u"");
  report.push_back(u"Alternativen");
  // Only captions in no pair are left here. standard lists every letter not used as a real
  // accelerator; test takes the first letter still free after all proposals and reserves it, so
  // later captions get other letters.
  for (const String& caption : FAllLabels) {
    String standard;
    String test;
    for (char16_t c : caption) {
      const char16_t upper = UpCaseChar(c);
      if (!Contains(used, upper) && !Contains(standard, upper)) standard += upper;
    }
    for (char16_t c : caption) {
      const char16_t upper = UpCaseChar(c);
      if (!Contains(proposed, upper)) {
        test += upper;
        proposed += upper;
        break;
      }
    }
    if (!standard.empty() || !test.empty()) {
      FAlternatives.push_back(caption);
      report.push_back(Quoted(caption) + u" Standard: " + standard + u" Test: " + test);
    }
  }

  report.push_back(u"");
  report.push_back(u"Verwendete Zeichen: " + SortedWithoutMarks(used));
  report.push_back(u"Verwendet nach Vorschlag: " + SortedWithoutMarks(proposed));
  // From here on FLabels holds report lines rather than captions, and these are what
  // getDublettenResultInfo prints.
  FLabels = std::move(report);
}

String cTransShortCharChecker::getDublettenResultInfo() const {
  if (FLabels.empty()) return u"Keine doppelten ShortChars!";
  String text;
  for (const String& line : FLabels) text += line + u"\r\n";
  return text;
}

void cTransShortCharChecker::eraseLabel(const String& Caption) {
  auto it = std::find(FLabels.begin(), FLabels.end(), Caption);
  if (it != FLabels.end()) FLabels.erase(it);
  it = std::find(FAllLabels.begin(), FAllLabels.end(), Caption);
  if (it != FAllLabels.end()) FAllLabels.erase(it);
}

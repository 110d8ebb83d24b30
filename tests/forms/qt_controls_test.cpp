// The controls of the Qt layer as components: owner and widget trees,
// buttons that end their form with a result, the default and cancel keys,
// radio groups and header controls.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/qt/controls.h"
#include "platform/qt/form.h"

using namespace platform::qt;

namespace {

class TwoButtons : public TForm {
 public:
  TwoButtons() {
    SetBounds(0, 0, 200, 80);
    ok = new TButton(this, this, u"ButOk");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    cancel = new TButton(this, this, u"ButCancel");
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    edit = new TEdit(this, this, u"EdText");
  }
  TButton* ok;
  TButton* cancel;
  TEdit* edit;
};

TEST(QtControls, ControlsAreOwnedComponentsAndChildWidgets) {
  TwoButtons form;
  EXPECT_EQ(form.FindComponent(u"ButOk"), form.ok);
  EXPECT_EQ(form.ok->parentWidget(), &form);
  EXPECT_EQ(form.ComponentCount(), 3);
  delete form.cancel;  // freed through the widget: it leaves the owner
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.FindComponent(u"ButCancel"), nullptr);
}

TEST(QtControls, ButtonsAndTheirKeysEndTheFormWithTheirResult) {
  struct Case {
    int key;  // 0: click the OK button
    int expected;
  };
  const Case cases[] = {{0, mrOk}, {Qt::Key_Return, mrOk}, {Qt::Key_Enter, mrOk}, {Qt::Key_Escape, mrCancel}};
  for (const Case& c : cases) {
    TwoButtons form;
    QTimer::singleShot(0, [&] {
      if (c.key == 0) {
        form.ok->click();
        return;
      }
      QApplication::setActiveWindow(&form);
      form.edit->setFocus();
      QTest::keyClick(form.edit, static_cast<Qt::Key>(c.key));
    });
    EXPECT_EQ(form.ShowModal(), c.expected) << c.key;
  }
  // A button without a result leaves the form open.
  TwoButtons form;
  TButton plain(&form, &form, u"ButPlain");
  plain.click();
  EXPECT_EQ(form.ModalResult(), mrNone);
}

TEST(QtControls, ARadioGroupMakesItsButtonsFromTheItems) {
  TForm form;
  auto* group = new TRadioGroup(&form, &form, u"RadKind");
  group->SetItems({u"Deutsch", u"Französisch"});
  EXPECT_EQ(group->ItemCount(), 2);
  EXPECT_EQ(group->ItemIndex(), -1);
  group->SetItemIndex(1);
  EXPECT_EQ(group->ItemIndex(), 1);
  group->SetItem(0, u"Italienisch");
  EXPECT_EQ(group->Items(), (std::vector<std::u16string>{u"Italienisch", u"Französisch"}));
  group->SetItemIndex(-1);
  EXPECT_EQ(group->ItemIndex(), -1);
  group->SetItems({u"Eins"});
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_EQ(group->ComponentCount(), 0);  // its buttons are no components
}

TEST(QtControls, AHeaderControlHoldsSectionTexts) {
  TForm form;
  auto* header = new THeaderControl(&form, &form, u"HdrCols");
  header->AddSection(u"Name", 120);
  header->AddSection(u"Wert");
  EXPECT_EQ(header->SectionCount(), 2);
  EXPECT_EQ(header->count(), 2);
  EXPECT_EQ(header->sectionSize(0), 120);
  header->SetSectionText(1, u"Größe");
  EXPECT_EQ(header->SectionText(1), u"Größe");
}

}  // namespace

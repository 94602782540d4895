// The program's boxes: texts joined with carriage returns show their line
// breaks, and the labels of the window as well.

#include "ui/window_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "core/settings.h"
#include "ui/form_utils.h"
#include "ui/ui_test_support.h"

namespace klv::test {
namespace {

// Shows a box through Show, reads what it shows and closes it with Button.
struct TSeenBox {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

TSeenBox SeeBox(const std::function<void()>& Show, QMessageBox::StandardButton Button) {
    TSeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.text = box->text();
        seen.format = box->textFormat();
        if (QAbstractButton* b = box->button(Button)) b->click();
    });
    poll.start();
    Show();
    return seen;
}

TEST(WindowDialogs, BoxesShowCarriageReturnsAsLineBreaks) {
    App();
    QWidget parent;
    const TWindowDialogs d = QtWindowDialogs(&parent);
    const QString text = QStringLiteral("The file contains both FeO and FeO*.\rWould you like to read FeO*?\r\n<b>1</b>");
    const QString shown = QStringLiteral("The file contains both FeO and FeO*.\nWould you like to read FeO*?\n<b>1</b>");

    TSeenBox seen = SeeBox([&] { d.Information(text); }, QMessageBox::Ok);
    EXPECT_EQ(seen.text, shown);
    EXPECT_EQ(seen.format, Qt::PlainText);  // a text of the program is never markup

    bool yes = true;
    seen = SeeBox([&] { yes = d.YesNo(text); }, QMessageBox::No);
    EXPECT_EQ(seen.text, shown);
    EXPECT_FALSE(yes);

    bool abort = false;
    seen = SeeBox([&] { abort = d.AbortOrIgnore(QStringLiteral("a\r\rb")); }, QMessageBox::Abort);
    EXPECT_EQ(seen.text, "a\n\nb");
    EXPECT_TRUE(abort);
}

TEST(WindowDialogs, LineBreaksOfTheLibrarysTexts) {
    EXPECT_EQ(WithLineBreaks("one line"), "one line");
    EXPECT_EQ(WithLineBreaks("a\rb\r\nc\nd\r"), "a\nb\nc\nd\n");
    EXPECT_EQ(WithLineBreaks(" does not contain any valid analyses.\r\r   Nothing was loadaed."),
              " does not contain any valid analyses.\n\n   Nothing was loadaed.");
}

}  // namespace
}  // namespace klv::test

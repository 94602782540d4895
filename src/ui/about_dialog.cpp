/*
 * Builds the about box entirely in its constructor: the labels are laid out first, then
 * FinishCreate runs, and afterwards the title, the version line and the links are filled in. The
 * maker's name and the addresses come from macros that the build may set beforehand. No label
 * pointer is kept, since none is needed once the links are connected.
 */
#include "ui/about_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/declarations.h"
#include "ui/form_utils.h"

#ifndef KELVATUN_HOMEPAGE
// A fallback for builds that define no value of their own, like the three below; a build's value
// must include its quotes, because it is used as label text.
#define KELVATUN_HOMEPAGE "https://kelvatun.example.org"
#endif
#ifndef KELVATUN_ENQUIRY_MAIL
#define KELVATUN_ENQUIRY_MAIL "enquiries@kelvatun.example.org"
#endif
#ifndef KELVATUN_SUPPORT_MAIL
#define KELVATUN_SUPPORT_MAIL "support@kelvatun.example.org"
#endif
#ifndef KELVATUN_MAKER
#define KELVATUN_MAKER "The Kelvatun developers"
#endif

namespace klv {

namespace {

TFormLogTexts AboutLog() {
    TFormLogTexts t = StandardLogTexts("frm_about");
    t.Deactivate = "frm_about DeActivate";
    t.Show = "frm_about Show";
    return t;
}

}  // namespace

Tfrm_about::Tfrm_about(QWidget* Parent) : TSettingsDialog(Parent, "frm_about", QText(Version_Text), AboutLog(), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    v->setSpacing(6);
    v->setContentsMargins(20, 16, 20, 16);
    QLabel* version = NewLabel("Kelvatun_version", "set at run time", this, true);
    v->addWidget(version);
    v->addWidget(NewLabel("Lbl_Maker", KELVATUN_MAKER));
    v->addSpacing(8);
    auto* home = new QHBoxLayout;
    home->addWidget(NewLabel("Lbl_HomePage", "Kelvatun Homepage: "));
    QLabel* website = NewLabel("Lbl_Website", KELVATUN_HOMEPAGE);
    home->addWidget(website);
    home->addStretch(1);
    v->addLayout(home);
    v->addSpacing(8);
    v->addWidget(NewLabel("Lbl_Register1", "Register for updates and new version alerts,"));
    v->addWidget(NewLabel("Lbl_Register2", "submit your comments and suggestions:"));
    QLabel* enquiry = NewLabel("Lbl_Enquiry", KELVATUN_ENQUIRY_MAIL);
    v->addWidget(enquiry);
    v->addSpacing(8);
    auto* help = new QHBoxLayout;
    help->addWidget(NewLabel("Lbl_NeedHelp", "Need help?"));
    QLabel* support = NewLabel("Lbl_Support", KELVATUN_SUPPORT_MAIL);
    help->addWidget(support);
    help->addStretch(1);
    v->addLayout(help);
    // The dialog follows its layout's size hint and cannot be resized by hand, so it adapts when
    // the version text replaces the placeholder.
    v->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();

    setWindowTitle(QText(Version_Text));
    version->setText(QText(Version_Text) + "; " + QText(Release_Date_Text));
    // Link targets are read back from the labels, so a changed macro alters the shown text and the
    // link together.
    CreateUrlLabelHandler(website, StripHotkey(website->text()));
    for (QLabel* mail : {enquiry, support}) CreateUrlLabelHandler(mail, "mailto:" + StripHotkey(mail->text()));
}

}  // namespace klv

#pragma once
// The about box: the version, the release month, the maker and three links
// (home page, enquiries, support). The addresses and the maker's name are
// settings of the build (KELVATUN_HOMEPAGE, KELVATUN_ENQUIRY_MAIL,
// KELVATUN_SUPPORT_MAIL, KELVATUN_MAKER).

#include "ui/dialog_base.h"

namespace klv {

class Tfrm_about : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_about(QWidget* Parent);
};

}  // namespace klv

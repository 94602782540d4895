#pragma once
// The magnetite-melt models (phase 8): the Ariskin & Barmina 1999 magnetite
// (the default; its form is in ilmenite.h) and the Nathan & VanKirk 1978
// titanomagnetite (nathan_vankirk.h).

#include <string_view>

#include "models/minerals/ilmenite.h"

namespace klv {

// The magnetite of Ariskin & Barmina (1999). Its residual keeps the lg fO2 of
// the trial temperature to itself and leaves Current_LgfO2 alone.
class TModelMagnetite_Ariskin_Barmina1999 : public TAriskinBarminaOxideModel {
public:
    static constexpr std::string_view Name = "Ariskin & Barmina 1999";
    static constexpr std::string_view ShortName = "Arisk99 ";
    TModelMagnetite_Ariskin_Barmina1999();
};

class TModelMagnetite : public TSetOfModels {
public:
    TModelMagnetite();
};

}  // namespace klv

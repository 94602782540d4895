/*
 * Registers two magnetite-melt members in one set: the first inherits the bisection solve and gets
 * its bracket, 1000 to 1800 K, and its tolerance of 0.0001 here; the second computes its liquidus
 * in closed form and needs no bracket.
 */
#include "models/minerals/magnetite.h"

#include <string>

#include "models/minerals/nathan_vankirk.h"

namespace klv {

TModelMagnetite_Ariskin_Barmina1999::TModelMagnetite_Ariskin_Barmina1999()
    : TAriskinBarminaOxideModel(phMagnetite, AriskinBarmina_Magnetite, false) {
    SetUpMineralModel(*this, Name, ShortName, 0.0001);
    inUseDefault = true;
    Tlow = 1000;
    Thigh = 1800;
    Phases[phMagnetite] = true;
    for (int i : {oFe2O3, oFeO}) Majors_Set[FullElementOfOxide(i)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

TModelMagnetite::TModelMagnetite()
    : TSetOfModels(std::string(Phase_Names[phMagnetite]), std::string(Phase_ShortNames[phMagnetite])) {
    emplace<TModelMagnetite_Ariskin_Barmina1999>();
    emplace<TModelMagnetite_Nathan1978>();
}

}  // namespace klv

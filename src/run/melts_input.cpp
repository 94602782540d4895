/*
 * Turns the sample's melt and the MELTS settings into the lines of a MELTS XML input file.
 * MELTSInputLines first refuses unsupported constraints, then has PrepareMELTSStartComposition
 * clean, normalise and convert a copy of the melt, and finally writes the elements in a fixed
 * order. Both functions derive the same pMELTS and CO2 conditions from the version, so an oxide
 * that is zeroed in the preparation is also left out of the text. The sample itself is not
 * changed; the lines are returned and the caller stores them.
 */
#include "run/melts_input.h"

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"

namespace klv {

namespace {

// Positions of Co and Ni in the 1-based trace arrays. They must follow the order of the trace
// list, or other elements would be kept and written as CoO and NiO.
constexpr int Co_trace = 6;
constexpr int Ni_trace = 7;

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double& Tr(TAnalysis& a, int t) { return a.Trace_elements[t].value; }

// wt% of the oxide of one trace given in ppm of the element.
double OxideWt(double ppm, int t) {
    // Dividing by 10000 turns ppm into wt%, and the weight ratio adds the oxygen. For 1000 ppm Ni
    // with one oxygen per Ni: 0.1 * (58.69 + 16.00) / 58.69 = 0.127 wt% NiO.
    const double m = Trace_AtWt[t];
    return ppm / 10000.0 * (m + Volatile_AtWt[vO] * Trace_Oxygen[t]) / m;
}

// The text is inserted as it is, so free text such as a sample or phase name has to go through
// XmlEscaped before it gets here.
std::string Element(std::string_view indent, std::string_view tag, std::string_view text) {
    std::string line(indent);
    line += '<';
    line += tag;
    line += '>';
    line += text;
    line += "</";
    line += tag;
    line += '>';
    return line;
}

std::string Number(std::string_view indent, std::string_view tag, double x) {
    return Element(indent, tag, FloatToStr(x));
}

}  // namespace

std::string XmlEscaped(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    // Each input character is looked at once and the output is not scanned again, so the ampersand
    // that begins an entity is not escaped a second time. Other bytes, including those of UTF-8
    // letters, pass through unchanged.
    for (char c : Text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

TMELTSStartComposition PrepareMELTSStartComposition(const TAssemblage& Sample, TMELTSversion Version,
                                                    TMoleConversions& Conversions) {
    const bool pMELTS = Version == TMELTSversion::pMELTS_5_6_1;
    const bool withCO2 = Version == TMELTSversion::rhyolite_MELTS_1_1_0 || Version == TMELTSversion::rhyolite_MELTS_1_2_0;
    TMELTSStartComposition r;
    TAnalysis& a = r.Melt;
    a = GetPhaseAnalysis(Sample, Phase_Names[phMelt]);
    // The melt takes the name of the sample in place of the name of its phase analysis.
    a.Name = Sample.Name;
    // Clearing comes before the normalisation: a negative oxide, or one the version does not take,
    // would otherwise have its share in the 100% total and distort the oxides that are written.
    for (int i = 1; i <= ElementsNo; ++i)
        if (a.Val[i] < 0) a.Val[i] = 0;
    if (pMELTS) a.Val[oMnO] = 0;
    // H is kept for each version, and C just for the versions that take CO2. The rest, the free
    // oxygen entry among them, starts from zero.
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vH && (v != vCplus || !withCO2)) Vol(a, v) = 0;
    for (int t = 1; t <= TracesNo; ++t)
        if (pMELTS || (t != Co_trace && t != Ni_trace)) Tr(a, t) = 0;
    // Negative volatiles or traces would lower the total as well.
    if (Vol(a, vH) < 0) Vol(a, vH) = 0;
    if (Vol(a, vCplus) < 0) Vol(a, vCplus) = 0;
    if (Tr(a, Co_trace) < 0) Tr(a, Co_trace) = 0;
    if (Tr(a, Ni_trace) < 0) Tr(a, Ni_trace) = 0;

    // The order matters: the total is brought to 100 in element form, the result is then changed
    // to atomic amounts, and the components are built from those. The oxide weights below must be
    // read after the last step.
    Conversions.Convert_to_Elements(a);
    Conversions.sum100(a, "N/A", 0, Sum100_None);
    Conversions.wt_atom(a);
    Conversions.Convert_to_Components(a, Phase_Names[phMelt], 0.0);

    // Taken after the normalisation, so that NiO and CoO are on the same 100% basis as the major
    // oxides. For pMELTS both traces were zeroed above and the results are 0.
    r.NiO = OxideWt(Tr(a, Ni_trace), Ni_trace);
    r.CoO = OxideWt(Tr(a, Co_trace), Co_trace);
    r.CO2 = Vol(a, vCplus) / 10000.0;
    // Oxide weight less element weight is the oxygen held by NiO and CoO. For 1000 ppm Ni this is
    // 0.127 - 0.1 = 0.027 wt%, which is not a surplus and so is taken off the unassigned oxygen.
    const double boundO = (r.NiO - Tr(a, Ni_trace) / 10000.0) + (r.CoO - Tr(a, Co_trace) / 10000.0);
    r.UnbalancedO = Vol(a, vO) - boundO;
    return r;
}

std::vector<std::string> MELTSInputLines(const TAssemblage& Sample, const TMELTS_Param& Param,
                                         TMoleConversions& Conversions) {
    // Checked before the melt is prepared, since the constraints block below can express setTP and
    // nothing else.
    if (Param.MELTSparameterSet != TMELTSparameterSets::setTP)
        RaiseFatalError(std::string(MELTSTemperaturePressureOnly_Text));
    const TMELTSversion version = Param.MELTS_Version;
    const bool pMELTS = version == TMELTSversion::pMELTS_5_6_1;
    const bool withCO2 = version == TMELTSversion::rhyolite_MELTS_1_1_0 || version == TMELTSversion::rhyolite_MELTS_1_2_0;
    const TMELTSStartComposition start = PrepareMELTSStartComposition(Sample, version, Conversions);
    const TAnalysis& m = start.Melt;

    // Indexed by the numeric value of TMELTSversion, without a range check. The words must stay in
    // the order of the enumerators, and a new version needs its word here.
    static constexpr std::string_view VersionWords[] = {"pMELTS_v5.6.1", "MELTS_v1.0.x", "MELTS_v1.1.x",
                                                        "MELTS_v1.2.x"};
    // Likewise indexed by the value of fo2Path, so the order has to match that enumeration.
    static constexpr std::string_view PathWords[] = {"none", "fmq", "coh", "nno", "iw", "hm"};

    std::vector<std::string> L;
    L.reserve(96);
    L.emplace_back("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    L.emplace_back("<MELTSinput>");
    L.emplace_back("  <initialize>");
    L.push_back(Element("    ", "modelSelection", VersionWords[static_cast<int>(version)]));
    const std::string_view in = "    ";
    L.push_back(Number(in, "SiO2", m.Val[oSiO2]));
    L.push_back(Number(in, "TiO2", m.Val[oTiO2]));
    L.push_back(Number(in, "Al2O3", m.Val[oAl2O3]));
    L.push_back(Number(in, "Fe2O3", m.Val[oFe2O3]));
    L.push_back(Number(in, "Cr2O3", m.Val[oCr2O3]));
    L.push_back(Number(in, "FeO", m.Val[oFeO]));
    // For pMELTS the MnO, NiO and CoO elements are left out altogether, not written as zero.
    if (!pMELTS) L.push_back(Number(in, "MnO", m.Val[oMnO]));
    L.push_back(Number(in, "MgO", m.Val[oMgO]));
    if (!pMELTS) {
        L.push_back(Number(in, "NiO", start.NiO));
        L.push_back(Number(in, "CoO", start.CoO));
    }
    L.push_back(Number(in, "CaO", m.Val[oCaO]));
    L.push_back(Number(in, "Na2O", m.Val[oNa2O]));
    L.push_back(Number(in, "K2O", m.Val[oK2O]));
    L.push_back(Number(in, "P2O5", m.Val[oP2O5]));
    L.push_back(Number(in, "H2O", m.Volatiles[vH].value));
    // Written just for the versions whose preparation kept the carbon; for the others start.CO2
    // comes from a zeroed value.
    if (withCO2) L.push_back(Number(in, "CO2", start.CO2));
    L.emplace_back("  </initialize>");
    L.push_back(Element("  ", "calculationMode", EnumName(Param.MELTScalcMode)));
    L.push_back(Element("  ", "title", XmlEscaped(Sample.Name)));
    L.emplace_back("  <constraints>");
    {
        const TMELTSsetTP& tp = Param.MELTSsetTP;
        const std::string_view i6 = "      ";
        L.emplace_back("    <setTP>");
        L.push_back(Number(i6, "initialT", tp.initialT));
        L.push_back(Number(i6, "finalT", tp.finalT));
        L.push_back(Number(i6, "incT", tp.incT));
        L.push_back(Number(i6, "initialP", tp.initialP));
        L.push_back(Number(i6, "finalP", tp.finalP));
        L.push_back(Number(i6, "incP", tp.incP));
        L.push_back(Element(i6, "fo2Path", PathWords[static_cast<int>(tp.fo2Path)]));
        L.push_back(Number(i6, "fo2Offset", tp.fo2Offset));
        L.emplace_back("    </setTP>");
    }
    L.emplace_back("  </constraints>");
    // Melilite is always suppressed; each phase is named once, so it is added
    // after the list only when the list has not named it already.
    bool meliliteNamed = false;
    // The mineral list is 1-based. The melilite test compares the exact lower-case name, so a
    // differently spelled entry would not stop the fixed line below from being added.
    for (int i = 1; i <= MELTSmineralsNo; ++i)
        if (Param.MELTSmineralsExcluded[i]) {
            L.push_back(Element("  ", "suppressPhase", XmlEscaped(Param.MELTSminerals[i])));
            if (Param.MELTSminerals[i] == "melilite") meliliteNamed = true;
        }
    if (!meliliteNamed) L.emplace_back("  <suppressPhase>melilite</suppressPhase>");
    L.push_back(Element("  ", "fractionationMode", EnumName(Param.MELTSfracMode)));
    L.emplace_back("  <multLiquids>false</multLiquids>");
    L.emplace_back("</MELTSinput>");
    return L;
}

}  // namespace klv

#!/usr/bin/env python3
"""Writes parameter files of the older versions (400 .. 425), laid out by hand
from the file format and its version table, for the reader's tests.

Model short names follow the test model sets of tests/files/parameter_file_support.h.
Run from this folder: python3 make_old_versions.py
"""

VERSIONS = [  # VersionNo, version_int, El, Min, Tr, Vol, ClD, Nrm, TrM, Ox, Buf, Sat, MineralModels_1..17
    (1, 400, 12, 8, 37, 1, 0, 0, 3, 4, 8, 0, [15, 9, 8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    (2, 401, 12, 8, 43, 4, 0, 0, 3, 4, 8, 0, [15, 9, 8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    (3, 402, 12, 8, 43, 4, 0, 0, 3, 4, 8, 0, [15, 9, 8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    (4, 403, 12, 8, 43, 5, 0, 0, 3, 7, 8, 0, [15, 9, 8, 4, 4, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    (5, 404, 12, 10, 43, 5, 0, 0, 3, 6, 8, 4, [15, 9, 8, 4, 4, 2, 2, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0]),
    (6, 405, 12, 10, 43, 5, 0, 0, 3, 9, 8, 7, [16, 10, 9, 5, 5, 2, 2, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0]),
    (7, 406, 12, 10, 43, 5, 0, 0, 5, 9, 8, 8, [16, 10, 9, 5, 5, 2, 2, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0]),
    (8, 410, 12, 15, 43, 5, 0, 0, 6, 9, 8, 9, [17, 11, 10, 6, 5, 2, 2, 2, 3, 3, 1, 2, 1, 1, 1, 0, 0]),
    (9, 411, 12, 15, 43, 5, 0, 0, 6, 10, 8, 12, [17, 11, 10, 6, 5, 2, 2, 2, 3, 3, 1, 2, 1, 1, 1, 0, 0]),
    (10, 420, 12, 15, 43, 7, 0, 0, 6, 10, 8, 12, [17, 11, 10, 6, 5, 2, 2, 2, 3, 3, 1, 2, 1, 1, 1, 0, 0]),
    (11, 421, 12, 15, 43, 7, 0, 0, 6, 10, 8, 14, [17, 11, 10, 6, 5, 2, 2, 2, 3, 4, 1, 2, 1, 1, 1, 0, 0]),
    (12, 422, 12, 17, 43, 7, 0, 0, 6, 10, 8, 17, [19, 11, 10, 6, 5, 2, 2, 2, 3, 4, 1, 2, 1, 1, 1, 1, 1]),
    (13, 423, 12, 17, 43, 7, 0, 0, 6, 10, 8, 20, [19, 11, 10, 6, 5, 2, 2, 2, 3, 6, 1, 2, 1, 1, 1, 1, 1]),
    (14, 424, 12, 17, 43, 8, 0, 0, 6, 11, 8, 22, [19, 11, 10, 6, 5, 2, 2, 2, 3, 7, 1, 2, 1, 1, 1, 1, 1]),
    (15, 425, 12, 17, 43, 8, 4, 3, 6, 13, 9, 22, [19, 11, 10, 6, 5, 2, 2, 2, 3, 7, 1, 2, 1, 1, 1, 1, 1]),
]

PHASES = ["Olivine", "Plagioclase", "Clinopyroxene", "Orthopyroxene", "Pigeonite", "Spinel", "Ilmenite",
          "Magnetite", "Sulfide", "Fluid", "Sulfate", "Quartz", "Orthoclase", "Nepheline", "Leucite", "Zircon",
          "Apatite"]
SHORT = ["Olv", "Plg", "Cpx", "Opx", "Pig", "Spl", "Ilm", "Mgt", "Slf", "Fld", "Sft", "Qtz", "Ort", "Nph", "Lct",
         "Zrn", "Apt"]


def pad8(s):
    return (s + " " * 8)[:8]


def mineral_short(phase, k):
    if phase == 9 and k == 1:
        return pad8("FeS")
    return pad8("%s%02d" % (SHORT[phase - 1], k))


def make(v):
    no, ver, el, mins, tr, vol, cld, nrm, trm, ox, buf, sat, mm = v
    L = []

    def e(ind, tag, typ, val):
        attr = ' type="%s"' % typ if typ else ""
        L.append(" " * ind + "<%s%s>%s</%s>" % (tag, attr, val, tag))

    def op(ind, tag, typ):
        L.append(" " * ind + '<%s type="%s">' % (tag, typ))

    def cl(ind, tag):
        L.append(" " * ind + "</%s>" % tag)

    L.append("<root>")
    e(0, "version_int", "", ver)
    e(0, "VersionNo", "", no)
    e(0, "ElementsNo", "", el)
    e(0, "MineralsNo", "", mins)
    for i in range(1, mins + 1):
        e(0, "MineralModels_%d" % i, "TSetOfModels", mm[i - 1])
    e(0, "TracesNo", "", tr)
    e(0, "TraceModels", "TSetOfModels", trm)
    e(0, "VolatilesNo", "", vol)
    e(0, "MeltOxidationModels" if no >= 4 else "MeltOxydationModels", "TSetOfModels", ox)
    if no >= 5:
        e(0, "MeltSaturationModels", "TSetOfModels", sat)
    e(0, "BufferModels", "THash", buf)
    if no >= 15:
        e(0, "ClassifDiagramModels", "TSetOfModels", cld)
        e(0, "NORMModels", "TSetOfModels", nrm)

    op(0, "Frac_Param", "TParameters")
    op(2, "fugacity", "Tfugacity_control")
    if no >= 4:
        e(4, "ModFor_Fe_Oxidation", "TObject", pad8("FeOx04"))
        e(4, "ModFor_S_Oxidation", "TObject", pad8("SOx03"))
    else:
        e(4, "ModForFO2", "TObject", pad8("FeOx04"))
    e(4, "NBuf", "TObject", "MH")
    for tag, val in [("Fe3Fo", -1), ("Fe_ratio", 0), ("Fe3_separate", 0), ("buffer", -1)]:
        e(4, tag, "boolean", val)
    for tag, val in [("A_fe3Fo", "0.25"), ("B_fe3Fo", "1.5"), ("BufShift", "-0.75"), ("Fe2_Fe3_const", "3.5")]:
        e(4, tag, "double", val)
    cl(2, "fugacity")
    if no >= 14:
        op(2, "Norm", "TNorm_Parameters")
        for tag, val in [("norm_Fe_ratio", -1), ("norm_fe3_0", 0), ("norm_fe3_separate", 0), ("use_CO2", -1)]:
            e(4, tag, "boolean", val)
        if no >= 15:
            for tag, val in [("norm_fe3_Middlemost89", -1), ("norm_fe3_LeMaitre76_v", 0),
                             ("norm_fe3_LeMaitre76_p", -1), ("use_Na2CO3", -1)]:
                e(4, tag, "boolean", val)
            e(4, "norm_Fe3_FeTot_const", "double", "0.2")
        else:
            e(4, "norm_Fe2_Fe3_const", "double", "3")
        e(4, "norm_S6_Stot", "double", "0.3")
        if no >= 15:
            e(4, "ModFor_NORM", "TObject", pad8("NORM_BT"))
        else:
            e(4, "NormCalcScheme", "TObject", "Verma_2003")
        cl(2, "Norm")
    op(2, "output_conditions", "Toutput_conditions")
    for tag, val in [("IntofFrac", "2.5"), ("IntOfTemp", "10"), ("IntofFo", "1"), ("IntOfPig", "1"),
                     ("IntofCpx", "1"), ("IntOfAn", "1"), ("IntOfOpx", "1")]:
        e(4, tag, "double", val)
    for tag, val in [("OutputFrac", -1), ("OutputFo", 0), ("OutputAn", -1), ("OutputCpx", 0), ("OutputOpx", -1),
                     ("OutputPig", 0), ("OutputTemp", -1)]:
        e(4, tag, "boolean", val)
    cl(2, "output_conditions")
    op(2, "profile_conditions", "TProfileParameters")
    for tag, val in [("Cool_int", "100"), ("size", "50"), ("step", "2"), ("Reeq_Perc", "90"), ("Cool_Rate", "1.5"),
                     ("T_reheat", "1150")]:
        e(4, tag, "double", val)
    for tag, val in [("DoReheating", -1), ("PreviousResult", 0), ("InstantCooling", -1)]:
        e(4, tag, "boolean", val)
    e(4, "traces_choice", "integer", 2)
    cl(2, "profile_conditions")
    op(2, "stop_conditions", "TStopConditions")
    for tag, val in [("LastFrac", "60"), ("LastFo", "70"), ("LastTemp", "1050"), ("LastCpx", "75"), ("LastPig", "65"),
                     ("LastAn", "55"), ("LastOpx", "72"), ("LastMgO", "3.5")]:
        e(4, tag, "double", val)
    for tag, val in [("StopFrac", -1), ("StopMgO", 0), ("StopTemp", 0), ("StopFo", 0), ("StopAn", 0), ("StopCpx", 0),
                     ("StopOpx", 0), ("StopPig", -1)]:
        e(4, tag, "boolean", val)
    cl(2, "stop_conditions")
    op(2, "OlivModels", "TAdditionalOlivineModel")
    for tag, val in [("KdConst", -1), ("KdSD94", 0), ("KdFunct", 0), ("KdToplis", 0), ("use_Kd_olivine", -1)]:
        e(4, tag, "boolean", val)
    if no >= 3:
        for tag, val in [("Kd", "0.31"), ("AForKd", "100"), ("BForKd", "0.02"), ("CForKd", "-0.5")]:
            e(4, tag, "double", val)
    cl(2, "OlivModels")
    if no >= 5:
        e(2, "ModFor_Fluid_Saturation", "TObject", pad8("Fl06"))
        e(2, "ModFor_S_Saturation", "TObject", pad8("SSat02"))
    if no >= 8:
        e(2, "ModFor_SO3_Saturation", "TObject", pad8("SO3S04"))
    if no >= 12:
        e(2, "ModFor_Zr_Saturation", "TObject", pad8("ZrS03"))
        e(2, "ModFor_Ap_Saturation", "TObject", pad8("ApS02"))
    if no >= 15:
        op(2, "ClassifDiagram", "TClassifDiagram_Parameters")
        for tag, val in [("ClDg_Fe_ratio", -1), ("ClDg_fe3_0", 0), ("ClDg_fe3_separate", 0),
                         ("ClDg_fe3_Middlemost89", 0), ("ClDg_fe3_LeMaitre76_v", -1), ("ClDg_fe3_LeMaitre76_p", 0)]:
            e(4, tag, "boolean", val)
        e(4, "ClDg_Fe3_FeTot_const", "double", "0.15")
        for k, chosen in [(1, -1), (2, 0), (3, -1), (4, 0)]:
            e(4, "ModFor_ClassifDiagram", "array of TObject", pad8("CD%02d" % k))
            e(4, "ModFor_ClassifDiagram", "array of TObject", chosen)
        cl(2, "ClassifDiagram")
    e(2, "ModForDens", "TModelForDensity", "Nelson")
    e(2, "ModForVisc", "TModelForViscosity", "Giordano")
    e(2, "ModFor_Olivine_FeMg_D", "TModelForFeMg_Olivine_Diffusion", "Chakraborty_1997")
    e(2, "CalcStep", "double", "0.1")
    if ver == 400:
        # No accuracy elements: the olivine Kd values follow CalcStep.
        for tag, val in [("Kd", "0.29"), ("AForKd", "101"), ("BForKd", "0.03"), ("CForKd", "-0.6")]:
            e(2, tag, "double", val)
    else:
        for tag, val in [("Taccuracy", "0.011"), ("Fe3accuracy", "0.012"), ("MinCompParam_Accuracy", "0.013"),
                         ("Large_T_Error_Threshold", "4"), ("DissolveTrigger_Threshhold", "5"),
                         ("DissolveStepScaleFactor", "6"), ("OxideCalcStepScaleFactor", "7"),
                         ("MinCompParamError_Threshold", "8"), ("DeltaPeritectic_CalcStepScaleFactor", "9"),
                         ("DeltaPeritectic_CalcStep_Threshold", "10"),
                         ("Fluid_Melt_Equilibration_Step", "11"), ("S_Fe_Exchange_step", "12"),
                         ("lgfO2_accuracy", "0.0013")]:
            e(2, tag, "double", val)
        if no >= 10:
            e(2, "Sulfide_Dissolution_Threshold_Adjustment", "double", "14")
    e(2, "H2OCotectic", "boolean", -1)
    e(2, "H2Osaturated", "boolean", 0)
    if no >= 5:
        e(2, "Sulfide_Saturated", "boolean", -1)
    if no >= 12:
        op(2, "PlagModels", "TAdditionalPlagModel")
        e(4, "use_LT2004_forFe_in_Plag", "boolean", -1)
        e(4, "use_WL2015_forAn_in_Plag", "boolean", -1)
        cl(2, "PlagModels")
    elif no >= 8:
        e(2, "use_LT2004_forFe_in_Plag", "boolean", -1)
    if no >= 8:
        op(2, "Replenishment", "TReplenishmentPrameters")
        for tag, val in [("Do_Recharge", -1), ("Use_Recharge_trigger_MgO", 0), ("Use_Recharge_trigger_percent", -1),
                         ("Use_Recharge_trigger_melt_percent", 0)]:
            e(4, tag, "boolean", val)
        for tag, val in [("Recharge_fraction", "10"), ("Recharge_trigger_MgO", "6"),
                         ("Recharge_trigger_percent", "20"), ("Recharge_trigger_melt_percent", "30"),
                         ("Eruption_fraction", "5")]:
            e(4, tag, "double", val)
        cl(2, "Replenishment")
    cl(0, "Frac_Param")

    op(0, "Fractionation_Models", "array [1..MineralsNo] of TModel")
    for i in range(1, mins + 1):
        val = "nil" if i == 3 else mineral_short(i, min(2, mm[i - 1]))
        e(2, "Fractionation_Models_%d" % i, "", val)
    cl(0, "Fractionation_Models")

    op(0, "Mineral_Models", "TObjectList")
    for s in range(1, mins + 1):
        op(2, PHASES[s - 1], "SetOfModels")
        for k in range(1, mm[s - 1] + 1):
            n = mineral_short(s, k)
            L.append('    <%s type="TModel" property="InCalculations_MLA">%d</%s>' % (n, -1 if k % 2 else 0, n))
        cl(0, PHASES[s - 1])
    cl(0, "Mineral_Models")

    op(0, "SetofMineralOptions", "array [1..MineralsNo] of TMineralOptions")
    for i in range(1, mins + 1):
        op(2, "SetofMineralOptions_%d" % i, "TMineralOptions")
        e(4, "Mineral_Name", "String", PHASES[i - 1])
        for tag, val in [("Pressure_correction", -1), ("H2O_correction", 0), ("Trace_correction", -1),
                         ("T_limit", 0), ("Mg_limit", -1), ("Fo_limit", 0), ("Comp_limit", -1)]:
            e(4, tag, "boolean", val)
        e(4, "Pressure_correction_coeff", "double", 5 + i)
        e(4, "H2O_correction_A", "double", "0.5")
        e(4, "H2O_correction_B", "double", "0.75")
        if no >= 3:
            e(4, "H2O_corr_A_poly", "double", "1.25")
            e(4, "H2O_corr_B_poly", "double", "2.5")
            e(4, "H2O_corr_C_poly", "double", "3.75")
            e(4, "ModForH2O_corr", "TModelForH2O_Corrections", "Almeev2012")
        e(4, "LastT_lim", "double", 900 + i)
        e(4, "LastMg_lim", "double", "2")
        e(4, "LastFo_lim", "double", "60")
        e(4, "LastComp_lim", "double", "50")
        e(4, "Frac_Percent", "double", 100 - i)
        op(4, "TraceCalcMethod", "array [1..TracesNo+VolatilesNo] of string")
        for j in range(1, tr + vol + 1):
            e(6, "TraceCalcMethod_%d" % j, "", "Kd" if j % 2 else pad8("Tr03"))
        cl(4, "TraceCalcMethod")
        cl(2, "SetofMineralOptions_%d" % i)
    cl(0, "SetofMineralOptions")

    op(0, "Default_Assemblage.Parameters", "TConditions")
    op(2, "pressure", "TpressureSettings")
    e(4, "value", "double", "2.5")
    e(4, "dPdT", "double", "0.1")
    e(4, "Pressure_Grad", "boolean", -1)
    e(4, "Pressure_step", "boolean", 0)
    op(4, "steps", "array [1..MaxPressureSteps+1,1..2] of double")
    for r in range(1, 7):
        e(6, "steps_%d_1" % r, "double", "%g" % (r * 1.5))
        e(6, "steps_%d_2" % r, "double", r * 10)
    cl(4, "steps")
    cl(2, "pressure")
    e(2, "temperature", "double", "1200")
    e(2, "LgfO2", "double", "-8.5")
    cl(0, "Default_Assemblage.Parameters")
    op(0, "Default_Assemblage.MI_param", "TMeltInclusions")
    e(2, "Host_comp", "double", "88.5")
    e(2, "Final_Fe", "double", "9.5")
    e(2, "Comments", "string", "old file %d" % ver)
    e(2, "Host_mineral", "string", "Olivine")
    cl(0, "Default_Assemblage.MI_param")

    op(0, "Options", "record")
    e(2, "DataFromFile", "boolean", 0)
    e(2, "StopParamsFromFile", "boolean", -1)
    if no >= 12:
        e(2, "PressureFromFile", "boolean", -1)
    e(2, "ExportFile", "boolean", 0)
    e(2, "WholeFile", "boolean", -1)
    e(2, "Initial_Dir", "string", "C:\\Kelvatun\\")
    e(2, "Default_prefix", "string", "OldPrefix")
    e(2, "User_prefix", "string", "myrun")
    e(2, "DatafileName", "string", "")
    e(2, "FileToExcel", "string", "")
    e(2, "ExportFilePrefix", "string", "")
    e(2, "Delimitor", "char", 9)
    e(2, "FileWith_D_Values", "string", "")
    if no >= 4:
        e(2, "SaveDataFileNameWithParams", "boolean", -1)
        e(2, "SaveDsFileNameWithParams", "boolean", 0)
    if no >= 6:
        e(2, "CSV_Delimiter", "char", 59)
        e(2, "DecimalSeparator", "char", 46)
        e(2, "ReferenceBuffer", "string", "Ni-NiO")
    if no >= 8:
        e(2, "ApplyCorrectionsToAllModels", "boolean", 0)
    if no >= 10:
        e(2, "UseComponentsOnScreen", "boolean", -1)
        e(2, "OutputElementsToFiles", "boolean", 0)
        e(2, "OutputCumulateToFiles", "boolean", 0)
    cl(0, "Options")
    L.append("</root>")
    return L


for v in VERSIONS:
    lines = make(v)
    with open("v%d.KlvParam" % v[1], "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))

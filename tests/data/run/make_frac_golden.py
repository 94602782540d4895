#!/usr/bin/env python3
"""Expected result files of a crystallisation run, worked by hand from the
file formats and the unit conversions (element form: atoms times the atomic
weight, ppm for volatiles and traces but O; oxide form: the component
weights, the S- bound to Fe2 as FeS, ppm but H2O and O).

The run state is the one built by FracFixture in tests/run/frac_file_output_test.cpp.
Writes frac_comma_point/ and frac_semicolon_comma/ beside this script."""
import os

AT = [28.09, 47.88, 26.98, 55.85, 55.85, 54.94, 24.31, 40.08, 22.99, 39.1, 30.97, 52.0]
NO = [2, 2, 1.5, 1.5, 1, 1, 1, 1, 0.5, 0.5, 2.5, 1.5]
VAT = {1: 1.008, 3: 32.06, 6: 16.0}
NI_AT = 58.69
OXIDE = [" SiO2", " TiO2", "Al2O3", "Fe2O3", "  FeO", "  MnO", "  MgO", "  CaO", " Na2O", "  K2O", " P2O5", "Cr2O3"]
CATION = ["   Si", "   Ti", "   Al", "  Fe3", "  Fe2", "   Mn", "   Mg", "   Ca", "   Na", "    K", "    P", "   Cr"]
VOL_EL = {1: "  H_ppm", 3: " S-_ppm", 6: "  O_wt%"}
VOL_MELT = {1: "H2O_wt%", 3: "  S_ppm", 6: "  O_wt%"}
SEL_V = [1, 3, 6]


def an(val, H=0.0, S=0.0, O=0.0, Ni=0.0, und=()):
    return {"val": list(val), "v": {1: H, 3: S, 6: O}, "ni": Ni, "und": set(und)}


def balanced_O(val, H, S):
    x = list(val)
    x[4] -= S
    return sum(x[i] * NO[i] for i in range(12)) + 0.5 * H


def element(a):
    r = {"val": [a["val"][i] * AT[i] for i in range(12)], "und": a["und"]}
    r["v"] = {v: a["v"][v] * VAT[v] * (1 if v == 6 else 10000) for v in SEL_V}
    r["ni"] = a["ni"] * NI_AT * 10000
    return r


def oxide(a):
    """General scheme of the melt, the magma and olivine (S- bound to Fe2)."""
    vo = a["v"][6]
    val = []
    for i in range(12):
        x = a["val"][i]
        if i == 4:
            x -= a["v"][3]
        vo -= x * NO[i]
        val.append(x * (AT[i] + NO[i] * 16.0))
    # The traces' oxygen is not taken from O.
    h = a["v"][1]
    vo -= 0.5 * h
    r = {"val": val, "und": a["und"]}
    r["v"] = {1: h * (1.008 + 0.5 * 16.0), 3: a["v"][3] * (32.06 + 55.85) * 10000, 6: vo * 16.0}
    r["ni"] = a["ni"] * (NI_AT * 10000)
    return r


def g(x, sep):
    s = "%.15g" % x
    assert "e" not in s, s
    if s == "-0":
        s = "0"
    return s.replace(".", sep)


class Line:
    def __init__(self, d, sep):
        self.d, self.sep, self.parts = d, sep, []

    def t(self, s):
        self.parts.append(s + self.d)

    def n(self, x):
        self.t(g(x, self.sep))

    def last(self, s):
        self.parts.append(s)

    def s(self):
        return "".join(self.parts)


def majors(L, a):
    for i in range(12):
        if i in a["und"]:
            L.t("0")
        else:
            L.n(a["val"][i])


# ---- the run state -------------------------------------------------------------------------
# Atomic amounts that are binary fractions, so the oxygen balances are exact.
magma_val = [0.8125, 0.015625, 0.3125, 0.015625, 0.15625, 0.001953125, 0.3125, 0.1875, 0.078125, 0.0078125,
             0.00390625, 0.0009765625]
magma = an(magma_val, H=0.09375, S=0.0029296875, Ni=0.000244140625)
magma["v"][6] = balanced_O(magma_val, 0.09375, 0.0029296875) + 0.000244140625 + 0.0078125
melt_val = [0.75, 0.015625, 0.3125, 0.015625, 0.140625, 0.001953125, 0.25, 0.1875, 0.078125, 0.0078125,
            0.00390625, 0.0009765625]
melt = an(melt_val, H=0.09375, S=0.001953125, und={11})
melt["v"][6] = balanced_O(melt_val, 0.09375, 0.001953125) + 1e-14   # written "0"
cum_val = [0.5, 0, 0, 0, 0.09375, 0, 0.90625, 0, 0, 0, 0, 0]
cum = an(cum_val, S=0.0009765625, O=2.0, Ni=0.001953125)
olv_val = [0.5, 0, 0, 0, 0.1875, 0, 0.8125, 0, 0, 0, 0, 0]
olv = an(olv_val, Ni=0.00244140625)
olv["v"][6] = balanced_O(olv_val, 0, 0)
olc_val = [0.5, 0, 0, 0, 0.15625, 0, 0.84375, 0, 0, 0, 0, 0]
olc = an(olc_val, Ni=0.0029296875)
olc["v"][6] = balanced_O(olc_val, 0, 0) + 0.0029296875
erupted = an(melt_val, H=0.09375, S=0.001953125)
erupted["v"][6] = balanced_O(melt_val, 0.09375, 0.001953125) + 1e-14 + 0.015625

T_liq = 1473.15
Fo_phen, Fo_cum = 0.9, 0.91
curr, total, recharged = 0.8, 1.3, 0.6
per_eq0, per_eq_olv, per_eq_slf = 0.72, 0.032, 0.0008
per_olv, per_slf = 0.04, 0.0
lgfo2, dnno, dens, lnvisc = -8.5, 0.25, 2.75, 3.5
P_bar = 1000.0
TIME = "12:34:56"
SAMPLE = "S1"


def block_labels(L, suffix, form, kind):
    if form == "el":
        for c in CATION:
            L.t(c + suffix)
        for v in SEL_V:
            L.t(VOL_EL[v] + suffix)
    else:
        for o in OXIDE:
            L.t(o + suffix)
        if kind == "cum":
            for v in SEL_V:
                L.t(VOL_MELT[v] + suffix)
        else:
            L.t("FeS_ppm_Magma" if kind == "magma" else "FeS_ppm_Melt")
            for v in SEL_V:
                if v != 3:
                    L.t(VOL_MELT[v] + suffix)
    L.t("Ni_ppm" + suffix)


def block_values(L, a, form, kind):
    if form == "el":
        e = element(a)
        majors(L, e)
        for v in SEL_V:
            L.n(e["v"][v])
        L.n(e["ni"])
    else:
        o = oxide(a)
        majors(L, o)
        if kind != "cum":
            L.n(o["v"][3])
        for v in SEL_V:
            if v == 3 and kind != "cum":
                continue
            x = o["v"][v]
            if v == 6 and x < 1e-12:
                L.t("0")
            else:
                L.n(x)
        L.n(o["ni"])


def tail_labels(L):
    for s in ["Temperature", "Temperature_Olv", "Fo_magma", "Olv_Kd", "Fe#Slf_magma", "Fo_cumulate",
              "Fe#Slf_cumulate", "Pressure(kbar)", "Lg(fO2)", "dQFM", "density", "Ln(viscosity)", "Melt_%_magma",
              "Olv_%_magma", "Olv_Peritectic", "Slf_%_magma", "Olv_%_cumulate", "Slf_%_cumulate", "Recharge events",
              "Current system over start", "Total erupted over start", "Total recharge over start", "Sample"]:
        L.t(s)
    L.last("Time")


def tail_values(L):
    L.n(T_liq - 273.15)
    L.n(T_liq - 273.15)
    L.n(Fo_phen * 100)
    L.n((1 - Fo_phen) / Fo_phen * melt["val"][6] / melt["val"][4])
    L.t("-1")
    L.n(Fo_cum * 100)
    L.t("-1")
    L.n(P_bar / 1000)
    L.n(lgfo2)
    L.n(dnno)
    L.n(dens)
    L.n(lnvisc)
    L.n(per_eq0 / curr * 100)
    L.n(per_eq_olv / curr * 100)
    L.t("N")
    L.n(per_eq_slf / curr * 100)
    L.n(per_olv / curr * 100)
    L.n(per_slf / curr * 100)
    L.t("2")
    L.n(curr)
    L.n(total - curr)
    L.n(recharged)
    L.t(SAMPLE)
    L.last(TIME)


def main_table(d, sep, element_table):
    forms = ("el", "el", "el") if element_table else ("ox", "ox", "el")
    H = Line(d, sep)
    for (suffix, kind), form in zip((("_magma", "magma"), ("_melt", "melt"), ("_cumulate", "cum")), forms):
        block_labels(H, suffix, form, kind)
    tail_labels(H)
    R = Line(d, sep)
    for a, form, kind in zip((magma, melt, cum), forms, ("magma", "melt", "cum")):
        block_values(R, a, form, kind)
    tail_values(R)
    return [H.s(), R.s(), R.s()]


def phase_file(d, sep, a, form, cumulate):
    H = Line(d, sep)
    R = Line(d, sep)
    if form == "el":
        for c in CATION:
            H.t(c)
        for v in SEL_V:
            H.t(VOL_EL[v])
        e = element(a)
        majors(R, e)
        for v in SEL_V:
            R.n(e["v"][v])
        R.n(e["ni"])
    else:
        for o in OXIDE:
            H.t(o)
        H.t("FeS_ppm")
        H.t("H2O_wt%")
        H.t("  O_wt%")
        o = oxide(a)
        majors(R, o)
        R.n(o["v"][3])
        R.n(o["v"][1])
        R.t("0" if o["v"][6] < 1e-12 else g(o["v"][6], sep))
        R.n(o["ni"])
    if form == "el":
        H.t("Ni_ppm")
    else:
        H.t("Ni_ppm")
    for s in ["T (C)", "Melt fraction wt%", "Fo    ", "Model"]:
        H.t(s)
    H.last("Sample")
    R.n(T_liq - 273.15)
    R.n(per_eq0 / curr * 100)
    R.n((Fo_cum if cumulate else Fo_phen) * 100)
    R.t("Olv-Ford83  ")
    R.last(SAMPLE)
    return [H.s(), R.s(), R.s()]


def erupted_file(d, sep, form):
    H = Line(d, sep)
    R = Line(d, sep)
    if form == "el":
        for c in CATION:
            H.t(c)
        for v in SEL_V:
            H.t(VOL_EL[v])
        e = element(erupted)
        majors(R, e)
        for v in SEL_V:
            R.n(e["v"][v])
        R.n(e["ni"])
    else:
        for o in OXIDE:
            H.t(o)
        H.t("FeS")
        H.t("H2O_wt%")
        H.t("  O_wt%")
        o = oxide(erupted)
        majors(R, o)
        R.n(o["v"][3])
        R.n(o["v"][1])
        R.n(o["v"][6])
        R.n(o["ni"])
    H.t("Ni_ppm")
    for s in ["T (C)", "Melt fraction wt%", "Total erupted times the initial mass"]:
        H.t(s)
    H.last("Sample")
    R.n(T_liq - 273.15)
    R.n(per_eq0 / curr * 100)
    R.n(total - curr)
    R.last(SAMPLE)
    return [H.s(), R.s(), R.s()]


def write(folder, name, lines):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode())


here = os.path.dirname(os.path.abspath(__file__))
for sub, d, sep in (("frac_comma_point", ",", "."), ("frac_semicolon_comma", ";", ",")):
    out = os.path.join(here, sub)
    write(out, "T_FRAC__.csv", main_table(d, sep, False))
    write(out, "T_FRAC__EL.csv", main_table(d, sep, True))
    write(out, "T_FRAC_Olv_MAG.csv", phase_file(d, sep, olv, "ox", False))
    write(out, "T_FRAC_Olv_MAG_EL.csv", phase_file(d, sep, olv, "el", False))
    write(out, "T_FRAC_Olv_CUM.csv", phase_file(d, sep, olc, "ox", True))
    write(out, "T_FRAC_Olv_CUM_EL.csv", phase_file(d, sep, olc, "el", True))
    write(out, "T_FRAC_Erpt_M.csv", erupted_file(d, sep, "ox"))
    write(out, "T_FRAC_Erpt_M_EL.csv", erupted_file(d, sep, "el"))

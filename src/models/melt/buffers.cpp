/*
 * Evaluates oxygen buffers as lg fO2 from temperature, pressure and an offset. Most are one
 * formula fed with different constants by their constructors; one has its own polynomial with two
 * coefficient sets. AddBufferModels hands an instance of each to a model set, and FindBuffer later
 * looks one up by name in the global set. The constructors must fill in every coefficient, because
 * evaluation only reads them.
 */
#include "models/melt/buffers.h"

#include <cmath>
#include <memory>

#include "core/model_registry.h"

namespace klv {

namespace {
// Converts between natural and decimal logarithms.
const double Ln10 = std::log(10.0);
}

// ---- three-coefficient buffers ---------------------------------------------------

TModelBuffer_ThreeCoefficient::TModelBuffer_ThreeCoefficient(std::string_view Name, std::string_view NameShort,
                                                             double a, double b, double c) {
    name = std::string(Name);
    nameShort = std::string(NameShort);
    aBuf = a;
    bBuf = b;
    cbuf = c;
}

// Temp must not be zero. For Ni-NiO at 1500 K and 1 bar the pressure term vanishes: -57403.45 /
// 1500 + 21.552 = -16.717, and dividing by Ln10 gives about -7.26. A BufShift of 1 adds Ln10
// before that division and so gives -6.26.
double TModelBuffer_ThreeCoefficient::getLgfO2FromBuffer(double BufShift, double Temp, double Pressure) const {
    // The pressure term is measured from 1 bar; the offset is in decimal-log units.
    const double lnK = (aBuf + cbuf * (Pressure - 1.0)) / Temp + bBuf + BufShift * Ln10;
    return lnK / Ln10;
}

TModelBuffer_NNO::TModelBuffer_NNO()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -57403.44637, 21.55219647, 0.105918914) {}

TModelBuffer_QFM::TModelBuffer_QFM()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -57786.36627, 20.11308079, 0.25328436) {
    // Of the buffers here, only this one sets the flag.
    inUseDefault = true;
}

TModelBuffer_WM::TModelBuffer_WM()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -75540.90915, 29.96123723, 0.191114563) {}

TModelBuffer_FeW::TModelBuffer_FeW()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -63295.76162, 15.43192529, 0.12664218) {}

TModelBuffer_MH::TModelBuffer_MH()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -59177.81844, 33.52103378, 0.043749117) {}

TModelBuffer_CCO::TModelBuffer_CCO()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -56027.88203, 16.79735825, 0.119734425) {}

// With c = 0 pressure has no effect. At 1500 K the sum is -60 - 15 = -75, or about -32.6 in
// decimal-log units, some 25 below Ni-NiO.
TModelBuffer_Fe3::TModelBuffer_Fe3() : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -90000.0, -15.0, 0.0) {}

TModelBuffer_QFFe::TModelBuffer_QFFe()
    : TModelBuffer_ThreeCoefficient(ModelName, ModelNameShort, -67974.15401, 17.25096752, 0.115129255) {}

// ---- Fe-W_H21 ---------------------------------------------------------------------------

TModelBuffer_FeW_H21::TModelBuffer_FeW_H21() {
    // The class gives its coefficients no initialisers, so one left out here would hold an
    // indeterminate value when the polynomial reads it.
    name = std::string(ModelName);
    nameShort = std::string(ModelNameShort);
    // First set.
    aBuf = 6.8448644;
    abuf1 = 0.1175691;
    abuf2 = 0.001143873;
    bBuf = 0.0005791364;
    bbuf1 = -0.0002891434;
    bbuf2 = -2.737171e-07;
    cbuf = -7.971469e-05;
    cbuf1 = 3.198005e-05;
    cbuf3 = 1.059554e-10;
    cbuf4 = 2.014461e-07;
    dbuf = -27690.02;
    dbuf1 = 528.5977;
    dbuf2 = -2.919275;
    // Second set.
    ebuf = 8.463095;
    ebuf1 = -0.003000307;
    ebuf2 = 7.213445e-05;
    fbuf = 0.001148738;
    fbuf1 = -9.352312e-05;
    fbuf2 = 5.161592e-07;
    gbuf = -0.0007448624;
    gbuf1 = -6.329325e-06;
    gbuf3 = -1.407339e-10;
    gbuf4 = 0.0001830014;
    hbuf = -27820.82;
    hbuf1 = 528.5977;
    hbuf2 = -0.8473231;
    // Boundary between the sets: pressure in GPa as a function of T in K.
    T0 = -18.6393;
    T1 = 0.0435906;
    T2 = -5.06049e-06;
}

double TModelBuffer_FeW_H21::getLgfO2FromBuffer(double BufShift, double Temp, double Pressure) const {
    // Pressure arrives in bar and the coefficients expect GPa: 10000 bar is 1 GPa.
    const double Pg = Pressure / 10000.0;
    const double Pb = T0 + T1 * Temp + T2 * Temp * Temp;
    const double Pg2 = Pg * Pg;
    const double Pg3 = std::pow(Pg, 3.0);
    const double Pg4 = std::pow(Pg, 4.0);
    double A, B, C, D;
    // At 1500 K the boundary is -18.64 + 65.39 - 11.39, about 35.4 GPa, so the first set serves
    // pressures below that. A pressure exactly on the boundary takes the second set.
    if (Pb > Pg) {
        A = aBuf + abuf1 * Pg + abuf2 * Pg2;
        B = bBuf + bbuf1 * Pg + bbuf2 * Pg2;
        C = cbuf + cbuf1 * Pg + cbuf3 * Pg3 + cbuf4 * Pg4;
        D = dbuf + dbuf1 * Pg + dbuf2 * Pg2;
    } else {
        A = ebuf + ebuf1 * Pg + ebuf2 * Pg2;
        B = fbuf + fbuf1 * Pg + fbuf2 * Pg2;
        C = gbuf + gbuf1 * Pg + gbuf3 * Pg3 + gbuf4 * Pg4;
        D = hbuf + hbuf1 * Pg + hbuf2 * Pg2;
    }
    // The polynomial already yields a decimal logarithm, so BufShift is added as it is and nothing
    // is divided by Ln10, although the logarithm of Temp is the natural one. At 1500 K and 1 bar
    // this gives about -11.62, close to what the three-coefficient Fe-W buffer gives.
    return A + (B + C * std::log(Temp)) * Temp + D / Temp + BufShift;
}

// ---- the set -------------------------------------------------------------------------

void AddBufferModels(THash& Buffers) {
    // Each instance passes into the set's ownership. The order of these calls is the order in
    // which the set receives them, so moving a line changes the listing.
    Buffers.addModel(std::make_unique<TModelBuffer_NNO>());
    Buffers.addModel(std::make_unique<TModelBuffer_QFM>());
    Buffers.addModel(std::make_unique<TModelBuffer_WM>());
    Buffers.addModel(std::make_unique<TModelBuffer_FeW>());
    Buffers.addModel(std::make_unique<TModelBuffer_FeW_H21>());
    Buffers.addModel(std::make_unique<TModelBuffer_MH>());
    Buffers.addModel(std::make_unique<TModelBuffer_CCO>());
    Buffers.addModel(std::make_unique<TModelBuffer_Fe3>());
    Buffers.addModel(std::make_unique<TModelBuffer_QFFe>());
}

TBufferModel* FindBuffer(std::string_view Name) {
    if (!BufferModels) return nullptr;
    // The cast turns both a missing item and an item of another type into nullptr, so callers have
    // one case to test. The set keeps ownership of the object returned.
    return dynamic_cast<TBufferModel*>(BufferModels->getItem(Name));
}

}  // namespace klv

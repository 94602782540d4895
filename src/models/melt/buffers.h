#pragma once
// Oxygen buffers: the lg fO2 (fO2 in bar) that a reference mineral assemblage
// fixes at a temperature (K) and pressure (bar), moved by an offset in log
// units. One instance of each lives in BufferModels, keyed by its full name.
//
// Eight buffers share the three-coefficient natural-log form
//   ln K = (aBuf + cbuf (P - 1)) / T + bBuf;
// "Fe-W_H21" is a polynomial in T and P (GPa) with two coefficient sets,
// switched along a temperature-dependent pressure boundary.
//
// The instances keep no state between calls; their fields are written only by
// their constructors, so every thread may evaluate them at once.

#include <string_view>

#include "core/model_base.h"

namespace klv {

// The three-coefficient form shared by eight buffers.
class TModelBuffer_ThreeCoefficient : public TBufferModel {
public:
    double getLgfO2FromBuffer(double BufShift, double Temp, double Pressure) const override;

protected:
    TModelBuffer_ThreeCoefficient(std::string_view Name, std::string_view NameShort, double a, double b,
                                  double c);
};

class TModelBuffer_NNO : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "Ni-NiO";
    static constexpr std::string_view ModelNameShort = "NNO";
    TModelBuffer_NNO();
};

class TModelBuffer_QFM : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "QFM";
    static constexpr std::string_view ModelNameShort = "QFM";
    TModelBuffer_QFM();
};

class TModelBuffer_WM : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "WM";
    static constexpr std::string_view ModelNameShort = "WM ";
    TModelBuffer_WM();
};

class TModelBuffer_FeW : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "Fe-W";
    static constexpr std::string_view ModelNameShort = "FeW";
    TModelBuffer_FeW();
};

class TModelBuffer_MH : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "MH";
    static constexpr std::string_view ModelNameShort = "MH ";
    TModelBuffer_MH();
};

class TModelBuffer_CCO : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "Co-CoO";
    static constexpr std::string_view ModelNameShort = "CC ";
    TModelBuffer_CCO();
};

// No pressure term; low enough that the melt's Fe3+ is negligible.
class TModelBuffer_Fe3 : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "Fe3=0";
    static constexpr std::string_view ModelNameShort = "Fe3";
    TModelBuffer_Fe3();
};

class TModelBuffer_QFFe : public TModelBuffer_ThreeCoefficient {
public:
    static constexpr std::string_view ModelName = "QFFe";
    static constexpr std::string_view ModelNameShort = "QFF";
    TModelBuffer_QFFe();
};

// Iron-wustite with two coefficient sets. With Pg the pressure in GPa, each
// coefficient is a polynomial in Pg (the digit of a field's name is the power it
// multiplies; C has no Pg^2 term) and
//   lg fO2 = A + (B + C ln T) T + D / T + BufShift.
// The first set (aBuf...dbuf2) holds while the boundary pressure
// T0 + T1 T + T2 T^2 lies strictly above Pg; otherwise the second (ebuf...hbuf2).
// aBuf, bBuf and cbuf are the constant terms of the first set.
class TModelBuffer_FeW_H21 : public TBufferModel {
public:
    static constexpr std::string_view ModelName = "Fe-W_H21";
    static constexpr std::string_view ModelNameShort = "FeW_H21";
    TModelBuffer_FeW_H21();
    double getLgfO2FromBuffer(double BufShift, double Temp, double Pressure) const override;

private:
    double abuf1, abuf2, bbuf1, bbuf2, cbuf1, cbuf3, cbuf4, dbuf, dbuf1, dbuf2;
    double ebuf, ebuf1, ebuf2, fbuf, fbuf1, fbuf2, gbuf, gbuf1, gbuf3, gbuf4, hbuf, hbuf1, hbuf2;
    double T0, T1, T2;
};

// Appends one instance of each buffer, keyed by name, in the order the buffer
// dialog lists them: Ni-NiO, QFM, WM, Fe-W, Fe-W_H21, MH, Co-CoO, Fe3=0, QFFe.
void AddBufferModels(THash& Buffers);

// The buffer of that name in BufferModels (letter case ignored); nullptr when
// there is none or the sets have not been built.
TBufferModel* FindBuffer(std::string_view Name);

}  // namespace klv

#pragma once
// The "Development" page, shown in developer mode: the tuning values of the
// degassing iterations (Apply, Read Current, Read Default), the switches of
// the mineral-subtraction routine, and test buttons that run single model
// routines on the sample on screen or on typed values and print what they
// compute in the results pane. Created once with the window; owned by it.

#include <QObject>
#include <QString>

namespace klv {

class Tfrm_main;

class TDevelopmentPage : public QObject {
    Q_OBJECT
public:
    explicit TDevelopmentPage(Tfrm_main& Window);

    // Sender: "Dev_Btn_Opt_Apply", "Dev_Btn_Opt_ReadCurrent" or "Dev_Btn_Opt_ReadDefault".
    void Dev_Btn_Opt_ApplyClick(const QString& Sender);
    void CBox_UseNewSubtractClick(bool Checked);
    void CBox_UseCombinedSubtractClick(bool Checked);
    void Dev_Btn_Calc_fe3_fe2Click();
    void Dev_Button3Click();
    void Dev_Button2Click();
    void Dev_Btn_Moore_PressClick();
    // Routine 1 "Rhyo_Press", 2 "Rhyo_Degas", 3 "Basalt_Press", 4 "Basalt_Degas".
    void VolatileCalcClick(int Routine);
    void Dev_Btn_ERFClick();
    void Dev_Btn_HB94_fCO2Click();
    void Dev_Btn_Iacono_PClick();
    void Dev_Btn_Iacono_Get_VolatilesClick();
    void Dev_Btn_NormClick() {}

private:
    void Connect();
    void Output(const QString& Line);
    QString Text(const char* Edit) const;
    // The number of an edit; a text that is not a number raises the
    // conversion error, which the window's handler guard shows.
    double Number(const char* Edit) const;
    int Integer(const char* Edit) const;

    Tfrm_main& w_;
};

}  // namespace klv

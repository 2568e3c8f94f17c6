#pragma once

namespace varnek {

// The data rule of a button (REGOLAQIMDATA): stored as 1..11, anything else is the default rule.
enum class TRegolaQimData {
  rqdDefault = 0,
  rqdZuliPrint = 1,
  rqdTolmar = 2,
  rqdGrenvale = 3,
  rqdZuliPrintAssociazioni = 4,
  rqdZuliPrintDDT = 5,
  rqdAcqNuvik = 6,
  rqdImpNuvik = 7,
  rqdGrenvale2 = 8,
  rqdCatena3 = 9,
  rqdZuliPrintVerificaAssociazione = 10,
  rqdZuliPrintAnnullaAssociazione = 11,
};

inline TRegolaQimData RegolaQimDataFromStored(int value) {
  return value >= 1 && value <= 11 ? static_cast<TRegolaQimData>(value) : TRegolaQimData::rqdDefault;
}

}  // namespace varnek

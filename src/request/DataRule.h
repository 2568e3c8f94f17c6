#pragma once

namespace varnek::request {

// The data rule of a button (REGOLAQIMDATA): stored as 1..11, anything else is the default rule.
enum class DataRule {
  kDefault = 0,
  kZuliPrint = 1,
  kTolmar = 2,
  kGrenvale = 3,
  kPrintAssociation = 4,
  kPrintDeliveryNote = 5,
  kJobExport = 6,
  kJobImport = 7,
  kGrenvale2 = 8,
  kChainOfThree = 9,
  kVerifyAssociation = 10,
  kCancelAssociation = 11,
};

inline DataRule DataRuleFromStored(int value) {
  return value >= 1 && value <= 11 ? static_cast<DataRule>(value) : DataRule::kDefault;
}

}  // namespace varnek::request

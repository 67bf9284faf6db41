// Typed entries: setters turn values into their text forms, getters read them back, and a getter
// whose key is missing first stores its default.
#include <cmath>
#include <utility>

#include "platform/Text.h"
#include "store/plistDict.h"

namespace {
// What Str writes for the values that are no finite number, and the converter's names for them.
double numberOf(const std::string& text) {
  // Exact, case-sensitive spellings are checked before CDbl, so text such as "inf" or "-nan" comes
  // back as an infinity or NaN; any other text, "Inf" included, goes to CDbl.
  static const std::pair<const char*, double> kNames[] = {
      {"inf", HUGE_VAL},   {"+inf", HUGE_VAL},       {"infinity", HUGE_VAL}, {"+infinity", HUGE_VAL},
      {"-inf", -HUGE_VAL}, {"-infinity", -HUGE_VAL}, {"nan", std::nan("")},  {"-nan", std::nan("")},
  };
  for (const auto& [name, value] : kNames)
    if (text == name) return value;
  return CDbl(text);
}
}  // namespace

// ---- Text forms -------------------------------------------------------------------------------

std::string plistDict::MakeTwo(std::int32_t n) const {
  // Pads single digits only: 7 gives "07", while 12 and 123 keep their digits as they are.
  std::string out = n >= 10 ? "" : "0";
  return out += Str(n);
}

std::string plistDict::ColorText(Color c) {
  std::string out;
  // Each channel takes two hex digits, with a "0" added when Hex returns one digit, so channel 10
  // becomes "0" followed by Hex(10). GetColor reads the pairs back at fixed places, so the layout
  // has to stay six characters.
  for (int channel : {c.Red, c.Green, c.Blue}) {
    const std::string digits = Hex(channel);
    if (digits.size() < 2) out += '0';
    out += digits;
  }
  return out;
}

// No time-zone conversion either way: the fields are written as the date holds them.
std::string plistDict::DateText(const Date& d) const {
  // The year is zero-padded to four digits (987 gives "0987"), and the other fields go through
  // MakeTwo, so each field keeps a fixed width.
  const std::string year = Str(d.Year());
  return std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year + "-" + MakeTwo(d.Month()) + "-" +
         MakeTwo(d.Day()) + "T" + MakeTwo(d.Hour()) + ":" + MakeTwo(d.Minute()) + ":" + MakeTwo(d.Second()) +
         "Z";
}

// ---- Setters ----------------------------------------------------------------------------------

bool plistDict::store(const std::string& key, const char* typeName, std::string text) {
  // No type check: the entry is created or overwritten in place, its search flag is reset to 0,
  // and the result is always true. Callers that must keep a key's type check it first.
  Entry& e = entries.Insert(key);
  e.value = std::move(text);
  e.hasValue = true;
  e.type = typeName;
  entries.Flag(e) = 0;
  return true;
}

// An existing entry never changes its type through a typed setter.
bool plistDict::storeChecked(const std::string& key, const char* typeName, std::string text) {
  // A CheckType result of 0 refuses the write; any other result lets store go ahead.
  if (CheckType(key, typeName) == 0) return false;
  return store(key, typeName, std::move(text));
}

void plistDict::SetString(const std::string& key, const std::string& value) {
  storeChecked(key, "string", value);
}

// SetData calls store directly, so it replaces a key of any type.
void plistDict::SetData(const std::string& key, const std::string& value) { store(key, "data", value); }

void plistDict::SetBoolean(const std::string& key, bool value) {
  storeChecked(key, "boolean", value ? "true" : "false");
  // indexOf is reset to -1 even when storeChecked refused the write.
  indexOf = -1;
}

// An integer entry holds a whole number that a property list can hold: infinities, NaN and
// numbers beyond 64 bits are refused rather than written as text no reader takes.
void plistDict::SetInteger(const std::string& key, double value) {
  if (CheckType(key, "integer") == 0) return;
  // Written as a negated test so that NaN is refused as well, because every comparison with NaN is
  // false. The bound is 2^63.
  if (!(std::fabs(value) < 9223372036854775808.0)) {
    SetError(true, "Out of range: " + key + " cannot hold " + Str(value));
    return;
  }
  store(key, "integer", Format(value, "-#"));
}

void plistDict::SetDouble(const std::string& key, double value) { storeChecked(key, "real", Str(value)); }

void plistDict::SetReal(const std::string& key, double value) { storeChecked(key, "real", Str(value)); }

void plistDict::SetColor(const std::string& key, Color value) {
  // Unlike SetBoolean, indexOf is reset only when the value was stored.
  if (storeChecked(key, "string", ColorText(value))) indexOf = -1;
}

void plistDict::SetDate(const std::string& key, const std::optional<Date>& value) {
  // An empty optional stores nothing and records no error here.
  if (CheckType(key, "date") == 0 || !value) return;
  store(key, "date", DateText(*value));
}

// ---- Getters ----------------------------------------------------------------------------------

std::string plistDict::GetValue(const std::string& key) { return GetValue(key, ""); }

std::string plistDict::GetValue(const std::string& key, const std::string& defaultValue) {
  // Reading has a side effect: a missing key is first stored as a string holding the default. The
  // error is then cleared, so a refusal raised by that store is not reported.
  if (!Exists(key)) SetString(key, defaultValue);
  SetError(false, "");
  const Entry* e = entries.Find(key);
  // An entry without value text, such as a container, falls through to the "does not exist" error.
  // A failed TypeOK gives "".
  if (e && e->hasValue) return TypeOK(key) ? e->value : std::string();
  SetError(true, "Key " + key + " does not exist");
  return {};
}

std::string plistDict::GetString(const std::string& key) { return GetValue(key, ""); }

std::string plistDict::GetString(const std::string& key, const std::string& defaultValue) {
  return GetValue(key, defaultValue);
}

std::string plistDict::GetData(const std::string& key) { return GetValue(key, ""); }

std::string plistDict::GetData(const std::string& key, const std::string& defaultValue) {
  return GetValue(key, defaultValue);
}

// The default is true, so reading a missing key stores "true" and returns true.
bool plistDict::GetBoolean(const std::string& key) { return GetBoolean(key, true); }

bool plistDict::GetBoolean(const std::string& key, bool defaultValue) {
  if (!Exists(key)) SetBoolean(key, defaultValue);
  const Entry* e = entries.Find(key);
  // Only an entry typed boolean passes, and it reads as true only for the exact text "true".
  if (e->type != "boolean") {
    SetError(true, "Type Mismatch: " + key + " is a " + e->type.str());
    return false;
  }
  return e->value == "true";
}

// The number in an existing entry's text: 0 for a container, -1 for a date.
double plistDict::readNumber(const std::string& key) {
  // Order matters: the TypeOK check comes first, then a date gives -1 with an error, and any other
  // text goes through numberOf.
  if (!TypeOK(key)) return 0;
  if (GetType(key) == "date") {
    SetError(true, "Type Mismatch: " + key + " is a date");
    return -1;
  }
  return numberOf(GetValue(key));
}

std::int32_t plistDict::GetInteger(const std::string& key) { return GetInteger(key, 0); }

std::int32_t plistDict::GetInteger(const std::string& key, std::int32_t defaultValue) {
  if (!Exists(key)) SetInteger(key, static_cast<double>(defaultValue));
  return ToInt32(readNumber(key));
}

double plistDict::GetDouble(const std::string& key) { return GetDouble(key, 0.0); }

double plistDict::GetDouble(const std::string& key, double defaultValue) {
  if (!Exists(key)) SetDouble(key, defaultValue);
  return readNumber(key);
}

double plistDict::GetReal(const std::string& key) { return GetReal(key, 0.0); }

double plistDict::GetReal(const std::string& key, double defaultValue) {
  if (!Exists(key)) SetReal(key, defaultValue);
  return readNumber(key);
}

Color plistDict::GetColor(const std::string& key) { return GetColor(key, RGB(0, 0, 0)); }

Color plistDict::GetColor(const std::string& key, Color defaultValue) {
  if (!Exists(key)) SetColor(key, defaultValue);
  const std::string type = GetType(key);
  if (type != "string") {
    SetError(true, "Type Mismatch: " + key + " is a " + type);
    return RGB(0, 0, 0);
  }
  const std::string text = GetValue(key);
  const auto channel = [](const std::string& digits) { return ToInt32(CDbl("&h" + digits)); };
  // The "&h" prefix makes CDbl read each pair as hex. For "0AFF00", Left gives "0A", Mid from
  // position 3 gives "FF" and Right gives "00".
  return RGB(channel(Left(text, 2)), channel(Mid(text, 3, 2)), channel(Right(text, 2)));
}

std::optional<Date> plistDict::GetDate(const std::string& key) { return GetDate(key, Date()); }

std::optional<Date> plistDict::GetDate(const std::string& key, const Date& defaultValue) {
  if (!Exists(key)) SetDate(key, defaultValue);
  if (!TypeOK(key)) return std::nullopt;
  const std::string text = GetValue(key);
  std::string datePart = text, timePart;
  // InStr counts from 1, and the t > 0 test treats 0 as "no T". With the T at position 11, Left
  // takes the 10 date characters, Mid starts at 12, and a trailing "Z" is dropped.
  if (const std::size_t t = InStr(text, "T"); t > 0) {
    datePart = Left(text, t - 1);
    timePart = Mid(text, t + 1);
    if (Right(timePart, 1) == "Z") timePart = Left(timePart, Len(timePart) - 1);
  }
  Date result(1904, 1, 1);
  // Year-month-day fields are reordered into month/day/year text for ParseDate, so "Y-M-D" becomes
  // "M/D/Y".
  const std::string mdy =
      NthField(datePart, "-", 2) + "/" + NthField(datePart, "-", 3) + "/" + NthField(datePart, "-", 1);
  if (!ParseDate(mdy, result)) {
    SetError(true, "Could not create date object from " + key + "(" + text + ")");
    return std::nullopt;
  }
  // Time fields are applied only when a "T" split the text. Each field goes through CDbl and
  // ToInt32, one at a time.
  if (!timePart.empty()) {
    result.SetHour(ToInt32(CDbl(NthField(timePart, ":", 1))));
    result.SetMinute(ToInt32(CDbl(NthField(timePart, ":", 2))));
    result.SetSecond(ToInt32(CDbl(NthField(timePart, ":", 3))));
  }
  return result;
}

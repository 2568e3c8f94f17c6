#include "db/Statement.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/FbApi.h"
#include "db/Transaction.h"

namespace varnek {

namespace {

constexpr unsigned kCharsetNone = 0, kCharsetOctets = 1, kCharsetUtf8 = 4;
// Firebird dates count days from 1858-11-17; ours count milliseconds from 1970-01-01.
constexpr int64_t kUnixEpochDay = 40587;
constexpr int64_t kMsPerDay = 86400000;

bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$'; }

TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
  return TDateTime{(static_cast<int64_t>(date) - kUnixEpochDay) * kMsPerDay + static_cast<int64_t>(time) / 10};
}

void ToIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time) {
  int64_t days = value.ms >= 0 ? value.ms / kMsPerDay : -((-value.ms + kMsPerDay - 1) / kMsPerDay);
  int64_t msOfDay = value.ms - days * kMsPerDay;
  date = static_cast<ISC_DATE>(days + kUnixEpochDay);
  time = static_cast<ISC_TIME>(msOfDay * 10);
}

template <class T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

std::string TextFromColumn(const unsigned char* data, size_t length, unsigned charset, bool fixed) {
  std::string text(reinterpret_cast<const char*>(data), length);
  if (fixed) {
    // CHAR columns come back padded to their width.
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
  }
  // Columns without a character set may hold the management system's cp1252 bytes.
  return charset == kCharsetUtf8 ? text : ToValidUtf8(text);
}

}  // namespace

std::string TranslateNamedParams(std::string_view sql, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  names.clear();
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      end = std::min(end + 1, sql.size());
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && IsIdentifierStart(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsIdentifierChar(sql[end])) ++end;
      names.push_back(UpperAscii(std::string(sql.substr(i + 1, end - i - 1))));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

Statement::Statement(Database& database, Transaction& transaction, std::string sql, SqlParams style)
    : FDatabase(database), FTransaction(&transaction), FSql(std::move(sql)), FStyle(style) {
  FDatabase.Register(this);
}

Statement::~Statement() {
  Unprepare();
  FDatabase.Unregister(this);
}

void Statement::SetSql(std::string sql, SqlParams style) {
  if (sql == FSql && style == FStyle) return;
  Unprepare();
  FSql = std::move(sql);
  FStyle = style;
  FValues.clear();
}

void Statement::SetTransaction(Transaction& transaction) {
  Close();
  FTransaction = &transaction;
}

ParamValue& Statement::Slot(std::string_view name) {
  std::string key = UpperAscii(std::string(name));
  for (auto& [slotName, value] : FValues)
    if (slotName == key) return value;
  return FValues.emplace_back(std::move(key), ParamValue{}).second;
}

Statement& Statement::Bind(std::string_view name, std::string_view value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::Text;
  slot.text.assign(value);
  return *this;
}

Statement& Statement::Bind(std::string_view name, int64_t value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::Integer;
  slot.integer = value;
  return *this;
}

Statement& Statement::Bind(std::string_view name, double value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::Double;
  slot.real = value;
  return *this;
}

Statement& Statement::Bind(std::string_view name, TDateTime value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::DateTime;
  slot.dateTime = value;
  return *this;
}

Statement& Statement::BindDate(std::string_view name, TDateTime value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::Date;
  slot.dateTime = value;
  return *this;
}

Statement& Statement::BindNull(std::string_view name) {
  Slot(name).kind = ParamValue::Kind::Null;
  return *this;
}

bool Statement::HasParam(std::string_view name) const {
  if (FStyle == SqlParams::None) return false;
  std::vector<std::string> names;
  if (FHandle) names = FMarkers;
  else TranslateNamedParams(FSql, names);
  std::string key = UpperAscii(std::string(name));
  return std::find(names.begin(), names.end(), key) != names.end();
}

void Statement::ClearParams() { FValues.clear(); }

void Statement::Fail(fb::Status& status) {
  FDatabase.MarkSuspect();
  throw status.Error();
}

void Statement::Prepare() {
  if (FHandle) return;
  FPreparedSql = FStyle == SqlParams::Named ? TranslateNamedParams(FSql, FMarkers) : FSql;
  if (FStyle == SqlParams::None) FMarkers.clear();
  fb::Status status;
  FHandle = FDatabase.Handle()->prepare(&status, FTransaction->Handle(), 0, FPreparedSql.c_str(), SQL_DIALECT_V6,
                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  if (status.Failed()) {
    FHandle = nullptr;
    Fail(status);
  }
  FInputDescribed = FHandle->getInputMetadata(&status);
  FOutput = FHandle->getOutputMetadata(&status);
  if (status.Failed()) Fail(status);
  FOutBuffer.assign(FOutput->getMessageLength(&status), 0);
  unsigned count = FOutput->getCount(&status);
  std::vector<std::string> names;
  for (unsigned i = 0; i < count; ++i) names.emplace_back(FOutput->getAlias(&status, i));
  FRow.SetColumns(std::move(names));
}

void Statement::Unprepare() {
  Close();
  fb::Status status;
  if (FInputDescribed) FInputDescribed->release();
  if (FOutput) FOutput->release();
  FInputDescribed = FOutput = nullptr;
  if (FHandle) {
    FHandle->free(&status);
    if (status.Failed()) FHandle->release();
    FHandle = nullptr;
  }
}

Firebird::IMessageMetadata* Statement::BuildInputMetadata(std::vector<unsigned char>& buffer) {
  fb::Status status;
  unsigned count = FInputDescribed->getCount(&status);
  Firebird::IMetadataBuilder* builder = FInputDescribed->getBuilder(&status);
  if (status.Failed()) Fail(status);
  std::vector<const ParamValue*> values(count, nullptr);
  std::vector<std::string> texts(count);
  static const ParamValue kNull;
  for (unsigned i = 0; i < count; ++i) {
    const std::string& name = i < FMarkers.size() ? FMarkers[i] : std::string();
    values[i] = &kNull;
    for (auto& [slotName, value] : FValues)
      if (slotName == name) values[i] = &value;
    const ParamValue& value = *values[i];
    switch (value.kind) {
      case ParamValue::Kind::Null:
        builder->setType(&status, i, FInputDescribed->getType(&status, i) | 1);
        break;
      case ParamValue::Kind::Text: {
        // A parameter without a character set stores bytes as given: send it the management
        // system's cp1252 rather than UTF-8.
        bool noCharset = FInputDescribed->getCharSet(&status, i) == kCharsetNone &&
                         FInputDescribed->getType(&status, i) != (SQL_BLOB | 1) &&
                         (FInputDescribed->getType(&status, i) & ~1) != SQL_BLOB;
        texts[i] = noCharset ? Utf8ToCp1252(value.text) : value.text;
        builder->setType(&status, i, SQL_VARYING | 1);
        builder->setLength(&status, i, static_cast<unsigned>(std::max<size_t>(texts[i].size(), 1)));
        builder->setCharSet(&status, i, noCharset ? kCharsetNone : kCharsetUtf8);
        builder->setScale(&status, i, 0);
        break;
      }
      case ParamValue::Kind::Integer:
        builder->setType(&status, i, SQL_INT64 | 1);
        builder->setLength(&status, i, sizeof(ISC_INT64));
        builder->setScale(&status, i, 0);
        break;
      case ParamValue::Kind::Double:
        builder->setType(&status, i, SQL_DOUBLE | 1);
        builder->setLength(&status, i, sizeof(double));
        builder->setScale(&status, i, 0);
        break;
      case ParamValue::Kind::DateTime:
        builder->setType(&status, i, SQL_TIMESTAMP | 1);
        builder->setLength(&status, i, sizeof(ISC_TIMESTAMP));
        builder->setScale(&status, i, 0);
        break;
      case ParamValue::Kind::Date:
        builder->setType(&status, i, SQL_TYPE_DATE | 1);
        builder->setLength(&status, i, sizeof(ISC_DATE));
        builder->setScale(&status, i, 0);
        break;
    }
  }
  Firebird::IMessageMetadata* metadata = builder->getMetadata(&status);
  builder->release();
  if (status.Failed()) Fail(status);
  buffer.assign(metadata->getMessageLength(&status), 0);
  for (unsigned i = 0; i < count; ++i) {
    const ParamValue& value = *values[i];
    unsigned char* data = buffer.data() + metadata->getOffset(&status, i);
    Store<short>(buffer.data() + metadata->getNullOffset(&status, i), value.kind == ParamValue::Kind::Null ? -1 : 0);
    switch (value.kind) {
      case ParamValue::Kind::Null:
        break;
      case ParamValue::Kind::Text:
        Store<uint16_t>(data, static_cast<uint16_t>(texts[i].size()));
        std::memcpy(data + 2, texts[i].data(), texts[i].size());
        break;
      case ParamValue::Kind::Integer:
        Store<ISC_INT64>(data, value.integer);
        break;
      case ParamValue::Kind::Double:
        Store<double>(data, value.real);
        break;
      case ParamValue::Kind::DateTime: {
        ISC_TIMESTAMP stamp;
        ToIsc(value.dateTime, stamp.timestamp_date, stamp.timestamp_time);
        Store(data, stamp);
        break;
      }
      case ParamValue::Kind::Date: {
        ISC_DATE date;
        ISC_TIME time;
        ToIsc(value.dateTime, date, time);
        Store(data, date);
        break;
      }
    }
  }
  return metadata;
}

void Statement::Execute() {
  Close();
  Prepare();
  for (auto& [name, value] : FValues)
    if (value.kind == ParamValue::Kind::Text && value.text.size() > 65535)
      throw EDatabaseError("Parameter " + name + " is longer than 65535 bytes");
  fb::Status status;
  std::vector<unsigned char> inBuffer;
  Firebird::IMessageMetadata* input = BuildInputMetadata(inBuffer);
  unsigned type = FHandle->getType(&status);
  Firebird::ITransaction* transaction = FTransaction->Handle();
  if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
    FCursor = FHandle->openCursor(&status, transaction, input, inBuffer.data(), FOutput, 0);
    if (status.Failed()) FCursor = nullptr;
  } else {
    bool hasOutput = FOutput->getCount(&status) > 0;
    FHandle->execute(&status, transaction, input, inBuffer.data(), hasOutput ? FOutput : nullptr,
                     hasOutput ? FOutBuffer.data() : nullptr);
    FHasSingletonRow = hasOutput && !status.Failed();
  }
  input->release();
  if (status.Failed()) Fail(status);
}

bool Statement::Fetch() {
  if (FHasSingletonRow) {
    FHasSingletonRow = false;
    ReadRow();
    return true;
  }
  if (!FCursor) return false;
  fb::Status status;
  int result = FCursor->fetchNext(&status, FOutBuffer.data());
  if (status.Failed()) {
    Close();
    Fail(status);
  }
  if (result != Firebird::IStatus::RESULT_OK) {
    Close();
    return false;
  }
  ReadRow();
  return true;
}

bool Statement::ExecuteAndFetchFirst() {
  Execute();
  bool found = Fetch();
  Close();
  return found;
}

void Statement::Close() {
  FHasSingletonRow = false;
  if (!FCursor) return;
  fb::Status status;
  FCursor->close(&status);
  if (status.Failed()) FCursor->release();
  FCursor = nullptr;
}

int64_t Statement::RowsAffected() {
  if (!FHandle) return 0;
  fb::Status status;
  ISC_UINT64 count = FHandle->getAffectedRecords(&status);
  return status.Failed() ? 0 : static_cast<int64_t>(count);
}

void Statement::ReadRow() {
  fb::Status status;
  unsigned count = FOutput->getCount(&status);
  for (unsigned i = 0; i < count; ++i) {
    FieldValue& field = FRow.FValues[i];
    field = FieldValue{};
    const unsigned char* base = FOutBuffer.data();
    if (Load<short>(base + FOutput->getNullOffset(&status, i)) != 0) continue;
    const unsigned char* data = base + FOutput->getOffset(&status, i);
    unsigned type = FOutput->getType(&status, i) & ~1u;
    int scale = FOutput->getScale(&status, i);
    unsigned charset = FOutput->getCharSet(&status, i);
    auto setNumber = [&](int64_t value) {
      field.kind = scale < 0 ? FieldValue::Kind::Scaled : FieldValue::Kind::Integer;
      field.integer = value;
      field.scale = scale;
    };
    switch (type) {
      case SQL_TEXT:
        field.kind = FieldValue::Kind::Text;
        field.text = TextFromColumn(data, FOutput->getLength(&status, i), charset, charset != kCharsetOctets);
        break;
      case SQL_VARYING:
        field.kind = FieldValue::Kind::Text;
        field.text = TextFromColumn(data + 2, Load<uint16_t>(data), charset, false);
        break;
      case SQL_SHORT:
        setNumber(Load<int16_t>(data));
        break;
      case SQL_LONG:
        setNumber(Load<int32_t>(data));
        break;
      case SQL_INT64:
        setNumber(Load<int64_t>(data));
        break;
      case SQL_FLOAT:
        field.kind = FieldValue::Kind::Float;
        field.real = Load<float>(data);
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        field.kind = FieldValue::Kind::Float;
        field.real = Load<double>(data);
        break;
      case SQL_TIMESTAMP: {
        auto stamp = Load<ISC_TIMESTAMP>(data);
        field.kind = FieldValue::Kind::DateTime;
        field.dateTime = FromIsc(stamp.timestamp_date, stamp.timestamp_time);
        break;
      }
      case SQL_TYPE_DATE:
        field.kind = FieldValue::Kind::Date;
        field.dateTime = FromIsc(Load<ISC_DATE>(data), 0);
        break;
      case SQL_TYPE_TIME:
        field.kind = FieldValue::Kind::Time;
        field.dateTime = TDateTime{static_cast<int64_t>(Load<ISC_TIME>(data)) / 10};
        break;
      case SQL_BOOLEAN:
        field.kind = FieldValue::Kind::Boolean;
        field.integer = *data ? 1 : 0;
        break;
      case SQL_BLOB: {
        ISC_QUAD id = Load<ISC_QUAD>(data);
        Firebird::IBlob* blob = FDatabase.Handle()->openBlob(&status, FTransaction->Handle(), &id, 0, nullptr);
        if (status.Failed()) Fail(status);
        std::string bytes;
        char chunk[32768];
        for (;;) {
          unsigned got = 0;
          int result = blob->getSegment(&status, sizeof chunk, chunk, &got);
          if (result == Firebird::IStatus::RESULT_OK || result == Firebird::IStatus::RESULT_SEGMENT)
            bytes.append(chunk, got);
          else
            break;
        }
        bool failed = status.Failed();
        if (failed) {
          auto error = status.Error();
          blob->release();
          FDatabase.MarkSuspect();
          throw error;
        }
        blob->close(&status);
        field.kind = FieldValue::Kind::Text;
        bool textBlob = FOutput->getSubType(&status, i) == 1;
        field.text = textBlob ? TextFromColumn(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                               charset, false)
                              : std::move(bytes);
        break;
      }
      default:
        break;  // arrays and unknown kinds read as NULL
    }
  }
}

}  // namespace varnek
